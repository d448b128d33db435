// What one render may build: every builder of sequences, strings and output stops at its bound
// with the bound's error, and an allocation failure is a render error like any other.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "render_support.h"

namespace velloquin::jinja {
namespace {

using testing::Case;
using testing::error;
using testing::output;

const std::string kTooManyItems =
    "invalid operation: sequence is too large (more than 10000000 items) (in t:1)";
const std::string kStringTooLarge =
    "invalid operation: string is too large (more than 100000000 bytes) (in t:1)";
const std::string kOutputTooLarge =
    "invalid operation: output is too large (more than 100000000 bytes) (in t:1)";

TEST(Bounds, EveryBuilderStopsAtItsBound) {
  testing::expect_all({
      // Sequences built item by item from a long string (each takes about a second).
      {"{{ ('ab' * 50000000)|list|length }}", "{}", error(kTooManyItems)},
      {"{{ ('a ' * 50000000)|split|length }}", "{}", error(kTooManyItems)},
      {"{{ ('a\\n' * 50000000)|lines|length }}", "{}", error(kTooManyItems)},
      // Sequences made by operators from sequences within the bound.
      {"{{ ((range(100000)|list) * 100 + [1])|length }}", "{}", error(kTooManyItems)},
      {"{{ [1, 2] * 5000001 }}", "{}",
       error("invalid operation: repeated sequence is too large (in t:1)")},
      // Strings joined, replaced, concatenated or repeated past the bound.
      {"{{ ('a' * 60000000) ~ ('b' * 60000000) }}", "{}", error(kStringTooLarge)},
      {"{{ ('a' * 60000000) + ('b' * 60000000) }}", "{}", error(kStringTooLarge)},
      {"{{ ['a' * 60000000, 'b' * 60000000]|join|length }}", "{}", error(kStringTooLarge)},
      {"{{ range(20)|map('string')|join('x' * 10000000)|length }}", "{}", error(kStringTooLarge)},
      {"{{ ('ab' * 30000000)|replace('a', 'xyz')|length }}", "{}", error(kStringTooLarge)},
      {"{{ ('ab' * 30000000)|replace('', '-')|length }}", "{}", error(kStringTooLarge)},
      {"{{ 'a' * 100000001 }}", "{}",
       error("invalid operation: repeated string is too large (in t:1)")},
      {"{{ ('a' * 100000000)|length }}", "{}", output("100000000")},
      // Output, printed or captured.
      {"{% for i in range(200) %}{{ 'a' * 1000000 }}{% endfor %}", "{}", error(kOutputTooLarge)},
      {"{% for i in range(200) %}{% filter upper %}{{ 'a' * 1000000 }}{% endfilter %}"
       "{% endfor %}",
       "{}", error(kOutputTooLarge)},
      {"{% set x %}{% for i in range(101) %}{{ 'a' * 1000000 }}{% endfor %}{% endset %}", "{}",
       error(kOutputTooLarge)},
  });
}

TEST(Bounds, AnAllocationFailureIsARenderError) {
  for (const bool length_error : {false, true}) {
    Environment env;
    env.add_filter("exhaust", [length_error](const Value&) -> Result<Value, Error> {
      if (length_error) throw std::length_error("vector");
      throw std::bad_alloc();
    });
    ASSERT_TRUE(env.add_template("t", "a{{ 1|exhaust }}").ok());
    auto rendered = (*env.get_template("t"))->render(Value());
    ASSERT_FALSE(rendered.ok());
    EXPECT_EQ(rendered.error().display(), "invalid operation: out of memory (in t:0)");
  }
}

}  // namespace
}  // namespace velloquin::jinja
