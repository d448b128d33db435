// A host's interruption stops long renders of every shape, and leaves the others as they were.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "jinja/runtime/environment.h"
#include "jinja/runtime/interruption.h"
#include "jinja/runtime/template.h"
#include "render_support.h"

namespace velloquin::jinja {
namespace {

// Says stop from its `stop_at`-th question on (0: never), and counts the questions.
class CountingInterruption final : public Interruption {
 public:
  explicit CountingInterruption(std::size_t stop_at) : stop_at_(stop_at) {}
  Result<void, Error> check() override {
    ++checks;
    if (stop_at_ != 0 && checks >= stop_at_) return err(Error(ErrorKind::InvalidOperation, "stop"));
    return {};
  }
  std::size_t checks = 0;

 private:
  std::size_t stop_at_;
};

struct Rendered {
  testing::Outcome outcome;
  std::size_t checks = 0;
};

Rendered render_with(const std::string& source, std::size_t stop_at,
                     Value root = Value::from_json(nlohmann::json::object())) {
  Environment env;
  env.set_undefined_behavior(UndefinedBehavior::Strict);
  EXPECT_TRUE(env.add_template("t", source).ok());
  const Template* tmpl = *env.get_template("t");
  CountingInterruption interruption(stop_at);
  auto rendered = tmpl->render(std::move(root), &interruption);
  Rendered out{
      rendered.ok() ? testing::output(*rendered) : testing::error(rendered.error().display()),
      interruption.checks};
  return out;
}

// Each would run for hours; each is stopped at the first question, with the host's error.
TEST(Interruption, StopsEveryShapeOfLongRender) {
  const std::vector<std::string> long_renders = {
      "{% for i in range(100000) %}{% for j in range(100000) %}{% endfor %}{% endfor %}",
      "{% for i in range(100000) %}{% for j in range(100000) if false %}{% endfor %}{% endfor %}",
      "{% for i in range(100000) recursive %}{% if loop.depth < 3 %}{{ loop(range(100000)) }}"
      "{% endif %}{% endfor %}",
      // Few iterations, each building or walking many items or bytes in one step.
      "{% for i in range(100000) %}{% set x = range(100000)|list|reverse|list %}{% endfor %}",
      "{% for i in range(100000) %}{% set x = 'ab' * 1000000 %}{% endfor %}",
      "{% set xs = range(100000)|list %}{% for i in range(100000) %}{% set x = -1 is in xs %}"
      "{% endfor %}",
      "{% set xs = range(100000)|list %}{% for i in range(100000) %}{% set x = -1 in xs %}"
      "{% endfor %}",
  };
  for (const std::string& source : long_renders) {
    const Rendered rendered = render_with(source, 1);
    EXPECT_EQ(rendered.outcome, testing::error("invalid operation: stop (in t:1)")) << source;
    EXPECT_EQ(rendered.checks, 1u) << source;
  }
}

// Each step of these is one operation walking or building millions of characters or items
// (an index into UTF-8 text, a reversing slice, a comparison, a filter over a long string, a
// sort, printing, a walk over a value whose parts are shared), or a statement that gets dearer with
// every name bound before it: without the
// host each runs for seconds to hours. The host is asked from inside such a step, so the first
// "stop" ends each one; the shapes of one filter over a given value can only be stopped from
// inside that filter.
const std::string kShared =
    "{% set ns = namespace(v=[]) %}{% for i in range(40) %}{% set ns.v = [ns.v, ns.v] %}"
    "{% endfor %}";

TEST(Interruption, StopsLongStepsFromInside) {
  std::vector<Value> numbers;
  for (std::int64_t i = 0; i < 2'000'000; ++i) numbers.emplace_back(i * 7919 % 1'000'003);
  MapEntries context;
  auto repeat = [](std::string_view part, std::size_t n) {
    std::string text;
    text.reserve(part.size() * n);
    for (std::size_t i = 0; i < n; ++i) text += part;
    return Value(std::move(text));
  };
  context.emplace_back(Value("e"), repeat("\xC3\xA9", 5'000'000));
  context.emplace_back(Value("s"), repeat("ab", 50'000'000));
  context.emplace_back(Value("n"), repeat("a\n", 50'000'000));
  context.emplace_back(Value("xs"), Value::seq(std::move(numbers)));
  const Value root = Value::map(std::move(context));
  std::string many_sets;
  for (int i = 0; i < 5000; ++i) many_sets += "{% set a" + std::to_string(i) + " = 1 %}";
  const std::vector<std::string> long_steps = {
      "{% for i in range(3000) %}{% if e[4999999] %}{% endif %}{% endfor %}",
      "{% for i in range(1000) %}{% if e[::-1] %}{% endif %}{% endfor %}",
      "{% for i in range(100000) %}{% if e == e ~ '' %}{% endif %}{% endfor %}",
      "{% for i in range(100000) %}{{ e }}{% endfor %}",
      "{{ s|list|length }}",
      "{{ s|split('b')|length }}",
      "{{ n|split|length }}",
      "{{ n|lines|length }}",
      "{{ s|replace('a', 'b')|length }}",
      "{{ s[::-1]|length }}",
      "{{ s[::2]|length }}",
      "{{ s|reverse|length }}",
      "{{ s|title|length }}",
      "{{ e|lower|length }}",
      "{{ e|upper|length }}",
      "{{ e|capitalize|length }}",
      "{{ s|tojson|length }}",
      "{{ s|join('-')|length }}",
      "{{ s|map('upper')|list|length }}",
      "{{ s|select|list|length }}",
      "{{ xs|sort|length }}",
      "{{ xs|join(',')|length }}",
      "{{ ('x' * 100000000)|length }}",
      "{{ ([1] * 10000000)|length }}",
      many_sets,
      // A value whose parts are shared: 40 levels of [v, v] are 2^40 values to walk.
      kShared + "{{ ns.v == ns.v|list }}",
      kShared + "{{ ns.v < ns.v|list }}",
      kShared + "{{ ns.v in [1, ns.v] }}",
      kShared + "{{ [ns.v, ns.v|list]|sort|length }}",
      kShared + "{{ ns.v }}",
      kShared + "{{ ns.v|string|length }}",
      kShared + "{{ ns.v|pprint|length }}",
      kShared + "{{ ns.v|tojson|length }}",
  };
  for (const std::string& source : long_steps) {
    const Rendered rendered = render_with(source, 1, root);
    EXPECT_EQ(rendered.outcome, testing::error("invalid operation: stop (in t:1)"))
        << source.substr(0, 120);
    EXPECT_EQ(rendered.checks, 1u) << source.substr(0, 120);
  }
}

// A long render asked many times that never stops gives what it gives without the host.
TEST(Interruption, NeverStoppingChangesNothing) {
  const std::string source =
      "{% for i in range(300) %}{% for j in range(300) %}{% endfor %}{{ i % 7 }}{% endfor %}";
  const Rendered rendered = render_with(source, 0);
  EXPECT_EQ(rendered.outcome, testing::render(source));
  EXPECT_GT(rendered.checks, 10u);
}

// Questions answered with "go on" let the render go on; the first "stop" ends it.
TEST(Interruption, GoesOnUntilTheHostSaysStop) {
  const Rendered rendered = render_with(
      "{% for i in range(100000) %}{% for j in range(100000) %}{% endfor %}{% endfor %}", 3);
  EXPECT_EQ(rendered.outcome, testing::error("invalid operation: stop (in t:1)"));
  EXPECT_EQ(rendered.checks, 3u);
}

// One compiled template rendered by several threads at once: every render the same text.
TEST(Interruption, ThreadsRenderOneTemplateAtOnce) {
  Environment env;
  env.set_undefined_behavior(UndefinedBehavior::Strict);
  ASSERT_TRUE(env.add_template("t",
                               "{% set ns = namespace(n=0) %}{% for x in xs %}{% set ns.n = ns.n "
                               "+ x %}{{ loop.index }}{{ k|upper }}{{ [x, 'c']|join('-') }}"
                               "{% endfor %}{{ ns.n }}{{ {'a': 1} }}")
                  .ok());
  const Template* tmpl = *env.get_template("t");
  nlohmann::json context = {{"k", "ab"}, {"xs", nlohmann::json::array()}};
  for (int i = 0; i < 2000; ++i) context["xs"].push_back(i);
  const Value root = Value::from_json(context);
  const std::string expected = *tmpl->render(root);
  std::vector<std::string> texts(4);
  std::vector<std::thread> threads;
  for (std::string& text : texts) {
    threads.emplace_back([&] {
      for (int round = 0; round < 20; ++round) {
        auto rendered = tmpl->render(root);
        text = rendered.ok() && *rendered == expected ? "same" : "different";
        if (text != "same") return;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(texts, std::vector<std::string>(4, "same"));
}

}  // namespace
}  // namespace velloquin::jinja
