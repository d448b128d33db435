// The builtin global functions, one function each (registered by register_builtin_globals).
#pragma once

#include <memory>

#include "jinja/value/args.h"
#include "jinja/value/object.h"
#include "jinja/value/state.h"

namespace velloquin::jinja {

// A mutable namespace (`namespace()`): a map-kind object whose attributes can be set
// (namespace_object.cpp).
std::shared_ptr<Object> make_namespace(MapEntries initial);

}  // namespace velloquin::jinja

namespace velloquin::jinja::globals {

ValueResult range(State& state, const Args& args);
ValueResult dict(State& state, const Args& args);
ValueResult debug(State& state, const Args& args);
ValueResult namespace_(State& state, const Args& args);

}  // namespace velloquin::jinja::globals
