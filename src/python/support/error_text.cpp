/*
 * Builds message texts from Python exceptions and type names, turning each str into UTF-8 through
 * utf8_of and falling back to fixed texts when a step fails. Every failed lookup or conversion has
 * its error cleared, so none of the public functions leaves a Python error set.
 * take_exception_text removes the raised exception from the interpreter before formatting it,
 * while exception_text and the two name functions only read the object they are given.
 */
#include "python/support/error_text.h"

#include <optional>
#include <string_view>

#include "python/support/py_ref.h"

namespace velloquin::python {
namespace {

// UTF-8 of a str; text that has no UTF-8 form (lone surrogates) is written with U+FFFD, since
// these texts only ever go into messages.
std::optional<std::string> utf8_of(PyObject* text) {
  if (text == nullptr || !PyUnicode_Check(text)) return std::nullopt;
  Py_ssize_t size = 0;
  if (const char* data = PyUnicode_AsUTF8AndSize(text, &size)) {
    return std::string(data, static_cast<std::size_t>(size));
  }
  // The strict conversion failed and set an error; it is cleared before the text is encoded again
  // with the "replace" error handler.
  PyErr_Clear();
  OwnedRef bytes = OwnedRef::steal(PyUnicode_AsEncodedString(text, "utf-8", "replace"));
  if (!bytes) {
    PyErr_Clear();
    return std::nullopt;
  }
  char* data = nullptr;
  if (PyBytes_AsStringAndSize(bytes.get(), &data, &size) < 0) {
    PyErr_Clear();
    return std::nullopt;
  }
  return std::string(data, static_cast<std::size_t>(size));
}

std::string name_or_unknown(OwnedRef name) {
  std::optional<std::string> text = utf8_of(name.get());
  // Only a failed name lookup leaves an error here; a name that exists but is not a str gives
  // nullopt without setting one.
  if (!name) PyErr_Clear();
  return text ? *text : std::string("unknown");
}

}  // namespace

std::string exception_text(PyObject* exception) {
  std::string text = type_qualname(exception);
  text += ": ";
  OwnedRef str = OwnedRef::steal(PyObject_Str(exception));
  std::optional<std::string> message = utf8_of(str.get());
  // Only a raising str() leaves an error; a str() result that cannot be converted falls back to
  // the same fixed text.
  if (!str) PyErr_Clear();
  text += message ? *message : std::string("<exception str() failed>");
  return text;
}

std::string take_exception_text() {
  OwnedRef exception = OwnedRef::steal(PyErr_GetRaisedException());
  // With nothing raised there is no object to format, so a fixed SystemError text is returned.
  if (!exception) return "SystemError: error return without exception set";
  return exception_text(exception.get());
}

std::string type_qualname(PyObject* object) {
  return name_or_unknown(OwnedRef::steal(PyType_GetQualName(Py_TYPE(object))));
}

std::string type_name(PyObject* object) {
  return name_or_unknown(OwnedRef::steal(PyType_GetName(Py_TYPE(object))));
}

}  // namespace velloquin::python
