/*
 * Supplies the default behaviour of engine objects and the two entry points that call any value.
 * By default, missing attributes are undefined, assignment and calls fail with invalid-operation
 * errors, and the object prints as <object>. call_method, on either an object or a map, first
 * resolves the name to a value and then passes it to call_value. So a found attribute that is not
 * callable reports "not callable" rather than "unknown method".
 */
#include "jinja/value/object.h"

namespace velloquin::jinja {

Value Object::get_attr(std::string_view) const {
  return Value();
}
// Non-string keys never reach get_attr, so obj[1] is undefined unless a subclass overrides this.
Value Object::get_item(const Value& key) const {
  if (key.is_string()) return get_attr(key.str());
  return Value();
}
velloquin::Result<void, Error> Object::set_attr(std::string_view, Value) {
  return err(
      invalid_operation("can only assign to namespaces, not " + std::string(kind_name(kind()))));
}
void Object::display(std::string& out) const {
  out += "<object>";
}
ValueResult Object::call(State&, const Args&) const {
  return err(invalid_operation("object is not callable"));
}
ValueResult Object::call_method(State& state, std::string_view name, const Args& args) const {
  // A method is whatever the attribute of that name holds, callable or not.
  if (Value attr = get_attr(name); !attr.is_undefined()) return call_value(state, attr, args);
  return err(Error(ErrorKind::UnknownMethod,
                   std::string(kind_name(kind())) + " has no method named " + std::string(name)));
}

ValueResult call_value(State& state, const Value& callee, const Args& args) {
  if (Object* o = callee.object_ptr()) return o->call(state, args);
  // Containers are objects to minijinja, so they share its text.
  if (callee.is_seq() || callee.is_map() || callee.is_iterator())
    return err(invalid_operation("object is not callable"));
  return err(invalid_operation("value of type " + std::string(kind_name(callee.kind())) +
                               " is not callable"));
}

ValueResult call_method(State& state, const Value& base, std::string_view name, const Args& args) {
  if (Object* o = base.object_ptr()) return o->call_method(state, name, args);
  // A map entry whose key is the method name is called like a function.
  if (const Map* m = base.map_data()) {
    if (const Value* f = m->find(name)) return call_value(state, *f, args);
  }
  return err(Error(ErrorKind::UnknownMethod, std::string(kind_name(base.kind())) +
                                                 " has no method named " + std::string(name)));
}

}  // namespace velloquin::jinja
