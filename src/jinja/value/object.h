// Engine objects: values with behaviour of their own (the loop object, namespaces, global
// functions, the groups of groupby, ...), and how any value is called.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "jinja/error.h"
#include "jinja/value/args.h"
#include "jinja/value/value.h"
#include "jinja/value/value_ops.h"

namespace velloquin::jinja {

class State;  // state.h

// Defaults describe a plain, non-callable object without attributes.
class Object : public HeapData {
 public:
  // Map for namespaces and the loop object, Seq for sequence-like objects, Plain otherwise.
  virtual ValueKind kind() const { return ValueKind::Plain; }
  // Attribute by name; undefined when missing.
  virtual Value get_attr(std::string_view name) const;
  // Item by key; defaults to get_attr for string keys, undefined otherwise.
  virtual Value get_item(const Value& key) const;
  // `{% set obj.name = value %}`; default: "can only assign to namespaces, not KIND".
  virtual velloquin::Result<void, Error> set_attr(std::string_view name, Value value);
  virtual std::optional<std::size_t> length() const { return std::nullopt; }
  // What iteration yields; nullopt when not iterable.
  virtual std::optional<std::vector<Value>> iterate() const { return std::nullopt; }
  virtual bool truthy() const { return true; }
  // Printing form; repr is the same unless overridden.
  virtual void display(std::string& out) const;
  virtual void repr(std::string& out) const { display(out); }
  // `obj(args)`; default "object is not callable".
  virtual ValueResult call(State& state, const Args& args) const;
  // `obj.name(args)`; default "unknown method: KIND has no method named NAME".
  virtual ValueResult call_method(State& state, std::string_view name, const Args& args) const;
};

// Calls any value: objects through Object::call; other kinds:
// "value of type KIND is not callable".
ValueResult call_value(State& state, const Value& callee, const Args& args);
// Method call on any value, with the map-holding-a-callable fallback.
ValueResult call_method(State& state, const Value& base, std::string_view name, const Args& args);

}  // namespace velloquin::jinja
