/*
 * Defines the module's five exception classes from a table, each created the first time
 * exception_type asks for it and then kept in its own cell. Every subclass asks for the base while
 * being created, so the base exists before any of them. make_prompt_load_error builds a
 * PromptLoadError through build_library_exception and returns it rather than raising it.
 * register_error_items adds FieldError, the five classes in enum order and that function to the
 * module, stopping at the first failure.
 */
#include "python/errors/exceptions.h"

#include <array>
#include <string>
#include <vector>

#include "python/errors/error_reporting.h"
#include "python/errors/field_error.h"
#include "python/support/arguments.h"
#include "python/support/error_text.h"
#include "python/support/internal_fault.h"
#include "python/support/module_items.h"
#include "python/support/once_cell.h"
#include "python/support/py_ref.h"

namespace velloquin::python {
namespace {

// One row per class; the row's position in kSpecs is the ExceptionClass value that selects it.
struct ExceptionSpec {
  const char* qualified_name;
  const char* doc;
  bool derives_from_velloquin_error;  // else from Exception
};

// The order must follow ExceptionClass exactly; the static_assert below checks only that the count
// matches the last enum value plus one.
constexpr ExceptionSpec kSpecs[] = {
    {"velloquin.VelloquinError",
     "Base for every Velloquin error. Carries `.errors`: a list of FieldError rows "
     "({field, code, message}). `except VelloquinError` catches all subtypes.",
     false},
    {"velloquin.PromptValidationError",
     "Typed-Vars validation failed (code = \"validation\"). One row per offending field.", true},
    {"velloquin.PromptRenderError",
     "A kernel render, source look-up or analysis failure (code = one of \"unknown_variant\", "
     "\"undefined_variable\", \"parse\", \"render\", \"excluded_feature\"). Render and "
     "excluded-feature messages are scrubbed (SEC-004); the parse message carries "
     "template-syntax detail, taken before any values are bound.",
     true},
    {"velloquin.LoadError",
     "Malformed YAML/JSON or a shape violation in the dual-input loader (code = \"load\"). "
     "Nothing is partially loaded.",
     true},
    {"velloquin.PromptLoadError",
     "A loader call written in Python failed: code \"load_not_found\" when the key is absent, "
     "code \"load_io\" on an I/O error or when `max_bytes` was exceeded. Distinct from "
     "LoadError, which is the parse/shape error. Carries `.errors`: a list of FieldError.",
     true},
};

constexpr std::size_t kCount = sizeof(kSpecs) / sizeof(kSpecs[0]);
static_assert(kCount == static_cast<std::size_t>(ExceptionClass::PromptLoadError) + 1);

// One lazily filled cell per class, indexed like kSpecs.
OnceCell cells[kCount];

// A subclass first fetches the base through exception_type, so creating any subclass creates the
// base; if that fails, nullptr returns with the base's error still set.
PyObject* create(const ExceptionSpec& spec) {
  PyObject* base = PyExc_Exception;
  if (spec.derives_from_velloquin_error) {
    base = exception_type(ExceptionClass::VelloquinError);
    if (base == nullptr) return nullptr;
  }
  // The dotted qualified name gives the class its module "velloquin" and its short name.
  return PyErr_NewExceptionWithDoc(spec.qualified_name, spec.doc, base, nullptr);
}

// --- make_prompt_load_error ---------------------------------------------------------------

constexpr const char* kMakeName = "make_prompt_load_error";

// Both parameters are required and may be passed by position or keyword.
constexpr std::array<Parameter, 2> kMakeParameters = {{
    {"error_code", /*required=*/true, /*keyword_only=*/false},
    {"message", /*required=*/true, /*keyword_only=*/false},
}};

PyObject* make_prompt_load_error(PyObject* args, PyObject* kwargs) {
  // bind_arguments fills these slots in the order of kMakeParameters.
  std::array<PyObject*, kMakeParameters.size()> bound{};
  if (!bind_arguments(kMakeName, kMakeParameters, args, kwargs, bound)) return nullptr;
  const std::optional<std::string_view> error_code = extract_str(kMakeName, "error_code", bound[0]);
  if (!error_code) return nullptr;
  const std::optional<std::string_view> message = extract_str(kMakeName, "message", bound[1]);
  if (!message) return nullptr;

  std::vector<velloquin::FieldError> rows;
  // Example: error_code "load_io" and message "too large" give the row {"", "load_io", "too
  // large"} and the text "prompt load failed: too large [load_io]".
  rows.push_back({"", std::string(*error_code), std::string(*message)});
  std::string text = "prompt load failed: ";
  text.append(*message).append(" [").append(*error_code).append("]");

  auto built = build_library_exception(ExceptionClass::PromptLoadError, text, std::move(rows));
  // On success the new exception object is handed to the caller as the return value.
  if (built) return std::move(built).value().release();
  // The caller asked for an exception object, so a failure to build it is handed back the same
  // way; an internal fault, though, is raised like everywhere else.
  PendingError failure = std::move(built).error();
  if (is_internal_fault(failure.exception())) return std::move(failure).raise();
  // Any other failure's exception object is returned as the result without being set as the
  // current error.
  return std::move(failure).into_exception().release();
}

PyObject* make_prompt_load_error_entry_point(PyObject*, PyObject* args, PyObject* kwargs) {
  return guard_entry<PyObject*>(nullptr, [&] { return make_prompt_load_error(args, kwargs); });
}

// The entry point takes keyword arguments, so it is cast through a plain function pointer to
// PyCFunction; METH_KEYWORDS makes the interpreter call it with all three arguments.
PyMethodDef kMakePromptLoadError = {
    kMakeName,
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(make_prompt_load_error_entry_point)),
    METH_VARARGS | METH_KEYWORDS,
    "make_prompt_load_error(error_code, message)\n--\n\n"
    "Construct a PromptLoadError carrying a caller-supplied `[{field, code, message}]` "
    "payload (FR-008a): one row with an empty field, `error_code` as its code and `message` "
    "as its message. This is the native error-raising path for loaders written in Python, "
    "since the exception classes carry no typed row field of their own. The exception is "
    "returned, not raised: write `raise make_prompt_load_error(...)`.",
};

// --- registration ------------------------------------------------------------------------

constexpr ExceptionClass kExceptionsInOrder[] = {
    ExceptionClass::VelloquinError,    ExceptionClass::PromptValidationError,
    ExceptionClass::PromptRenderError, ExceptionClass::LoadError,
    ExceptionClass::PromptLoadError,
};

}  // namespace

