// Expressions: precedence, logic, comparisons, calls, and strict undefined at every use site.
#include <gtest/gtest.h>

#include <vector>

#include "render_support.h"

namespace velloquin::jinja {
namespace {

using testing::error;
using testing::expect_all;
using testing::output;

// Rows pin operator binding. 2 ** 3 ** 2 gives 64, so ** groups to the left. -2 ** 2 gives 4, so
// unary minus applies before **. ~ binds looser than * ('a' ~ 1 * 2 is a2) but tighter than +, so
// 'a' ~ 1 + 2 fails on string plus number. A filter binds tighter than ~. not binds looser than ==
// and in. An if without else yields nothing printable.
TEST(Expressions, Precedence) {
  expect_all({
      {"{{ 1 + 2 * 3 }} {{ (1 + 2) * 3 }} {{ 7 - 2 - 1 }}", "{}", output("7 9 4")},
      {"{{ 2 ** 3 ** 2 }} {{ -2 ** 2 }} {{ - - 3 }}", "{}", output("64 4 3")},
      {"{{ 'a' ~ 1 * 2 }}", "{}", output("a2")},
      {"{{ 'a' ~ 1 + 2 }}", "{}",
       error("invalid operation: tried to use + operator on unsupported types string and number "
             "(in t:1)")},
      {"{{ 'ab'|shout ~ 'c' }} {{ 'x'|brackets|shout }}", "{}", output("ABc [X]")},
      {"{{ -x.y }}", "{\"x\": {\"y\": 2}}", error("invalid operation (in t:1)")},
      {"{{ not 1 == 2 }} {{ not not 0 }} {{ not 1 in [1] }}", "{}", output("True False False")},
      {"{{ 1 if false }}|{{ 'a' if x else 'b' }}|{{ 1 if false else 2 if true else 3 }}",
       "{\"x\": 0}", output("|b|2")},
      {"{{ [1, 2, 3][1:] }} {{ 'hello'[::-1] }} {{ 'hello'[1:-1] }}", "{}",
       output("[2, 3] olleh ell")},
  });
}

// and and or yield one of their operands. With a context variable on the left, a falsy operand
// prints as itself (0, []), while a literal or computed falsy left side prints False. or returns
// whichever operand decided the result. The right side is not evaluated once the left decides, so
// foo.bar never raises an undefined error here.
TEST(Expressions, LogicReturnsOperands) {
  expect_all({
      {"{{ x and 1 }}|{{ items and 1 }}|{{ '' or 'd' }}|{{ 0 or [] }}", "{\"x\": 0, \"items\": []}",
       output("0|[]|d|[]")},
      {"{{ 0 and 1 }} {{ '' and 1 }} {{ 1 and 2 }} {{ [] and 1 }} {{ (1 - 1) and 1 }}", "{}",
       output("False False 2 False False")},
      {"{{ 0 or 1 }} {{ 1 or 0 }} {{ 0 or '' }}", "{}", output("1 1 ")},
      {"{{ false and foo.bar }} {{ true or foo.bar }}", "{}", output("False True")},
  });
}

// Comparisons chain, so 1 < 2 < 2 is False. 1 equals 1.0 but not '1', none does not equal false,
// and a list equals a tuple with the same items. Ordering across types yields a result rather than
// an error. in works on sequences, on strings (1 in 'a1' is True) and on map keys, and fails only
// on a value such as a number that cannot contain anything.
TEST(Expressions, Comparisons) {
  expect_all({
      {"{{ 1 < 2 > 0 }} {{ 1 < 2 < 2 }} {{ 1 == 1.0 }} {{ '1' == 1 }} {{ none == false }}", "{}",
       output("True False True False False")},
      {"{{ 1 < 'a' }} {{ none < false }} {{ true >= 1 }} {{ [1, 2] == (1, 2) }}", "{}",
       output("True True False True")},
      {"{{ 1 in [1, 2] }} {{ 'b' not in 'abc' }} {{ 1 in 'a1' }} {{ 'a' in {'a': 1} }}", "{}",
       output("True False True True")},
      {"{{ 1 in 5 }}", "{}",
       error("invalid operation: cannot perform a containment check on this value (in t:1)")},
  });
}

// Each failure kind has its own message: an unknown function name, a value that is not callable, a
// missing method, super outside a block, spreading a bool, and keyword-spreading a sequence. A
// filter given any extra argument, positional or keyword, fails as too many arguments. A dotted
// filter or test name is reported joined with a dot even when written with spaces.
TEST(Expressions, Calls) {
  expect_all({
      {"{{ loop(1) }}", "{}", error("unknown function: loop is unknown (in t:1)")},
      {"{{ nothing(1) }}", "{}", error("unknown function: nothing is unknown (in t:1)")},
      {"{{ x() }}", "{\"x\": 1}",
       error("invalid operation: value of type number is not callable (in t:1)")},
      {"{{ 'a'.upper() }}", "{}",
       error("unknown method: string has no method named upper (in t:1)")},
      {"{{ m.items() }}", "{\"m\": {}}",
       error("unknown method: map has no method named items (in t:1)")},
      // A method is the attribute of that name, whatever it holds.
      {"{{ m.a() }}", "{\"m\": {\"a\": 1}}",
       error("invalid operation: value of type number is not callable (in t:1)")},
      {"{{ m.n(1, k=2) }}", "{\"m\": {\"n\": null}}",
       error("invalid operation: value of type none is not callable (in t:1)")},
      {"{{ m.l() }}", "{\"m\": {\"l\": [1]}}",
       error("invalid operation: object is not callable (in t:1)")},
      {"{% set ns = namespace(a=1) %}{{ ns.a() }}", "{}",
       error("invalid operation: value of type number is not callable (in t:1)")},
      {"{% set ns = namespace(a=1) %}{{ ns.b() }}", "{}",
       error("unknown method: map has no method named b (in t:1)")},
      {"{% for x in [1] %}{{ loop.index() }}{% endfor %}", "{}",
       error("invalid operation: value of type number is not callable (in t:1)")},
      {"{% for x in [1] %}{{ loop.previtem() }}{% endfor %}", "{}",
       error("invalid operation: value of type undefined is not callable (in t:1)")},
      {"{% for x in [1] %}{{ loop.nope() }}{% endfor %}", "{}",
       error("unknown method: map has no method named nope (in t:1)")},
      {"{{ 'ab' * 18446744073709551615 }}", "{}",
       error("invalid operation: repeated string is too large (in t:1)")},
      {"{{ super() }}", "{}", error("invalid operation: cannot super outside of block (in t:1)")},
      {"{{ f(*true) }}", "{}", error("invalid operation: bool is not iterable (in t:1)")},
      {"{{ f(**[1, 2]) }}", "{}",
       error("invalid operation: attempted to apply keyword arguments from non map (got "
             "sequence) (in t:1)")},
      {"{{ 1|shout(2) }}", "{}", error("too many arguments (in t:1)")},
      {"{{ 1|shout(a=1) }}", "{}", error("too many arguments (in t:1)")},
      {"{{ 'x'|nope }}", "{}", error("unknown filter: filter nope is unknown (in t:1)")},
      {"{{ 'x' is nope }}", "{}", error("unknown test: test nope is unknown (in t:1)")},
      {"{{ 'x'|a.b }}", "{}", error("unknown filter: filter a.b is unknown (in t:1)")},
      {"{{ 'x' is a . b }}", "{}", error("unknown test: test a.b is unknown (in t:1)")},
  });
}

// Argument lists are reused from call to call within a render: nested and repeated calls must
// each see exactly their own arguments.
TEST(Expressions, NestedAndRepeatedCallArguments) {
  // One row spreads 20 arguments into format and then calls upper with none, so a leftover
  // argument would show in the second output. The last row evaluates a test inside an argument and
  // gets d, since x is not defined.
  expect_all({
      {"{{ [1, 2]|join([3, 4]|join('-')) }}", "{}", output("13-42")},
      {"{% for x in ['a', 'b'] %}{{ x|replace(x, x|upper) }}{{ 'q'|default(x) }}{% endfor %}", "{}",
       output("AqBq")},
      {"{{ 'abc'|replace(*['b', 'x'])|replace('a', 'y')|upper }}", "{}", output("YXC")},
      {"{{ '%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s'|format(*range(20)) }}|{{ 'x'|upper }}", "{}",
       output("012345678910111213141516171819|X")},
      {"{{ dict(a=1, **{'b': 2})|tojson }}|{{ 'x'|default('y') }}", "{}",
       output("{\"a\":1,\"b\":2}|x")},
      {"{{ 'ab'|replace('a', 'c' if x is defined else 'd') }}", "{}", output("db")},
  });
}

// A keyword given twice, by name or spread from a map, takes its later value, whatever the
// callee; the order of first appearance stays. Enough keywords to take the indexed path too.
TEST(Expressions, RepeatedKeywordsTakeTheLaterValue) {
  // dict(**{'a': 1}, a=2) gives 2 but dict(a=2, **{'a': 1}) gives 1, so position alone decides. In
  // the ten-keyword row, k1 and k2 keep their first places while taking the later values 6 and 10.
  // tojson with indent given twice indents by one space.
  expect_all({
      {"{{ dict(a=1, a=2) }}", "{}", output("{\"a\": 2}")},
      {"{{ dict(a=1, b=2, a=3) }}", "{}", output("{\"a\": 3, \"b\": 2}")},
      {"{{ dict({'a': 0}, a=1, a=2) }}", "{}", output("{\"a\": 2}")},
      {"{{ dict(**{'a': 1}, a=2) }}|{{ dict(a=2, **{'a': 1}) }}", "{}",
       output("{\"a\": 2}|{\"a\": 1}")},
      {"{{ dict(a=1, **{'a': 2, 'b': 3}, b=4) }}", "{}", output("{\"a\": 2, \"b\": 4}")},
      {"{{ namespace(a=1, a=2).a }}", "{}", output("2")},
      {"{{ [3, 1]|sort(reverse=true, reverse=false) }}", "{}", output("[1, 3]")},
      {"{{ {'a': 1}|tojson(indent=2, indent=1) }}", "{}", output("{\n \"a\": 1\n}")},
      {"{{ dict(k1=1, k2=2, k3=3, k4=4, k5=5, k1=6, k6=7, k7=8, k8=9, k2=10)|tojson }}", "{}",
       output("{\"k1\":6,\"k2\":10,\"k3\":3,\"k4\":4,\"k5\":5,\"k6\":7,\"k7\":8,\"k8\":9}")},
      {"{{ 'a b'|replace('a', 'b', count=1, count=2) }}", "{}",
       error("too many arguments (in t:1)")},
  });
}

// Filters are looked up when the template is compiled, yet a filter the environment adds
// later, under a new name or a builtin's, is what the next render calls.
TEST(Expressions, FiltersAddedAfterCompiling) {
  // A fresh environment, so the lookups below see only builtins and the filters this test adds.
  Environment env;
  ASSERT_TRUE(env.add_template("t", "{{ 'a'|upper }}|{{ 'b'|lower }}|{{ 'c'|later }}").ok());
  // The test keeps this one compiled template across the add_filter calls below, so each render
  // runs the same compiled code.
  const Template* t = *env.get_template("t");
  const Value context = Value::from_json(nlohmann::json::object());
  // add_template succeeded above, so an unknown filter surfaces only when rendering.
  EXPECT_EQ(t->render(context).error().display(),
            "unknown filter: filter later is unknown (in t:1)");
  // Makes a filter that wraps its input's display string in the given tag, so the output shows
  // which function ran.
  auto tagged = [](std::string tag) {
    return [tag](const Value& v) -> Result<Value, Error> {
      return Value(tag + "(" + v.to_display_string() + ")");
    };
  };
  env.add_filter("later", tagged("later"));
  // upper is still the builtin at this point, which is why the first part prints A.
  EXPECT_EQ(t->render(context).value(), "A|b|later(c)");
  // Adding a filter under a builtin's name replaces that builtin for the next render of the
  // already compiled template.
  env.add_filter("upper", tagged("up"));
  EXPECT_EQ(t->render(context).value(), "up(a)|b|later(c)");
}

// Under the default behaviour, every row that prints, tests, iterates, indexes, slices, compares,
// concatenates or negates an undefined value fails. The reported line is the one where the
// undefined operand sits. Unary minus is the exception: it reports the line of the operator.
TEST(StrictUndefined, EveryUseFails) {
  const std::string undefined = "undefined value (in t:1)";
  expect_all({
      {"{{ x }}", "{}", error(undefined)},
      {"{% if x %}{% endif %}", "{}", error(undefined)},
      {"{% if false %}{% elif x %}{% endif %}", "{}", error(undefined)},
      {"{% for i in x %}{% endfor %}", "{}", error(undefined)},
      {"{% for i in [x] if i %}{% endfor %}", "{}", error(undefined)},
      {"{{ x.y }}", "{}", error(undefined)},
      {"{{ x[0] }}", "{}", error(undefined)},
      {"{{ x[1:] }}", "{}", error(undefined)},
      {"{{ x.y() }}", "{}", error("unknown method: undefined has no method named y (in t:1)")},
      {"{{ (1 if false)[1:] }}", "{}", error(undefined)},
      {"{{ m.a.b }}", "{\"m\": {}}", error(undefined)},
      {"{{ x == 1 }}", "{}", error(undefined)},
      {"{{ 1 < x }}", "{}", error(undefined)},
      {"{{ x ~ 'a' }}", "{}", error(undefined)},
      {"{{ 1 in x }}", "{}", error(undefined)},
      {"{{ x in [1] }}", "{}", error(undefined)},
      {"{{ not x }}", "{}", error(undefined)},
      {"{{ x and 1 }}", "{}", error(undefined)},
      {"{{ x or 1 }}", "{}", error(undefined)},
      {"{{ 1 if x else 2 }}", "{}", error(undefined)},
      {"{{ (1 if false).foo }}", "{}", error(undefined)},
      {"{{ x + 1 }}", "{}",
       error("invalid operation: tried to use + operator on unsupported types undefined and "
             "number (in t:1)")},
      {"{{ -x }}", "{}", error("invalid operation (in t:1)")},
      {"a\nb\n{{ seq[42][23] }}", "{\"seq\": [1]}", error("undefined value (in t:3)")},
      {"{% for item in seq %}\n  {{ item.a.b }}\n{% endfor %}", "{\"seq\": [{}]}",
       error("undefined value (in t:2)")},
      // Inside a multi-line expression an operation reports the line of its last operand.
      {"{{ 'a'\n ~ x\n }}", "{}", error("undefined value (in t:2)")},
      {"{{ x\n ~ 'a' }}", "{}", error("undefined value (in t:2)")},
      {"{{ 'a' ~\n\n x.y }}", "{}", error("undefined value (in t:3)")},
      {"{{ x\n|upper }}", "{}", error("undefined value (in t:1)")},
      {"{% if 1 ==\n x %}{% endif %}", "{}", error("undefined value (in t:2)")},
      {"{{ 'a' if\n x }}", "{}", error("undefined value (in t:2)")},
      {"{{ 1 +\n x }}", "{}",
       error("invalid operation: tried to use + operator on unsupported types number and "
             "undefined (in t:2)")},
      {"{{ -\nx }}", "{}", error("invalid operation (in t:1)")},
  });
}

// The result of an if without else is allowed where a missing name is not. It prints empty,
// concatenates, compares, iterates as empty and answers in with False. A missing name may still be
// stored with set or with, placed in a list that prints it as undefined, or passed through e and
// escape, which print nothing.
TEST(StrictUndefined, WhatStillWorks) {
  expect_all({
      {"{% set u = missing %}{% set l = [missing] %}{{ l }}", "{}", output("[undefined]")},
      {"[{{ 1 if false }}]{{ (1 if false) ~ 'a' }}{{ (1 if false) == 1 }}", "{}",
       output("[]aFalse")},
      {"{% for i in (1 if false) %}x{% endfor %}{{ 1 in (1 if false) }}", "{}", output("False")},
      {"{{ missing|e }}|{{ missing|escape }}", "{}", output("|")},
      {"{% with u = missing %}ok{% endwith %}", "{}", output("ok")},
  });
}

// With UndefinedBehavior::Lenient the same uses print empty, count as false, iterate as empty and
// slice to an empty list, and x == x is True. Reading an attribute of an undefined value and doing
// arithmetic on it still fail.
TEST(LenientUndefined, ContrastWithStrict) {
  expect_all(
      {
          {"[{{ x }}]{% if x %}a{% else %}b{% endif %}{% for i in x %}i{% endfor %}", "{}",
           output("[]b")},
          {"{{ x == x }} {{ x ~ 'a' }} {{ 1 in x }} {{ x[1:] }} {{ not x }}", "{}",
           output("True a False [] True")},
          {"{{ x.y }}", "{}", error("undefined value (in t:1)")},
          {"{{ x + 1 }}", "{}",
           error("invalid operation: tried to use + operator on unsupported types undefined "
                 "and number (in t:1)")},
      },
      UndefinedBehavior::Lenient);
}

}  // namespace
}  // namespace velloquin::jinja
