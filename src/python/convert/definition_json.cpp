#include "python/convert/definition_json.h"

#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json_escape.h"
#include "base/try.h"
#include "python/convert/marshal.h"
#include "python/errors/passing_exception.h"
#include "python/support/error_text.h"
#include "python/support/py_ref.h"

namespace velloquin::python {
namespace {

constexpr const char* kDumpMethod = "model_dump_json";
// The caller's exception may echo the definition's values, so none of it is kept.
constexpr const char* kDumpFailed = "could not serialize the prompt definition";

ConversionError load_error(std::string message) {
  return ConsumerError(ConsumerError::Load{std::move(message)});
}

// The current exception's text as the load error, or the exception itself when it passes
// through.
ConversionError load_error_from_current() {
  PendingError current = PendingError::take_current();
  if (passes_through(current.exception())) return current;
  return load_error(exception_text(current.exception()));
}

// Whether `shape` has the attribute, by the hasattr rule: only an AttributeError means no.
Result<bool, ConversionError> has_dump_method(PyObject* shape) {
  OwnedRef attribute = OwnedRef::steal(PyObject_GetAttrString(shape, kDumpMethod));
  if (attribute) return true;
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return err(load_error_from_current());
  PyErr_Clear();
  return false;
}

// The text of model_dump_json(exclude_none=True), or nullopt when the attribute is not
// callable (the shape is then plain data).
Result<std::optional<std::string>, ConversionError> dump_model(PyObject* shape) {
  OwnedRef method = OwnedRef::steal(PyObject_GetAttrString(shape, kDumpMethod));
  if (!method) return err(load_error_from_current());
  if (!PyCallable_Check(method.get())) return std::optional<std::string>();
  OwnedRef no_args = OwnedRef::steal(PyTuple_New(0));
  OwnedRef kwargs = OwnedRef::steal(PyDict_New());
  if (!no_args || !kwargs || PyDict_SetItemString(kwargs.get(), "exclude_none", Py_True) < 0) {
    return err(load_error_from_current());
  }
  OwnedRef dumped = OwnedRef::steal(PyObject_Call(method.get(), no_args.get(), kwargs.get()));
  if (!dumped) {
    if (auto raised = take_if_passing()) return err(ConversionError(std::move(*raised)));
    return err(load_error(kDumpFailed));
  }
  if (!PyUnicode_Check(dumped.get())) {
    return err(load_error("TypeError: '" + type_name(dumped.get()) +
                          "' object cannot be converted to 'PyString'"));
  }
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(dumped.get(), &size);
  if (data == nullptr) return err(load_error_from_current());
  return std::optional<std::string>(std::string(data, static_cast<std::size_t>(size)));
}

// A text as the compact dump writes it.
void write_json_text(std::string& out, std::string_view text) {
  out += '"';
  write_json_chars(out, text, /*html_safe=*/false);
  out += '"';
}

template <class Integer>
void append_number(std::string& out, Integer value) {
  char digits[24];
  const auto written = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, written.ptr);
}

// The same text as `value.dump()` (compact, keys in the object's sorted order), written without
// the dump's character-by-character UTF-8 check (every text came from a Python str, so it is
// valid UTF-8 already) and without a serializer per scalar. Floats are left to the dump.
void write_compact_json(std::string& out, const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first) out += ',';
        first = false;
        write_json_text(out, key);
        out += ':';
        write_compact_json(out, item);
      }
      out += '}';
      return;
    }
    case nlohmann::json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ',';
        first = false;
        write_compact_json(out, item);
      }
      out += ']';
      return;
    }
    case nlohmann::json::value_t::string:
      write_json_text(out, value.get_ref<const std::string&>());
      return;
    case nlohmann::json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case nlohmann::json::value_t::null:
      out += "null";
      return;
    case nlohmann::json::value_t::number_integer:
      append_number(out, value.get<std::int64_t>());
      return;
    case nlohmann::json::value_t::number_unsigned:
      append_number(out, value.get<std::uint64_t>());
      return;
    default:
      out += value.dump();
      return;
  }
}

Result<std::string, ConversionError> plain_data_to_json(PyObject* shape) {
  auto converted = to_json(shape);
  if (!converted) return err(conversion_failure(std::move(converted).error(), ""));
  std::string text;
  write_compact_json(text, *converted);
  return text;
}

}  // namespace

Result<std::string, ConversionError> definition_to_json(PyObject* shape) {
  // A plain dict, the common shape, has no such method and can be given none: asking would
  // only raise and clear an AttributeError.
  if (PyDict_CheckExact(shape)) return plain_data_to_json(shape);
  VQ_TRY(auto has_method, has_dump_method(shape));
  if (has_method) {
    VQ_TRY(auto dumped, dump_model(shape));
    if (dumped.has_value()) return std::move(*dumped);
  }
  return plain_data_to_json(shape);
}

}  // namespace velloquin::python
