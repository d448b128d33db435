// Hostile sources: deep nesting and long chains end in errors, never in a crash; random
// token soup and random filters over filters over every kind of value never escape the error
// path.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../../fuzz/expression_shapes.h"
#include "../../fuzz/small_stack.h"
#include "render_support.h"

namespace velloquin::jinja {
namespace {

using testing::error;
using testing::output;
using testing::render;

// Builds n copies of s back to back after one reserve; n is cast to size_t there, so it must not
// be negative.
std::string repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Each source nests one construct 100000 times, so the parser must refuse it with its depth error
// rather than recurse that deep. Left-leaning chains such as + 1 or and 1, and unclosed if and for
// tags, count as nesting too.
TEST(Robustness, DeepSourcesAreSyntaxErrors) {
  const std::string too_deep = "syntax error: template exceeds maximum recursion limits (in t:1)";
  const int n = 100000;
  const std::vector<std::string> sources = {
      "{{ " + repeat("(", n) + "1" + repeat(")", n) + " }}",
      "{{ " + repeat("not ", n) + "1 }}",
      "{{ " + repeat("-", n) + "1 }}",
      "{{ 1" + repeat(" + 1", n) + " }}",
      "{{ x" + repeat(".a", n) + " }}",
      "{{ x" + repeat("|f", n) + " }}",
      "{{ 1" + repeat(" if x else 1", n) + " }}",
      "{{ 1" + repeat(" and 1", n) + " }}",
      "{% for " + repeat("(", n) + "x" + repeat(")", n) + " in y %}{% endfor %}",
      repeat("{% if true %}", n),
      repeat("{% for x in y %}", n),
  };
  for (const auto& source : sources) {
    // Only the first 40 characters of the source go into a failure message.
    EXPECT_EQ(render(source), error(too_deep)) << source.substr(0, 40);
  }
}

// Width is not depth: 20000 outputs, elifs, list items or chained comparisons all render.
TEST(Robustness, LongFlatSourcesWork) {
  const int n = 20000;
  EXPECT_EQ(render(repeat("{{ 1 }}", n)), output(repeat("1", n)));
  EXPECT_EQ(render("{% if false %}" + repeat("{% elif false %}", n) + "{% else %}e{% endif %}"),
            output("e"));
  EXPECT_EQ(render("{{ [" + repeat("1, ", n) + "1][-1] }}"), output("1"));
  // 100 nots is an even count, so the truthy 1 prints True.
  EXPECT_EQ(render("{{ " + repeat("not ", 100) + "1 }}"), output("True"));
  // The chain 1 < 2 < 2 ... compares each neighbouring pair, and 2 < 2 is False.
  EXPECT_EQ(render("{{ 1" + repeat(" < 2", n) + " }}"), output("False"));
  // 300 additions nest within the limit, unlike the 100000 above, and sum to 301.
  EXPECT_EQ(render("{{ 1" + repeat(" + 1", 300) + " }}"), output("301"));
}

TEST(Robustness, RandomTokenSoupNeverCrashes) {
  const std::vector<std::string> pieces = {"{{",         "}}",
                                           "{%",         "%}",
                                           "{#",         "#}",
                                           "-",          "+",
                                           "(",          ")",
                                           "[",          "]",
                                           "{",          "}",
                                           ",",          ":",
                                           ".",          "|",
                                           "~",          "=",
                                           "==",         "<",
                                           "*",          "**",
                                           "//",         "%",
                                           "'s'",        "\"q\\u12\"",
                                           "1",          "2.5",
                                           "0x",         "1_",
                                           "x",          "loop",
                                           "for",        "in",
                                           "if",         "else",
                                           "elif",       "endif",
                                           "endfor",     "set",
                                           "endset",     "with",
                                           "endwith",    "filter",
                                           "endfilter",  "raw",
                                           "endraw",     "do",
                                           "recursive",  "not",
                                           "and",        "or",
                                           "is",         "none",
                                           "autoescape", "endautoescape",
                                           " ",          "\n",
                                           "é",          "@"};
  // The fixed seed 7 makes the 3000 random sources, each of 1 to 40 pieces, the same on every run.
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(1, 40);
  for (int i = 0; i < 3000; ++i) {
    std::string source;
    const int n = length(rng);
    for (int k = 0; k < n; ++k) source += pieces[pick(rng)];
    const auto outcome = render(source, "{\"x\": [1, [2, \"a\"], {\"k\": null}], \"y\": 3}");
    // A successful render needs no check; a failed one must carry the template location suffix.
    if (!outcome.ok) {
      EXPECT_NE(outcome.text.find(" (in t:"), std::string::npos) << source;
    }
  }
}

// Wraps a generator as the chooser that ShapeBuilder draws from. pick(n) returns a uniform index
// from 0 to n - 1, so n must be at least 1.
struct RandomChooser {
  std::mt19937 rng;
  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  }
};

// The shapes of the engine fuzz target, from a fixed seed: an error always names its place, and
// a template renders the same way twice.
TEST(Robustness, RandomFiltersOverFiltersNeverCrash) {
  RandomChooser chooser{std::mt19937(11)};
  fuzz::ShapeBuilder shapes(chooser);
  const std::string context(fuzz::kShapeContext);
  for (int i = 0; i < 3000; ++i) {
    const std::string source = shapes.template_source(4);
    const auto outcome = render(source, context);
    if (!outcome.ok) {
      EXPECT_NE(outcome.text.find(" (in t:"), std::string::npos) << source;
    }
    // A second render of the same source and context must equal the first, outcome for outcome.
    EXPECT_EQ(render(source, context), outcome) << source;
  }
}

// The fuzz target's nested shapes (blocks around filter chains around prefixes around loop
// recursion), from a fixed seed, on a thread with a 256 KiB stack: each ends in its output or
// an error that names its place.
TEST(Robustness, RandomNestingOnASmallStackNeverCrashes) {
  RandomChooser chooser{std::mt19937(13)};
  fuzz::ShapeBuilder shapes(chooser);
  const std::string context(fuzz::kShapeContext);
  int limited = 0;
  for (int i = 0; i < 300; ++i) {
    const std::string source = shapes.nested_template();
    testing::Outcome outcome;
    // The render runs on a thread with the small stack, and its result is written through the
    // captured reference to outcome.
    fuzz::run_with_stack(fuzz::kSmallStack, [&] { outcome = render(source, context); });
    if (!outcome.ok) {
      EXPECT_NE(outcome.text.find(" (in t:"), std::string::npos) << source;
      if (outcome.text.find("recursion limit") != std::string::npos) ++limited;
    }
  }
  // At least one of the 300 nested sources must reach the recursion limit, or the small stack was
  // never put under pressure.
  EXPECT_GT(limited, 0);
}

}  // namespace
}  // namespace velloquin::jinja
