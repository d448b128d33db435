// Recursion as deep as a template or its data asks: every recursive path (parsing, analysis,
// statements, expressions, filters, loop recursion, printing, comparing, serialising and
// freeing values and trees) ends in the engine's error or a result before the stack runs out,
// on this thread and on a thread with a 256 KiB stack. The shapes are grouped by the mechanism
// that recurses, not by the template that first showed it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../fuzz/small_stack.h"
#include "render_support.h"

namespace velloquin::jinja {
namespace {

using testing::error;
using testing::Outcome;
using testing::output;

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

const std::string kRecursion = "invalid operation: recursion limit exceeded (in t:1)";
const std::string kTooDeep = "syntax error: template exceeds maximum recursion limits (in t:1)";

// Compiles, analyses and renders `source` over `root`; the environment, the tree and every value
// are freed on the calling thread too.
Outcome render_here(const std::string& source, const Value& root) {
  Environment env;
  env.set_undefined_behavior(UndefinedBehavior::Strict);
  auto added = env.add_template("t", source);
  if (!added.ok()) return error(added.error().display());
  auto tmpl = env.get_template("t");
  if (!tmpl.ok()) return error(tmpl.error().display());
  auto names = (*tmpl)->undeclared_variables();
  if (!names.ok()) return error(names.error().display());
  auto rendered = (*tmpl)->render(root);
  if (!rendered.ok()) return error(rendered.error().display());
  return output(*rendered);
}

Outcome render_on_small_stack(const std::string& source, const Value& root) {
  Outcome outcome;
  fuzz::run_with_stack(fuzz::kSmallStack, [&] { outcome = render_here(source, root); });
  return outcome;
}

// A recursive loop whose body is wrapped in `n` of `open`/`close`: each level of loop recursion
// multiplies their depth.
std::string recursive_loop_in(const std::string& open, const std::string& call,
                              const std::string& close, int n) {
  return "{% for x in [1] recursive %}" + repeat(open, n) + call + repeat(close, n) +
         "{% endfor %}";
}

// `{"name": "n", "children": [...]}`, `depth` levels.
Value tree(int depth) {
  Value node = Value::seq({});
  for (int i = 0; i < depth; ++i) {
    node = Value::seq({Value::map({{Value("name"), Value("n")}, {Value("children"), node}})});
  }
  return Value::map({{Value("tree"), node}});
}

// `{% set ns.v = STEP %}` `n` times, ns.v starting as []: a value as deep as that.
std::string deep_value(const std::string& step, const std::string& use) {
  return "{% set ns = namespace(v=[]) %}{% for i in range(100000) %}{% set ns.v = " + step +
         " %}{% endfor %}" + use;
}

struct Shape {
  std::string name;
  std::string source;
  Outcome expected;  // on this thread; a small stack may end in the limit error instead
  Value root = Value::map({});
};

std::vector<Shape> shapes() {
  const std::string loop = "{{ loop([1]) }}";
  return {
      // Statements and expressions inside loop recursion.
      {"loop in ifs", recursive_loop_in("{% if true %}", loop, "{% endif %}", 30),
       error(kRecursion)},
      {"loop in withs", recursive_loop_in("{% with a = 1 %}", loop, "{% endwith %}", 30),
       error(kRecursion)},
      {"loop in filter blocks",
       recursive_loop_in("{% filter upper %}", loop, "{% endfilter %}", 30), error(kRecursion)},
      {"loop in set blocks",
       recursive_loop_in("{% set b %}", "{{ loop([1]) }}", "{% endset %}{{ b }}", 30),
       error(kRecursion)},
      {"loop under filters",
       "{% for x in [1] recursive %}{{ loop([1])" + repeat("|string", 47) + " }}{% endfor %}",
       error(kRecursion)},
      {"loop under nots",
       "{% for x in [1] recursive %}{{ " + repeat("not ", 48) + "loop([1]) }}{% endfor %}",
       error(kRecursion)},
      {"loop in arguments",
       "{% for x in [1] recursive %}{{ " + repeat("[", 40) + "loop([1])" + repeat("]", 40) +
           "|length }}{% endfor %}",
       error(kRecursion)},
      {"tree data", "{% for n in tree recursive %}{{ n.name }}{{ loop(n.children) }}{% endfor %}",
       output(repeat("n", 200)), tree(200)},
      // Expressions as deep as the parser accepts, and the tree they make.
      {"brackets", "{{ " + repeat("(", 70) + "1" + repeat(")", 70) + " }}", output("1")},
      {"lists", "{{ " + repeat("[", 70) + "1" + repeat("]", 70) + "|length }}", output("1")},
      {"nots", "{{ " + repeat("not ", 398) + "1 }}", output("True")},
      {"filters", "{{ 1" + repeat("|string", 398) + " }}", output("1")},
      {"attributes", "{{ m" + repeat(".a", 398) + " }}", error("undefined value (in t:1)"),
       Value::map({{Value("m"), Value::map({})}})},
      {"ifs around nots",
       repeat("{% if true %}", 146) + "{{ " + repeat("not ", 398) + "1 }}" +
           repeat("{% endif %}", 146),
       output("True")},
      // Values nested deeper than the value walkers go.
      {"printed", deep_value("[ns.v]", "{{ (ns.v|string)[:3] }}"), output("[[[")},
      {"pretty-printed", deep_value("[ns.v]", "{{ (ns.v|pprint)[:1] }}"), output("[")},
      {"compared", deep_value("[ns.v]", "{{ ns.v == ns.v|list }}"), output("True")},
      {"sorted", deep_value("[ns.v]", "{{ [ns.v, ns.v|list]|sort|length }}"), output("2")},
      {"serialised", deep_value("[ns.v]", "{{ ns.v|tojson }}"),
       error("invalid operation: cannot serialize to JSON (in t:1)")},
      {"freed list", deep_value("[ns.v]", "{{ ns.v|length }}"), output("1")},
      {"freed map", deep_value("{'k': ns.v}", "{{ ns.v|length }}"), output("1")},
      {"freed iterator", deep_value("[ns.v]|reverse", "{{ ns.v|list|length }}"), output("1")},
      {"freed objects", deep_value("namespace(v=ns.v)", "{{ ns.v.v is defined }}"), output("True")},
      {"freed loops",
       "{% set ns = namespace(v=[]) %}{% for i in range(100000) %}{% for x in [ns.v]|chain %}"
       "{% set ns.v = loop %}{% endfor %}{% endfor %}{{ ns.v.length }}",
       output("1")},
  };
}

bool is_limit_error(const Outcome& o) {
  return !o.ok && (o.text == kRecursion || o.text == kTooDeep);
}

TEST(StackDepth, DeepShapesEndInTheirResultOrTheRecursionError) {
  for (const Shape& s : shapes()) {
    EXPECT_EQ(render_here(s.source, s.root), s.expected) << s.name;
  }
}

TEST(StackDepth, DeepShapesOnASmallStackEndInTheirResultOrALimitError) {
  int limited = 0;
  for (const Shape& s : shapes()) {
    const Outcome outcome = render_on_small_stack(s.source, s.root);
    if (outcome != s.expected) {
      EXPECT_TRUE(is_limit_error(outcome)) << s.name << ": " << outcome;
      ++limited;
    }
  }
  // The tree is deeper than a small stack holds: at least that shape meets the limit.
  EXPECT_GT(limited, 0);
}

}  // namespace
}  // namespace velloquin::jinja
