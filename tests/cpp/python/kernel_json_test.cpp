/*
 * Checks to_kernel_json, which turns Python data into a JSON tree whose dump has sorted keys and
 * turns an unconvertible value into a load error carrying the conversion text.
 */
#include "python/convert/kernel_json.h"

#include <gtest/gtest.h>

#include <variant>

#include "embedded_python.h"

namespace velloquin::python {
namespace {

using testing::eval;

// Reduces a conversion to one string, with markers for a failed eval, a success, an error with no
// consumer error or one that is not a load error, and otherwise gives the load message. It also
// checks that no Python error is left pending.
std::string load_message(const char* expression) {
  OwnedRef object = eval(expression);
  if (!object) return "<eval failed>";
  auto value = to_kernel_json(object.get());
  EXPECT_EQ(PyErr_Occurred(), nullptr) << expression;
  if (value) return "<converted>";
  if (value.error().consumer_error() == nullptr) return "<passed through>";
  const auto* load = std::get_if<ConsumerError::Load>(&value.error().consumer_error()->payload());
  return load != nullptr ? load->message : "<not a load error>";
}

// Keys are sorted at every depth: b,a becomes a,b, and d,c in the nested dict becomes c,d.
TEST(ToKernelJson, ConvertsJsonModeDataWithSortedKeys) {
  OwnedRef object = eval("{'b': 1, 'a': [None, True, 2.5, 'x', {'d': 0, 'c': -3}]}");
  auto value = to_kernel_json(object.get());
  ASSERT_TRUE(value);
  EXPECT_EQ(value->dump(), R"({"a":[null,true,2.5,"x",{"c":-3,"d":0}],"b":1})");
}

// The three failures are a non-str key, an unsupported object nested in a list, and an int beyond
// the JSON number range.
TEST(ToKernelJson, AFailedConversionIsALoadErrorWithTheConversionText) {
  EXPECT_EQ(load_message("{1: 'x'}"),
            "could not marshal Python value: dict keys must have type str");
  EXPECT_EQ(load_message("{'a': [object()]}"),
            "could not marshal Python value: unsupported type object");
  EXPECT_EQ(load_message("2 ** 70"), "could not marshal Python value: JSON number out of range");
}

}  // namespace
}  // namespace velloquin::python