PyObject* exception_type(ExceptionClass which) {
  const auto index = static_cast<std::size_t>(which);
  PyObject* type = cells[index].get([&] { return create(kSpecs[index]); });
  if (type != nullptr) return type;
  // Takes and clears the current exception so it can be inspected and then either restored or
  // replaced.
  OwnedRef pending = OwnedRef::steal(PyErr_GetRaisedException());
  if (is_internal_fault(pending.get())) {
    // The base class failed first and already said so.
    PyErr_SetRaisedException(pending.release());
    return nullptr;
  }
  // Any other failure, or none at all, becomes an internal fault whose text carries the original
  // exception's text.
  raise_internal_fault("Failed to initialize new exception type.: " +
                       (pending ? exception_text(pending.get()) : std::string("no error set")));
  return nullptr;
}

// Items go into the module in this order, FieldError first.
int register_error_items(PyObject* module) {
  PyTypeObject* field_error = field_error_type();
  if (field_error == nullptr) return -1;
  if (add_item(module, reinterpret_cast<PyObject*>(field_error)) < 0) return -1;
  for (ExceptionClass which : kExceptionsInOrder) {
    PyObject* type = exception_type(which);
    if (type == nullptr || add_item(module, type) < 0) return -1;
  }
  return add_function(module, &kMakePromptLoadError);
}

}  // namespace velloquin::python
