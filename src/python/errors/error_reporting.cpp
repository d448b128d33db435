/*
 * Turns the library's consumer errors into Python exception objects of the module's own classes,
 * each carrying a summary message and an `errors` attribute that lists one FieldError object per
 * row. consumer_error_to_pyerr picks the class and the summary from the kind of payload, then
 * hands the rows to build_library_exception, which does all the Python work. Any Python failure
 * along the way is returned as the PendingError in place of the intended exception.
 */
#include "python/errors/error_reporting.h"

#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "python/errors/field_error.h"
#include "python/support/py_text.h"

namespace velloquin::python {
namespace {

constexpr std::string_view kValidationLabel = "validation failed";
constexpr std::string_view kRenderLabel = "render failed";
constexpr std::string_view kLoadPrefix = "failed to load prompt definition: ";

// "{label} ({count} error(s))" followed by "; {field}: {message} [{code}]" per row, in order.
// Texts are inserted as they are.
std::string summarize(std::string_view label, std::span<const velloquin::FieldError> rows) {
  // Example: label "render failed" and one row {field "name", message "missing", code
  // "undefined_variable"} give "render failed (1 error(s)); name: missing [undefined_variable]";
  // with no rows only "render failed (0 error(s))" remains.
  std::string text(label);
  text += " (";
  text += std::to_string(rows.size());
  text += " error(s))";
  for (const velloquin::FieldError& row : rows) {
    text += "; ";
    text += row.field;
    text += ": ";
    text += row.message;
    text += " [";
    text += row.code;
    text += ']';
  }
  return text;
}

}  // namespace

Result<OwnedRef, PendingError> build_library_exception(ExceptionClass which,
                                                       const std::string& text,
                                                       std::vector<velloquin::FieldError> rows) {
  // The list is sized up front so each slot is filled by index; on an early return the partly
  // filled list is dropped together with its owner.
  OwnedRef list = OwnedRef::steal(PyList_New(static_cast<Py_ssize_t>(rows.size())));
  if (!list) return err(PendingError::take_current());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Each row is moved out of `rows`, which the function takes by value for that reason.
    PyObject* row = new_field_error(std::move(rows[i]));
    if (row == nullptr) return err(PendingError::take_current());
    if (PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), row) < 0) {  // steals `row`
      return err(PendingError::take_current());
    }
  }

  PyObject* type = exception_type(which);
  if (type == nullptr) return err(PendingError::take_current());
  OwnedRef message = text_object(text);
  if (!message) return err(PendingError::take_current());
  // The summary is the only constructor argument, so it becomes the exception's message.
  OwnedRef instance = OwnedRef::steal(PyObject_CallFunctionObjArgs(type, message.get(), nullptr));
  if (!instance) return err(PendingError::take_current());
  // The rows are attached afterwards as a plain attribute, since the classes take nothing but the
  // message.
  if (PyObject_SetAttrString(instance.get(), "errors", list.get()) < 0) {
    return err(PendingError::take_current());
  }
  return instance;
}

PendingError consumer_error_to_pyerr(velloquin::ConsumerError error) {
  auto built = std::visit(
      [](auto&& payload) -> Result<OwnedRef, PendingError> {
        using Payload = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<Payload, velloquin::ConsumerError::Validation>) {
          // The summary is built before the rows are moved into the builder; the reverse order
          // would summarize moved-from rows.
          std::string text = summarize(kValidationLabel, payload.rows);
          return build_library_exception(ExceptionClass::PromptValidationError, text,
                                         std::move(payload.rows));
        } else if constexpr (std::is_same_v<Payload, velloquin::ConsumerError::Render>) {
          std::string text = summarize(kRenderLabel, payload.rows);
          return build_library_exception(ExceptionClass::PromptRenderError, text,
                                         std::move(payload.rows));
        } else {
          // A load error has no rows of its own, so it gets one row with an empty field, the load
          // code and the message.
          std::vector<velloquin::FieldError> rows;
          rows.push_back({"", std::string(velloquin::error::code::kLoad), payload.message});
          std::string text(kLoadPrefix);
          text += payload.message;
          return build_library_exception(ExceptionClass::LoadError, text, std::move(rows));
        }
      },
      std::move(error).payload());
  // When building fails, the Python error raised while building is returned in place of the
  // intended exception.
  if (!built) return std::move(built).error();
  return PendingError(std::move(built).value());
}

}  // namespace velloquin::python
