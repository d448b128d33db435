/*
 * Answers a for loop's `loop` variable from the items vector, the index and the depth that the
 * loop sets through start and set_index. Attributes are worked out on each read, so they always
 * match the current index. Iterating the object yields its attribute names. Calling it hands
 * recursion to the Evaluator that is running the render. The cycle and changed methods read the
 * index and the last arguments remembered by changed.
 */
#include "jinja/runtime/loop_object.h"

#include <algorithm>
#include <array>

#include "jinja/runtime/evaluator.h"

namespace velloquin::jinja {

namespace {

// These 11 names are what iterate yields; call_method also checks them before falling back to the
// Object default.
constexpr std::array<std::string_view, 11> kAttributes = {
    "index0", "index", "length", "revindex", "revindex0", "first",
    "last",   "depth", "depth0", "previtem", "nextitem"};

Value count(std::size_t n) {
  return Value(static_cast<long long>(n));
}

}  // namespace

Value LoopObject::get_attr(std::string_view name) const {
  const std::size_t size = items_ ? items_->size() : 0;
  if (name == "index0") return count(index0_);
  if (name == "index") return count(index0_ + 1);
  if (name == "first") return Value(index0_ == 0);
  if (name == "depth") return count(depth0_ + 1);
  if (name == "depth0") return count(depth0_);
  // The upper bound keeps the read inside the vector if the index is ever past the end.
  if (name == "previtem") return index0_ > 0 && index0_ <= size ? (*items_)[index0_ - 1] : Value();
  if (name == "nextitem") return index0_ + 1 < size ? (*items_)[index0_ + 1] : Value();
  // When the length is not known, last is false on every item rather than undefined.
  if (name == "last") return Value(length_known_ && index0_ + 1 == size);
  // From here on, an unknown length makes every attribute undefined, including names that are not
  // in the list.
  if (!length_known_) return Value();
  if (name == "length") return count(size);
  // With 5 items at index0 2, revindex is 3 and revindex0 is 2.
  if (name == "revindex") return count(size - index0_);
  if (name == "revindex0") return count(size - index0_ - 1);
  return Value();
}

std::optional<std::vector<Value>> LoopObject::iterate() const {
  std::vector<Value> names;
  names.reserve(kAttributes.size());
  for (const auto name : kAttributes) names.emplace_back(name);
  return names;
}

void LoopObject::display(std::string& out) const {
  out += "<loop ";
  out += std::to_string(index0_);
  out += '/';
  // Prints, for example, "<loop 2/5>", or "<loop 2/?>" when the length is unknown.
  out += length_known_ && items_ ? std::to_string(items_->size()) : std::string("?");
  out += '>';
}

ValueResult LoopObject::call(State& state, const Args& args) const {
  // Recursion needs the Evaluator that owns the loop's body; any other State gets an error.
  auto* evaluator = dynamic_cast<Evaluator*>(&state);
  if (evaluator == nullptr) {
    return err(invalid_operation("loop recursion cannot be called this way"));
  }
  return evaluator->recurse(*this, args);
}

ValueResult LoopObject::call_method(State& state, std::string_view name, const Args& args) const {
  if (name == "cycle") {
    // Keyword arguments are one more value to cycle through: the map of them, last.
    const std::size_t count = args.positional.size() + (args.has_kwargs ? 1 : 0);
    if (count == 0) {
      return err(invalid_operation("cycle needs at least one value to cycle through"));
    }
    // With values a, b and c at index0 4, this picks 4 % 3 = 1, which is b.
    const std::size_t at = index0_ % count;
    return at < args.positional.size() ? args.positional[at] : args.kwargs_map();
  }
  if (name == "changed") {
    std::vector<Value> current = args.positional;
    if (args.has_kwargs) current.push_back(args.kwargs_map());
    // A different number of arguments counts as a change, and so does the first call.
    if (last_changed_ && last_changed_->size() == current.size()) {
      bool same = true;
      for (std::size_t i = 0; i < current.size() && same; ++i) {
        same = values_equal((*last_changed_)[i], current[i]);
      }
      if (same) return Value(false);
    }
    last_changed_ = std::move(current);
    return Value(true);
  }
  // An attribute is there even while its value is undefined (`previtem` on the first item).
  if (std::find(kAttributes.begin(), kAttributes.end(), name) != kAttributes.end())
    return call_value(state, get_attr(name), args);
  return Object::call_method(state, name, args);
}

}  // namespace velloquin::jinja
