// The builtin tests, one function each (registered by register_builtin_tests).
#pragma once

#include "jinja/value/args.h"
#include "jinja/value/state.h"

namespace velloquin::jinja::tests {

using TestResult = velloquin::Result<bool, Error>;

// Each test returns a bool on success or an Error; registered names may differ from these C++
// names.
TestResult defined(State& state, const Args& args);
TestResult undefined(State& state, const Args& args);
TestResult none(State& state, const Args& args);
// Registered under both "safe" and "escaped".
TestResult safe(State& state, const Args& args);
TestResult boolean(State& state, const Args& args);
TestResult odd(State& state, const Args& args);
TestResult even(State& state, const Args& args);
TestResult divisibleby(State& state, const Args& args);
TestResult number(State& state, const Args& args);
// Registered under both "int" and "integer".
TestResult integer(State& state, const Args& args);
// The trailing underscore keeps clear of the C++ keyword; registered as "float", as true_ and
// false_ are as "true" and "false".
TestResult float_(State& state, const Args& args);
TestResult string(State& state, const Args& args);
TestResult sequence(State& state, const Args& args);
TestResult iterable(State& state, const Args& args);
TestResult mapping(State& state, const Args& args);
TestResult startingwith(State& state, const Args& args);
TestResult endingwith(State& state, const Args& args);
TestResult lower(State& state, const Args& args);
TestResult upper(State& state, const Args& args);
TestResult sameas(State& state, const Args& args);
// Registered as "==", "eq" and "equalto".
TestResult eq(State& state, const Args& args);
// Registered as "!=" and "ne".
TestResult ne(State& state, const Args& args);
// Registered as "<", "lt" and "lessthan".
TestResult lt(State& state, const Args& args);
// Registered as "<=" and "le".
TestResult le(State& state, const Args& args);
// Registered as ">", "gt" and "greaterthan".
TestResult gt(State& state, const Args& args);
// Registered as ">=" and "ge".
TestResult ge(State& state, const Args& args);
TestResult in(State& state, const Args& args);
TestResult true_(State& state, const Args& args);
TestResult false_(State& state, const Args& args);
TestResult filter(State& state, const Args& args);
TestResult test(State& state, const Args& args);

}  // namespace velloquin::jinja::tests
