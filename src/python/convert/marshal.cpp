/*
 * Converts Python data to nlohmann::json and back, and holds the out-of-line helpers of the shared
 * walk. to_json runs the generic walk with a JSON builder, and turns its failure into a
 * MarshalError only after the walk has unwound. from_json rebuilds Python objects recursively,
 * bounded by a DepthGuard. On failure it returns an empty reference with a Python error set. The
 * helpers fetch the collections.abc classes once, run isinstance tests whose failures count as
 * false, and map Python exceptions to walk errors.
 */
#include "python/convert/marshal.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "python/convert/marshal_walk.h"
#include "python/errors/passing_exception.h"
#include "python/support/once_cell.h"

namespace velloquin::python {

namespace marshal_detail {
namespace {

OnceCell sequence_abc_cell;
OnceCell mapping_abc_cell;

// Returns a new reference, or nullptr with the import or attribute error set; the module reference
// is dropped once the attribute is fetched.
PyObject* abc_attribute(const char* name) {
  OwnedRef module = OwnedRef::steal(PyImport_ImportModule("collections.abc"));
  if (!module) return nullptr;
  return PyObject_GetAttrString(module.get(), name);
}

}  // namespace

PyObject* sequence_abc() {
  return sequence_abc_cell.get([] { return abc_attribute("Sequence"); });
}

PyObject* mapping_abc() {
  return mapping_abc_cell.get([] { return abc_attribute("Mapping"); });
}

Result<bool, WalkError> is_instance_of_abc(PyObject* object, PyObject* abc) {
  // A null abc (a failed lookup) is treated like a failing test, so its pending error takes the
  // same path.
  const int result = abc == nullptr ? -1 : PyObject_IsInstance(object, abc);
  if (result < 0) {
    // The exception is taken out to test it. Anything that does not pass through is restored only
    // so that it can be reported unraisable, and the object then counts as not an instance.
    OwnedRef exception = OwnedRef::steal(PyErr_GetRaisedException());
    if (exception && passes_through(exception.get()))
      return err(WalkError{{}, std::move(exception)});
    PyErr_SetRaisedException(exception.release());
    PyErr_WriteUnraisable(object);
    return false;
  }
  return result == 1;
}

WalkError from_python_exception() {
  OwnedRef exception = OwnedRef::steal(PyErr_GetRaisedException());
  // A failed call that set no exception still yields a failure, given as text.
  if (!exception) return WalkError{"SystemError: error return without exception set", {}};
  return WalkError{{}, std::move(exception)};
}

MarshalError to_marshal_error(WalkError error) {
  if (!error.exception) return MarshalError{std::move(error.text), {}};
  if (passes_through(error.exception.get())) return MarshalError{{}, std::move(error.exception)};
  // Only here, with the walk unwound, is the exception's str() taken.
  return MarshalError{exception_text(error.exception.get()), {}};
}

// Integers that still fit 128 bits are "out of range" for JSON; wider ones fail as the 128-bit
// extraction does, with the interpreter's own OverflowError: its high half (value >> 64) must
// fit a signed 64-bit integer, or an unsigned one when the value is positive.
WalkError integer_out_of_range(PyObject* integer, bool positive) {
  // Example: 2**100 shifts to 2**36, which fits unsigned, so it is out of range. 2**130 shifts to
  // 2**66, which fits neither, so the signed extraction's OverflowError is returned. -2**100
  // shifts to -2**36, which fits signed.
  OwnedRef shift = OwnedRef::steal(PyLong_FromLong(64));
  if (!shift) return from_python_exception();
  OwnedRef high = OwnedRef::steal(PyNumber_Rshift(integer, shift.get()));
  if (!high) return from_python_exception();
  if (positive) {
    PyLong_AsUnsignedLongLong(high.get());
    if (!PyErr_Occurred()) return WalkError{std::string(kOutOfRange), {}};
    // The unsigned attempt's error must be cleared before the signed attempt, so that the error it
    // checks is its own.
    PyErr_Clear();
  }
  PyLong_AsLongLong(high.get());
  if (PyErr_Occurred()) return from_python_exception();
  return WalkError{std::string(kOutOfRange), {}};
}

}  // namespace marshal_detail

namespace {

struct JsonBuilder {
  using Value = nlohmann::json;

