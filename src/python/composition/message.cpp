/*
 * Defines the read-only Python class velloquin.Message over a MessageRecord: resolve() creates one
 * per entry through new_message, and Python reads role and text through getters.
 */
#include "python/composition/message.h"

#include <utility>

#include "python/support/cpp_class.h"
#include "python/support/internal_fault.h"
#include "python/support/once_cell.h"
#include "python/support/record_repr.h"

namespace velloquin::python {
namespace {

PyObject* repr(PyObject* self) {
  return guard_entry<PyObject*>(nullptr, [&] {
    const MessageRecord& record = value_of<MessageRecord>(self);
    return repr_object("Message",
                       {{"role", repr_text(record.role)}, {"text", repr_text(record.text)}});
  });
}

// Each getter has a null setter, so assigning role or text raises.
PyGetSetDef kGetSet[] = {
    {"role", get_text_member<MessageRecord, &MessageRecord::role>, nullptr,
     "The role of the entry's prompt: \"system\", \"user\" or \"assistant\".", nullptr},
    {"text", get_text_member<MessageRecord, &MessageRecord::text>, nullptr, "The rendered text.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

constexpr const char* kDoc =
    "One message of a resolved Composition: the prompt's role and the rendered text. "
    "Read-only; never constructed from Python.";

OnceCell type_cell;

}  // namespace

PyTypeObject* message_type() {
  return cpp_class<MessageRecord>(type_cell, {"velloquin.Message", kDoc, kGetSet, nullptr, repr});
}

// A null result here makes resolve() return null before it fills the rest of its list.
PyObject* new_message(MessageRecord record) {
  return new_cpp_object(message_type(), std::move(record));
}

}  // namespace velloquin::python
