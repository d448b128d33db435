/*
 * Defines the Python class velloquin.Composition over a CompositionState. append() and
 * from_messages() turn each (prompt, vars, variant) into an entry through make_entry, so values
 * are checked when they are added, and resolve() renders the entries in order into Message
 * objects. A BorrowFlag guards the entries: append takes it with take(), while resolve, len and
 * repr use share(). Each entry point runs its body inside guard_entry with the value that CPython
 * reads as failure.
 */
#include "python/composition/composition.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/debug_quote.h"
#include "python/composition/composition_entry.h"
#include "python/composition/message.h"
#include "python/errors/error_reporting.h"
#include "python/prompt/prompt_access.h"
#include "python/support/arguments.h"
#include "python/support/borrow_flag.h"
#include "python/support/cpp_class.h"
#include "python/support/error_text.h"
#include "python/support/internal_fault.h"
#include "python/support/once_cell.h"
#include "python/support/py_text.h"

namespace velloquin::python {
namespace {

// This is the C++ value each Composition object holds; entries keep the order they were added in,
// which is the order resolve() renders them.
struct CompositionState {
  BorrowFlag borrow;
  std::vector<CompositionEntry> entries;  // only ever added to at the end
};

CompositionState& state_of(PyObject* self) {
  return value_of<CompositionState>(self);
}

// The borrow flag starts default-built and the entries are moved in from the caller.
PyObject* new_composition(PyTypeObject* type, std::vector<CompositionEntry> entries) {
  return new_cpp_object(type, CompositionState{{}, std::move(entries)});
}

// --- construction -------------------------------------------------------------------------

PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // Arguments are bound against an empty parameter list before anything is built, so a failed bind
  // allocates no object.
  std::array<PyObject*, 0> bound{};
  if (!bind_arguments("Composition", std::span<const Parameter>{}, args, kwargs, bound)) {
    return nullptr;
  }
  return new_composition(type, {});
}

PyObject* construct_entry_point(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // This is the construct slot: the body runs inside guard_entry, with nullptr as the failure
  // result.
  return guard_entry<PyObject*>(nullptr, [&] { return construct(type, args, kwargs); });
}

// --- append -------------------------------------------------------------------------------

constexpr std::array<Parameter, 3> kAppendParameters = {{
    {"prompt", /*required=*/true, /*keyword_only=*/false},
    {"vars", /*required=*/true, /*keyword_only=*/false},
    {"variant", /*required=*/false, /*keyword_only=*/true},
}};

PyObject* append(PyObject* self, PyObject* args, PyObject* kwargs) {
  std::array<PyObject*, kAppendParameters.size()> bound{};
  // bound[0] is prompt, bound[1] is vars and bound[2] is variant, in kAppendParameters order;
  // bound starts zero-initialized, so a variant that is not given starts null.
  if (!bind_arguments("append", kAppendParameters, args, kwargs, bound)) return nullptr;
  CompositionState& state = state_of(self);
  // Held across the model's Python code, which may call back into this composition.
  auto exclusive = state.borrow.take();
  // A falsy guard ends the call with nullptr before anything is checked or added.
  if (!exclusive) return nullptr;
  if (!is_prompt(bound[0])) {
    raise_not_an_instance("prompt", bound[0], kPromptClassName);
    return nullptr;
  }
  std::optional<std::string_view> variant;
  if (!extract_optional_str("append", "variant", bound[2], variant)) return nullptr;
  // The view is copied into an owned string because the entry outlives this call.
  auto entry =
      make_entry(bound[0], bound[1], variant ? std::optional<std::string>(*variant) : std::nullopt);
  if (!entry) return std::move(entry).error().raise();
  // Only a fully made entry is pushed, so any failure above leaves the composition as it was.
  state.entries.push_back(std::move(entry).value());
  Py_RETURN_NONE;
}

PyObject* append_entry_point(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guard_entry<PyObject*>(nullptr, [&] { return append(self, args, kwargs); });
}

// --- from_messages ------------------------------------------------------------------------

constexpr std::array<Parameter, 1> kFromMessagesParameters = {{
    {"entries", /*required=*/true, /*keyword_only=*/false},
}};

void raise_type_error(const std::string& message) {
  PyErr_SetString(PyExc_TypeError, message.c_str());
}

// The variant of a 3-tuple: None means the root body; anything but a str fails as the str
// conversion does, without naming a parameter (there is none).
bool variant_of_item(PyObject* item, std::optional<std::string>& variant) {
  // The variant is cleared first, so a 2-tuple or a failure never leaves an earlier item's variant
  // behind.
  variant.reset();
  if (PyTuple_Size(item) < 3) return true;
  PyObject* value = PyTuple_GetItem(item, 2);
  // A null item means CPython has set an exception, which is passed on by returning false.
  if (value == nullptr) return false;
  if (value == Py_None) return true;
  if (!PyUnicode_Check(value)) {
    // The message uses the str conversion's own wording, so a bad variant reads like any other
    // value that is not a str.
    raise_type_error("'" + type_name(value) + "' object cannot be converted to 'PyString'");
    return false;
  }
  Py_ssize_t size = 0;
  // This fails with an exception for a str that has no UTF-8 form, such as one that holds a lone
  // surrogate.
  const char* data = PyUnicode_AsUTF8AndSize(value, &size);
  if (data == nullptr) return false;
  variant.emplace(data, static_cast<std::size_t>(size));
  return true;
}

// One item of from_messages: a (prompt, vars) or (prompt, vars, variant) tuple.
std::optional<CompositionEntry> entry_of_item(PyObject* item) {
  // PyTuple_Check also accepts tuple subclasses, so a named tuple passes.
  if (!PyTuple_Check(item)) {
    raise_type_error(
        "composition entry must be a tuple of (prompt, vars) or (prompt, vars, "
        "variant)");
    return std::nullopt;
  }
  const Py_ssize_t size = PyTuple_Size(item);
  if (size < 0) return std::nullopt;
  // For a 4-tuple the message ends with "got 4".
  if (size != 2 && size != 3) {
    raise_type_error("composition entry must have 2 or 3 elements (prompt, vars[, variant]), got " +
                     std::to_string(size));
    return std::nullopt;
  }
  // PyTuple_GetItem returns borrowed references; the tuple keeps them alive until make_entry takes
  // its own reference to the prompt.
  PyObject* prompt = PyTuple_GetItem(item, 0);
  if (prompt == nullptr) return std::nullopt;
  if (!is_prompt(prompt)) {
    raise_type_error("composition entry first element must be a Prompt object");
    return std::nullopt;
  }
  PyObject* vars = PyTuple_GetItem(item, 1);
  if (vars == nullptr) return std::nullopt;
  std::optional<std::string> variant;
  if (!variant_of_item(item, variant)) return std::nullopt;
  // The variant is moved in unchecked; an unknown name only fails at resolve().
  auto entry = make_entry(prompt, vars, std::move(variant));
  if (!entry) {
    std::move(entry).error().raise();
    return std::nullopt;
  }
  return std::move(entry).value();
}

// Every entry is built into a local vector first, so the first failing item raises and no
// composition is created.
PyObject* from_messages(PyObject* args, PyObject* kwargs) {
  std::array<PyObject*, kFromMessagesParameters.size()> bound{};
  if (!bind_arguments("from_messages", kFromMessagesParameters, args, kwargs, bound)) {
    return nullptr;
  }
  // Any iterable is accepted: lists, tuples and generators all go through the iterator protocol.
  OwnedRef iterator = OwnedRef::steal(PyObject_GetIter(bound[0]));
  if (!iterator) return nullptr;
  std::vector<CompositionEntry> entries;
  // PyIter_Next returns null both at the end and on an error; the check after the loop tells the
  // two apart.
  while (OwnedRef item = OwnedRef::steal(PyIter_Next(iterator.get()))) {
    std::optional<CompositionEntry> entry = entry_of_item(item.get());
    if (!entry) return nullptr;
    entries.push_back(std::move(*entry));
  }
  if (PyErr_Occurred()) return nullptr;
  // A static method receives no type, so the object is always made of composition_type() itself,
  // not of a subclass.
  PyTypeObject* type = composition_type();
  if (type == nullptr) return nullptr;
  return new_composition(type, std::move(entries));
}

// The first parameter is the null self that CPython passes to METH_STATIC functions.
PyObject* from_messages_entry_point(PyObject*, PyObject* args, PyObject* kwargs) {
  return guard_entry<PyObject*>(nullptr, [&] { return from_messages(args, kwargs); });
}

// --- resolve ------------------------------------------------------------------------------

PyObject* resolve(PyObject* self) {
  // All entries render before any Python object is built, so a render failure raises with nothing
  // to undo.
  CompositionState& state = state_of(self);
  auto shared = state.borrow.share();
  if (!shared) return nullptr;
  std::vector<MessageRecord> messages;
  messages.reserve(state.entries.size());
  for (const CompositionEntry& entry : state.entries) {
    // The entry keeps its own value, so resolving again gives the same messages.
    auto text = render_entry(entry.prompt.get(), entry.variant, entry.value);
    if (!text) return std::move(text).error().raise();
    // The role is read from the prompt at resolve time, together with the rendered text.
    messages.push_back({prompt_role(entry.prompt.get()), std::move(text).value()});
  }
  // PyList_New leaves every slot null until the loop below fills it.
  OwnedRef list = OwnedRef::steal(PyList_New(static_cast<Py_ssize_t>(messages.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    PyObject* message = new_message(std::move(messages[i]));
    // On failure OwnedRef releases the list; the slots not yet filled are still null, and list
    // deallocation skips them.
    if (message == nullptr) return nullptr;
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), message);  // steals `message`
  }
  // release() hands the new reference to the caller.
  return list.release();
}

PyObject* resolve_entry_point(PyObject* self, PyObject*) {
  return guard_entry<PyObject*>(nullptr, [&] { return resolve(self); });
}

// --- len and repr -------------------------------------------------------------------------

Py_ssize_t length(PyObject* self) {
  // A result of -1 with an exception set is CPython's failure result for a length slot.
  return guard_entry<Py_ssize_t>(-1, [&]() -> Py_ssize_t {
    CompositionState& state = state_of(self);
    auto shared = state.borrow.share();
    if (!shared) return -1;
    return static_cast<Py_ssize_t>(state.entries.size());
  });
}

PyObject* repr(PyObject* self) {
  return guard_entry<PyObject*>(nullptr, [&]() -> PyObject* {
    CompositionState& state = state_of(self);
    auto shared = state.borrow.share();
    if (!shared) return nullptr;
    // With two entries the text is Composition(entries=2, names=[A, B]), where A and B are the
    // names as debug_quote writes them.
    std::string text = "Composition(entries=" + std::to_string(state.entries.size()) + ", names=[";
    for (std::size_t i = 0; i < state.entries.size(); ++i) {
      if (i > 0) text += ", ";
      text += jinja::debug_quote(prompt_name(state.entries[i].prompt.get()));
    }
    text += "])";
    return text_object(text).release();
  });
}

// --- lifecycle ----------------------------------------------------------------------------

// Entries hold prompts, and a prompt's validators can lead back to the composition.
int traverse(PyObject* self, visitproc visit, void* arg) {
  // An object of a heap type also refers to its type, so the type is visited too.
  Py_VISIT(Py_TYPE(self));
  for (const CompositionEntry& entry : state_of(self).entries) Py_VISIT(entry.prompt.get());
  return 0;
}

// The field is already empty when the local vector is destroyed at return, so Python code run by a
// released prompt sees an empty composition.
int clear(PyObject* self) {
  // Moved out first: releasing a prompt can run Python code that looks at this object.
  std::vector<CompositionEntry> entries = std::exchange(state_of(self).entries, {});
  return 0;
}

// --- the class ----------------------------------------------------------------------------

PyMethodDef kMethods[] = {
    {"append", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(append_entry_point)),
     METH_VARARGS | METH_KEYWORDS,
     "append($self, prompt, vars, *, variant=None)\n--\n\n"
     "Adds an entry at the end: `prompt` rendered with `vars`, a Pydantic model instance "
     "validated (by its own class) and converted now, at the variant `variant` (None: the root "
     "body). Returns None. Raises PromptValidationError when the model rejects the values, "
     "LoadError when the validated data cannot be converted, and whatever else the model "
     "raises; the composition is unchanged then."},
    {"from_messages",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(from_messages_entry_point)),
     METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "from_messages(entries)\n--\n\n"
     "A new Composition of `entries`, an iterable of (prompt, vars) or (prompt, vars, variant) "
     "tuples, each added as by append(). The first failure is raised and no composition is "
     "made."},
    {"resolve", resolve_entry_point, METH_NOARGS,
     "resolve($self)\n--\n\n"
     "Renders every entry, in order, into a new list of Message objects. The guard is never "
     "applied. Raises PromptRenderError when an entry fails to render."},
    {nullptr, nullptr, 0, nullptr},
};

// The text before "--" is the signature that CPython shows for the class.
constexpr const char* kDoc =
    "Composition()\n--\n\n"
    "An explicit, ordered list of prompts with their values, resolved into role-tagged "
    "messages. Values are validated and converted when an entry is added; rendering happens "
    "in resolve(). `len(composition)` is the number of entries.";

// The cell that composition_type() hands to cpp_class on every call.
OnceCell type_cell;

}  // namespace

// Returns the class, or nullptr, which from_messages treats as a failure.
PyTypeObject* composition_type() {
  return cpp_class<CompositionState>(type_cell, {.name = "velloquin.Composition",
                                                 .doc = kDoc,
                                                 .methods = kMethods,
                                                 .repr = repr,
                                                 .length = length,
                                                 .construct = construct_entry_point,
                                                 .traverse = traverse,
                                                 .clear = clear});
}

}  // namespace velloquin::python