  Value null() { return Value(nullptr); }
  Value boolean(bool value) { return Value(value); }
  Value signed_integer(std::int64_t value) { return Value(value); }
  Value unsigned_integer(std::uint64_t value) { return Value(value); }
  // JSON has no NaN or infinity, so those become null.
  Value real(double value) { return std::isfinite(value) ? Value(value) : Value(nullptr); }
  Value string(std::string_view utf8) { return Value(std::string(utf8)); }
  Value array() { return Value::array(); }
  void append(Value& array, Value item) { array.push_back(std::move(item)); }
  Value object() { return Value::object(); }
  // A later equal key replaces the earlier one.
  void insert(Value& object, std::string key, Value item) {
    // A nlohmann object is a sorted map, so keys end up in byte order whatever the dict's order.
    object[std::move(key)] = std::move(item);
  }

  // Kept by the walk's DepthGuard, which bounds the nesting.
  int depth = 0;
};

OwnedRef string_object(const std::string& text) {
  // Strict decoding: text that is not UTF-8 yields an empty reference with UnicodeDecodeError set.
  return OwnedRef::steal(
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), nullptr));
}

OwnedRef list_from_json(const nlohmann::json& array) {
  OwnedRef list = OwnedRef::steal(PyList_New(static_cast<Py_ssize_t>(array.size())));
  if (!list) return {};
  Py_ssize_t index = 0;
  for (const nlohmann::json& item : array) {
    OwnedRef converted = from_json(item);
    // PyList_SetItem takes the released reference even when it fails, so nothing leaks on either
    // path.
    if (!converted || PyList_SetItem(list.get(), index++, converted.release()) < 0) return {};
  }
  return list;
}

OwnedRef dict_from_json(const nlohmann::json& object) {
  OwnedRef dict = OwnedRef::steal(PyDict_New());
  if (!dict) return {};
  for (const auto& [key, item] : object.items()) {
    OwnedRef key_object = string_object(key);
    if (!key_object) return {};
    OwnedRef converted = from_json(item);
    // PyDict_SetItem does not steal, so both references stay owned by their OwnedRefs.
    if (!converted || PyDict_SetItem(dict.get(), key_object.get(), converted.get()) < 0) {
      return {};
    }
  }
  return dict;
}

OwnedRef bytes_from_json(const nlohmann::json::binary_t& binary) {
  return OwnedRef::steal(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(binary.data()),
                                                   static_cast<Py_ssize_t>(binary.size())));
}

}  // namespace

Result<nlohmann::json, MarshalError> to_json(PyObject* object) {
  JsonBuilder builder;
  auto converted = marshal_detail::walk(builder, object);
  if (!converted) return err(marshal_detail::to_marshal_error(std::move(converted).error()));
  return std::move(converted).value();
}

OwnedRef from_json(const nlohmann::json& value) {
  // Checks only the interpreter's recursion limit and the remaining stack, with no walk count of
  // its own.
  marshal_detail::DepthGuard depth(" while converting a JSON value");
  if (!depth.entered()) return {};
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
      // Borrowing adds a reference, so the caller owns None like any other result.
      return OwnedRef::borrow(Py_None);
    case Type::boolean:
      return OwnedRef::steal(PyBool_FromLong(value.get<bool>() ? 1 : 0));
    case Type::number_integer:
      return OwnedRef::steal(PyLong_FromLongLong(value.get<std::int64_t>()));
    case Type::number_unsigned:
      return OwnedRef::steal(PyLong_FromUnsignedLongLong(value.get<std::uint64_t>()));
    case Type::number_float:
      return OwnedRef::steal(PyFloat_FromDouble(value.get<double>()));
    case Type::string:
      return string_object(value.get_ref<const std::string&>());
    case Type::array:
      return list_from_json(value);
    case Type::object:
      return dict_from_json(value);
    case Type::binary:
      return bytes_from_json(value.get_binary());
    // A discarded value falls out of the switch to the ValueError below.
    case Type::discarded:
      break;
  }
  PyErr_SetString(PyExc_ValueError, "a discarded JSON value has no Python form");
  return {};
}

}  // namespace velloquin::python
