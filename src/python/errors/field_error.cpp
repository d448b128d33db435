/*
 * Exposes the library's FieldError row to Python as the read-only class velloquin.FieldError,
 * whose type object is built once into type_cell by cpp_class and whose instances hold a
 * FieldError value. Three getters each read one text member, and repr shows all three.
 * new_field_error is the way a row enters Python, moving the row into a new instance.
 */
#include "python/errors/field_error.h"

#include <string>
#include <utility>

#include "python/support/cpp_class.h"
#include "python/support/internal_fault.h"
#include "python/support/once_cell.h"
#include "python/support/record_repr.h"

namespace velloquin::python {
namespace {

// Lists the members in the order field, code, message, each quoted through repr_text, under the
// class name.
PyObject* repr(PyObject* self) {
  return guard_entry<PyObject*>(nullptr, [&] {
    const velloquin::FieldError& row = value_of<velloquin::FieldError>(self);
    return repr_object("FieldError", {{"field", repr_text(row.field)},
                                      {"code", repr_text(row.code)},
                                      {"message", repr_text(row.message)}});
  });
}

// Each setter is nullptr, so all three attributes are read-only; the all-null entry ends the table
// as the interpreter requires.
PyGetSetDef kGetSet[] = {
    {"field", get_text_member<velloquin::FieldError, &velloquin::FieldError::field>, nullptr,
     "The offending field or path; `\"\"` when no single field applies.", nullptr},
    {"code", get_text_member<velloquin::FieldError, &velloquin::FieldError::code>, nullptr,
     "A stable code from the consumer's closed [`code`](velloquin::error::code) vocabulary.",
     nullptr},
    {"message", get_text_member<velloquin::FieldError, &velloquin::FieldError::message>, nullptr,
     "A human-readable, **scrubbed** message safe to log.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

constexpr const char* kDoc =
    "One normalized failure row, readable from Python as `row.field` / `row.code` / "
    "`row.message`.\n\n"
    "The Python mirror of the prompt library's error row and of the cross-language error "
    "contract `[{field, code, message}]`. Read-only: the three getters are its whole "
    "surface. Rows are produced by the library's error translation (and by "
    "make_prompt_load_error), never constructed from Python.";

// Filled by the first call to field_error_type and reused afterwards.
OnceCell type_cell;

}  // namespace

PyTypeObject* field_error_type() {
  return cpp_class<velloquin::FieldError>(type_cell,
                                          {"velloquin.FieldError", kDoc, kGetSet, nullptr, repr});
}

// Returns a new reference, or nullptr with a Python error set, which build_library_exception
// checks for.
PyObject* new_field_error(velloquin::FieldError row) {
  return new_cpp_object(field_error_type(), std::move(row));
}

}  // namespace velloquin::python
