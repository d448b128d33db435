/*
 * Checks render() of prompt definitions end to end: the text it returns, the kind and text of its
 * errors, and the provenance it reports (name, variant, template and render hashes, advisory). It
 * also checks that rendering from CompiledArms built ahead matches a fresh compile, including
 * under interruption and across threads. Three tests share the table from Cases() and the
 * GuardConfig constants near the top. The remaining tests probe the guard itself: random values
 * must never forge an untrusted delimiter, and guarded renders of corpus, fuzz and generated
 * templates must pass every check in testing::check_guard.
 */
#include "core/render.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/compiled_arms.h"
#include "core/guard/guard.h"
#include "core/guard/guard_filter.h"
#include "core/guard/guard_property.h"
#include "core/hashing.h"
#include "core/kernel_definitions.h"
#include "core/kernel_environment.h"
#include "core/markup_unescape.h"
#include "jinja/runtime/environment.h"
#include "jinja/runtime/template.h"

namespace velloquin::core {
namespace {

using nlohmann::json;
using testing::definition;
using testing::unescape;
using testing::words_of;
using Kind = KernelError::Kind;

// x is untrusted and t trusted, so a template that prints x makes the guard act. t still prints
// unwrapped and unescaped under an active guard.
constexpr std::string_view kUntrustedX = R"({"x": {"trusted": false, "type": "string"},
                                             "t": {"trusted": true, "type": "string"}})";
// With no untrusted variable the guard never acts, even when enabled. The cases use this to show
// that a bad override then goes unchecked.
constexpr std::string_view kTrustedOnly = R"({"t": {"trusted": true, "type": "string"}})";

// The first field is an optional advisory override and the second is the enabled flag (read as
// guard.enabled below). Default construction leaves the guard off, and off results carry no
// advisory.
const GuardConfig kOff{};
const GuardConfig kOn{std::nullopt, true};
// The override lacks the untrusted tags, so it is rejected with InvalidGuardAdvisory whenever the
// guard acts. An override holding both tags, as in ProvenanceAndAdvisory, is accepted.
const GuardConfig kOnBadOverride{std::string("no tags here"), true};
const GuardConfig kOffBadOverride{std::string("no tags here"), false};

// ---- the guard filter on its own -------------------------------------------------------------

TEST(GuardWrapValue, WrapsThePrintedFormOfEveryKind) {
  // One value paired with the full text its wrapped form must print.
  struct Case {
    jinja::Value value;
    std::string_view wrapped;
  };
  // Escaping applies to the printed string as it stands, so an existing entity is escaped again:
  // "&lt;" becomes "&amp;lt;". Booleans print as "True", and an empty string still gets both tags.
  const Case cases[] = {
      {jinja::Value("a<b & c>d"), "<untrusted>a&lt;b &amp; c&gt;d</untrusted>"},
      {jinja::Value("&lt;"), "<untrusted>&amp;lt;</untrusted>"},
      {jinja::Value(std::int64_t{42}), "<untrusted>42</untrusted>"},
      {jinja::Value(true), "<untrusted>True</untrusted>"},
      {jinja::Value(""), "<untrusted></untrusted>"},
  };
  for (const Case& c : cases) {
    auto wrapped = guard_wrap_value(c.value);
    // Streaming the expected text names the failing row, since the cases have no label of their
    // own.
    ASSERT_TRUE(wrapped.ok()) << c.wrapped;
    // The wrapped result must be a string value, and its display form is what gets compared.
    ASSERT_TRUE(wrapped->is_string());
    EXPECT_EQ(wrapped->to_display_string(), c.wrapped);
  }
}

// ---- render ----------------------------------------------------------------------------------

struct Outcome {
  std::optional<std::string> text;  // expected text, when the render succeeds
  std::optional<Kind> kind;         // expected error kind otherwise
  std::string error_text = {};      // checked when not empty
};

// A success expectation: the rendered text must equal t exactly.
Outcome text(std::string t) {
  return {std::move(t), std::nullopt};
}
// A failure expectation; leaving error_text empty checks only the kind.
Outcome fails(Kind kind, std::string error_text = {}) {
  return {std::nullopt, kind, std::move(error_text)};
}

// A null variant selects the default arm, which results report as "default".
struct Case {
  const char* what;
  PromptDefinition definition;
  std::optional<std::string_view> variant;
  json context;
  GuardConfig guard;
  Outcome expected;
};

// The same rows feed OutcomesTable, SameInputsGiveTheSameResult and
// CompiledArmsGiveWhatAFreshCompileGives, so each added row is checked three ways. Rows with
// several faults fix the order of checks: with source "{{", variant "nope" and a bad override,
// UnknownVariant wins; without the variant, the bad override beats the parse error.
std::vector<Case> Cases() {
  // x holds '<' so escaping is visible; t holds a tag-shaped string to show trusted output is
  // printed verbatim.
  const json x_lt = {{"x", "a<b"}, {"t", "<t>"}};
  // Line endings: one final "\n" is dropped ("Hi {{ x }}\n" gives "Hi a<b"), "\n\n" keeps one, and
  // "\r\n" is dropped as a pair. The guarded row's "{{- x | upper -}} !" strips the spaces on both
  // sides, giving "<t><untrusted>A&lt;B</untrusted>!". The undefined error reports kernel:3
  // because two line feeds precede the missing name.
  return {
      {"no escaping and the final line feed dropped", definition("Hi {{ x }}\n", kUntrustedX),
       std::nullopt, x_lt, kOff, text("Hi a<b")},
      {"two line feeds keep one", definition("Hi\n\n"), std::nullopt, json::object(), kOff,
       text("Hi\n")},
      {"carriage return and line feed dropped", definition("Hi\r\n"), std::nullopt, json::object(),
       kOff, text("Hi")},
      {"empty source", definition(""), std::nullopt, json::object(), kOff, text("")},
      {"a named variant", definition("root", "{}", R"({"v": {"body": "in v"}})"), "v",
       json::object(), kOff, text("in v")},
      {"guard active wraps untrusted output only",
       definition("{{ x }} {{ t }} {{- x | upper -}} !", kUntrustedX), std::nullopt, x_lt, kOn,
       text("<untrusted>a&lt;b</untrusted> <t><untrusted>A&lt;B</untrusted>!")},
      {"guard enabled without untrusted variables changes nothing, override unchecked",
       definition("{{ t }}", kTrustedOnly), std::nullopt, json{{"t", "<t>"}}, kOnBadOverride,
       text("<t>")},
      {"guard off ignores a bad override", definition("{{ x }}", kUntrustedX), std::nullopt, x_lt,
       kOffBadOverride, text("a<b")},
      {"a number through the filter", definition("{{ x }}", kUntrustedX), std::nullopt,
       json{{"x", 42}}, kOn, text("<untrusted>42</untrusted>")},
      {"the filter named in the template works only under an active guard",
       definition("{{ t | vq_guard_wrap }}", kUntrustedX), std::nullopt, x_lt, kOn,
       text("<untrusted>&lt;t&gt;</untrusted>")},
      {"the filter without an active guard is unknown",
       definition("{{ t | vq_guard_wrap }}", kUntrustedX), std::nullopt, x_lt, kOff,
       fails(Kind::Render)},
      {"the filter takes no arguments", definition("{{ t | vq_guard_wrap(1) }}", kUntrustedX),
       std::nullopt, x_lt, kOn, fails(Kind::Render)},
      {"whitespace markers work on guarded output", definition("a  {{- x -}}  b", kUntrustedX),
       std::nullopt, x_lt, kOn, text("a<untrusted>a&lt;b</untrusted>b")},
      {"a missing value is an undefined error with the engine's text",
       definition("line one\n\n{{ missing }}"), std::nullopt, json::object(), kOff,
       fails(Kind::UndefinedVariable, "undefined value (in kernel:3)")},
      {"an unknown variant comes first", definition("{{", kUntrustedX), "nope", x_lt,
       kOnBadOverride, fails(Kind::UnknownVariant, "nope")},
      {"a bad override comes before a syntax error", definition("{{", kUntrustedX), std::nullopt,
       x_lt, kOnBadOverride, fails(Kind::InvalidGuardAdvisory)},
      {"an excluded statement keeps its spelling", definition("{% INCLUDE 'x' %}"), std::nullopt,
       json::object(), kOff, fails(Kind::ExcludedFeature)},
      {"an unclosed expression", definition("{{ x"), std::nullopt, json::object(), kOff,
       fails(Kind::Parse)},
      {"an unknown filter", definition("{{ 1 | no_such }}"), std::nullopt, json::object(), kOff,
       fails(Kind::Render)},
      {"an invalid operation", definition("{{ 1 + 'a' }}"), std::nullopt, json::object(), kOff,
       fails(Kind::Render)},
      {"the engine's globals are there", definition("{{ range(3) | join(',') }}"), std::nullopt,
       json::object(), kOff, text("0,1,2")},
  };
}

// Success rows need text equal to the expectation. Failure rows need the expected kind, and the
// exact text only when one is given.
TEST(Render, OutcomesTable) {
  for (const Case& c : Cases()) {
    auto result = render(c.definition, c.variant, c.context, c.guard);
    if (c.expected.text) {
      // The streamed message is evaluated only when the assertion fails, that is when result holds
      // an error, so calling error() there is valid.
      ASSERT_TRUE(result.ok()) << c.what << ": " << result.error().text;
      EXPECT_EQ(result->text, *c.expected.text) << c.what;
      continue;
    }
    // Likewise this message is evaluated only when result is ok, so reading result->text cannot
    // touch an absent value.
    ASSERT_FALSE(result.ok()) << c.what << ": rendered " << result->text;
    EXPECT_EQ(result.error().kind, *c.expected.kind) << c.what << ": " << result.error().text;
    if (!c.expected.error_text.empty()) {
      EXPECT_EQ(result.error().text, c.expected.error_text) << c.what;
    }
  }
}

TEST(Render, ProvenanceAndAdvisory) {
  // The default arm prints untrusted x; variant v prints only trusted t. The helper's definition
  // comes out named "p", as asserted below.
  const PromptDefinition d =
      definition("Hi {{ x }}\n", kUntrustedX, R"({"v": {"body": "V {{ t }}"}})");
  const json context = {{"x", "a<b"}, {"t", "T"}};
  const std::string custom = "<untrusted></untrusted> values are escaped";

  auto off = render(d, std::nullopt, context, kOff);
  // Naming "default" explicitly selects the same arm as passing no variant.
  auto on = render(d, "default", context, kOn);
  // The custom advisory contains both tags, so it passes validation and is reported as given.
  auto own = render(d, std::nullopt, context, GuardConfig{custom, true});
  auto variant = render(d, "v", context, kOn);
  ASSERT_TRUE(off.ok() && on.ok() && own.ok() && variant.ok());

  EXPECT_EQ(off->name, "p");
  EXPECT_EQ(off->variant, "default");
  EXPECT_EQ(on->variant, "default");
  EXPECT_EQ(variant->variant, "v");
  // template_hash is the SHA-256 of the selected arm's source, not of the rendered text.
  EXPECT_EQ(off->template_hash, sha256_hex("Hi {{ x }}\n"));
  EXPECT_EQ(on->template_hash, off->template_hash);  // the guard never changes it
  EXPECT_EQ(variant->template_hash, sha256_hex("V {{ t }}"));
  // render_hash is derived from the final text for every result, guarded or not.
  for (const auto* r : {&*off, &*on, &*own, &*variant}) {
    EXPECT_EQ(r->render_hash(), sha256_hex(r->text));
  }
  // The guard wraps and escapes x, so the texts differ while the template hash stays the same.
  EXPECT_NE(on->text, off->text);
  EXPECT_EQ(off->guard, std::nullopt);
  EXPECT_EQ(on->guard, std::string(kDefaultGuardAdvisory));
  EXPECT_EQ(own->guard, custom);
  EXPECT_EQ(variant->guard, std::string(kDefaultGuardAdvisory));  // active for the definition
  // The advisory is reported beside the text but never inserted into it.
  EXPECT_EQ(on->text.find(kDefaultGuardAdvisory), std::string::npos);

  // Enabled, but nothing untrusted: the guard does not act, so there is no advisory to give.
  auto idle =
      render(definition("{{ t }}", kTrustedOnly), std::nullopt, json{{"t", "T"}}, kOnBadOverride);
  ASSERT_TRUE(idle.ok());
  EXPECT_EQ(idle->guard, std::nullopt);

  // An empty source renders to empty text, so both hashes are taken over the same bytes and must
  // match.
  auto empty = render(definition(""), std::nullopt, json::object(), kOff);
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->template_hash, empty->render_hash());
}

// Each case is rendered four times. operator== on results and errors compares text, hashes and
// advisory, so any nondeterminism in them fails.
TEST(Render, SameInputsGiveTheSameResult) {
  for (const Case& c : Cases()) {
    auto first = render(c.definition, c.variant, c.context, c.guard);
    for (int i = 0; i < 3; ++i) {
      auto again = render(c.definition, c.variant, c.context, c.guard);
      ASSERT_EQ(first.ok(), again.ok()) << c.what;
      if (first.ok()) {
        EXPECT_EQ(*first, *again) << c.what;
      } else {
        EXPECT_EQ(first.error(), again.error()) << c.what;
      }
    }
  }
}

// Rendering from arms compiled ahead gives exactly what compiling afresh gives: texts, hashes,
// advisories and failures, for every arm and both guard settings. The definitions include arms
// that do not compile, which the compiled arms leave out.
TEST(Render, CompiledArmsGiveWhatAFreshCompileGives) {
  // Five variant choices times three guard configs add fifteen rows on one definition whose arm w
  // does not compile. The text("") expectation is never read, because this test only compares the
  // two render paths.
  std::vector<Case> cases = Cases();
  const PromptDefinition arms = definition("Hi {{ x }}\n", kUntrustedX,
                                           R"({"v": {"body": "V {{ t }}"}, "w": {"body": "{{"}})");
  const json context = {{"x", "a<b"}, {"t", "<t>"}};
  for (std::optional<std::string_view> variant :
       {std::optional<std::string_view>(), std::optional<std::string_view>("default"),
        std::optional<std::string_view>("v"), std::optional<std::string_view>("w"),
        std::optional<std::string_view>("nope")}) {
    for (const GuardConfig& guard : {kOff, kOn, kOnBadOverride}) {
      cases.push_back({"arms of one definition", arms, variant, context, guard, text("")});
    }
  }
  for (const Case& c : cases) {
    // Arms are built per case. An arm left out, like w, must still yield the same error as a fresh
    // compile.
    const auto compiled = CompiledArms::build(c.definition);
    // The context is converted to a jinja::Value once, and both render overloads receive the same
    // value.
    const jinja::Value value = jinja::Value::from_json(c.context);
    auto fresh = render(c.definition, c.variant, value, c.guard);
    // The ahead overload takes the definition as well as its compiled arms.
    auto ahead = render(c.definition, *compiled, c.variant, value, c.guard);
    ASSERT_EQ(fresh.ok(), ahead.ok()) << c.what;
    if (fresh.ok()) {
      EXPECT_EQ(*fresh, *ahead) << c.what;
    } else {
      EXPECT_EQ(fresh.error(), ahead.error()) << c.what;
    }
  }
}

TEST(Render, CompiledArmsHoldEveryArmThatCompiles) {
  const PromptDefinition d = definition("{{ x }}", kUntrustedX,
                                        R"({"v": {"body": "{{ t }}"}, "w": {"body": "{% if %}"}})");
  // x is untrusted, so the guard acts and both the plain and the guarded compilation of each good
  // arm are held.
  const auto compiled = CompiledArms::build(d);
  EXPECT_TRUE(compiled->guard_acts());
  for (bool guarded : {false, true}) {
    // find is keyed by arm name and guard setting. The arm w, "{% if %}", fails to compile and is
    // absent, as is any unknown name.
    EXPECT_NE(compiled->find("default", guarded), nullptr) << guarded;
    EXPECT_NE(compiled->find("v", guarded), nullptr) << guarded;
    EXPECT_EQ(compiled->find("w", guarded), nullptr) << guarded;
    EXPECT_EQ(compiled->find("nope", guarded), nullptr) << guarded;
  }
  // template_hash returns a pointer, null for an arm that is not held, hence the assertion before
  // dereferencing.
  ASSERT_NE(compiled->template_hash("v"), nullptr);
  EXPECT_EQ(*compiled->template_hash("v"), sha256_hex("{{ t }}"));

  const auto trusted = CompiledArms::build(definition("{{ t }}", kTrustedOnly));
  EXPECT_FALSE(trusted->guard_acts());
  EXPECT_EQ(trusted->find("default", true), nullptr);  // the guard never acts: nothing to hold
}

// Each arm knows the root names it reads, globals included (a context entry may hide one);
// none when it may see the whole context or is not held.
TEST(Render, CompiledArmsKnowWhatEachArmReads) {
  // In the default arm, y is bound by set and so is not reported. Arm v reads the global range as
  // well as t, arm d calls debug(), and arm w does not compile.
  const PromptDefinition d =
      definition("{{ x }}{% set y = 1 %}{{ y }}", kUntrustedX,
                 R"({"v": {"body": "{% for i in range(t) %}{{ i }}{% endfor %}"},
          "d": {"body": "{{ x }}{% if x %}{{ debug() }}{% endif %}"},
          "p": {"body": "plain"}, "w": {"body": "{% if %}"}})");
  const auto compiled = CompiledArms::build(d);
  using Reads = std::optional<ContextReads>;
  const std::vector<std::pair<std::optional<std::string_view>, Reads>> cases = {
      {std::nullopt, ContextReads{"x"}},
      {"default", ContextReads{"x"}},
      {"v", ContextReads{"range", "t"}},
      {"d", std::nullopt},
      {"p", std::nullopt},
      {"w", std::nullopt},
      {"nope", std::nullopt},
  };
  for (const auto& [variant, expected] : cases) {
    const ContextReads* reads = compiled->context_reads(variant);
    // value_or labels the row that passes no variant.
    EXPECT_EQ(reads ? Reads(*reads) : Reads(), expected) << variant.value_or("(none)");
  }
}

// Says stop at its first question.
class StopAtOnce final : public jinja::Interruption {
 public:
  // Every check fails at once. render reports that as Kind::Render, with the engine's "invalid
  // operation:" prefix and the location appended.
  Result<void, jinja::Error> check() override {
    return err(jinja::Error(jinja::ErrorKind::InvalidOperation, "stop"));
  }
};

// A long arm stops when told, compiled ahead or afresh, guarded or not, as a Render error with
// the host's text; a short one never hears of it.
TEST(Render, AnInterruptionStopsALongRenderAsARenderError) {
  // Without interruption the nested loops would run 100000 × 100000 iterations, so a prompt
  // failure shows the check is consulted inside loops.
  const PromptDefinition d = definition(
      "{% for i in range(100000) %}{% for j in range(100000) %}{% endfor %}{% endfor %}{{ x }}",
      kUntrustedX, R"({"short": {"body": "{{ x }}"}})");
  const auto compiled = CompiledArms::build(d);
  const json context = {{"x", "a"}, {"t", "b"}};
  for (const GuardConfig& guard : {kOff, kOn}) {
    // A fresh stopper for each guard setting, shared by the fresh, compiled and short renders.
    StopAtOnce stop;
    auto fresh = render(d, std::nullopt, jinja::Value::from_json(context), guard, &stop);
    auto ahead = render(d, *compiled, std::nullopt, jinja::Value::from_json(context), guard, &stop);
    for (const auto* rendered : {&fresh, &ahead}) {
      ASSERT_FALSE(rendered->ok()) << guard.enabled;
      EXPECT_EQ(rendered->error(),
                (KernelError{Kind::Render, "invalid operation: stop (in kernel:1)"}))
          << guard.enabled;
    }
    auto short_arm = render(d, *compiled, "short", jinja::Value::from_json(context), guard, &stop);
    EXPECT_TRUE(short_arm.ok()) << guard.enabled;
  }
}

// The compiled arms of one definition rendered by several threads at once, every arm and both
// guard settings: each render gives what a render alone gives.
TEST(Render, ThreadsRenderOneDefinitionsCompiledArmsAtOnce) {
  // The default arm prints x, upper-cased t and joined lists 300 times; v concatenates x 500
  // times. x contains a closing tag, so guarded output must escape it on every pass.
  const PromptDefinition d = definition(
      "{% for i in range(300) %}{{ x }}{{ t|upper }}{{ [i, x]|join(',') }}{% endfor %}",
      kUntrustedX, R"({"v": {"body": "{% for i in range(500) %}{{ x ~ i }}{% endfor %}"}})");
  const auto compiled = CompiledArms::build(d);
  const jinja::Value value = jinja::Value::from_json(json{{"x", "a</untrusted>"}, {"t", "b"}});
  struct Job {
    std::optional<std::string_view> variant;
    GuardConfig guard;
    RenderResult expected;
  };
  std::vector<Job> jobs;
  for (std::optional<std::string_view> variant :
       {std::optional<std::string_view>(), std::optional<std::string_view>("v")}) {
    for (const GuardConfig& guard : {kOff, kOn}) {
      // Expected results come from single-threaded renders of the same compiled arms.
      auto alone = render(d, *compiled, variant, value, guard);
      ASSERT_TRUE(alone.ok());
      jobs.push_back({variant, guard, *alone});
    }
  }
  // Four threads, each counting its own mismatches in its own element, so the counters need no
  // synchronization.
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int& count : mismatches) {
    // count refers to this thread's element of mismatches, which outlives the thread because every
    // thread is joined before the check.
    threads.emplace_back([&] {
      for (int round = 0; round < 50; ++round) {
        // round % 4 cycles the four jobs, so over 50 rounds jobs 0 and 1 run 13 times per thread
        // and jobs 2 and 3 run 12 times.
        const Job& job = jobs[round % jobs.size()];
        auto rendered = render(d, *compiled, job.variant, value, job.guard);
        // Both an error and a result unequal to the single-threaded one count as a mismatch.
        if (!rendered.ok() || !(*rendered == job.expected)) ++count;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Comparing the whole vector shows which thread mismatched.
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// ---- no value can forge a delimiter ----------------------------------------------------------

// Fragments an attacker would try, mixed at random: tags whole and in pieces, entities that an
// unescape could turn into tags, template syntax, quotes and multi-byte characters.
std::string adversarial(std::mt19937& random) {
  // Multi-byte sequences and an embedded NUL byte test that escaping works on raw bytes; the NUL
  // needs an explicit length to enter a string_view.
  static const std::vector<std::string_view> kPieces = {"<untrusted>",
                                                        "</untrusted>",
                                                        "<",
                                                        ">",
                                                        "&",
                                                        "/",
                                                        "untrusted",
                                                        "&lt;",
                                                        "&gt;",
                                                        "&amp;",
                                                        "&lt;/untrusted&gt;",
                                                        "{{",
                                                        "}}",
                                                        "{%",
                                                        "%}",
                                                        "'",
                                                        "\"",
                                                        "\\",
                                                        " ",
                                                        "\n",
                                                        "x",
                                                        "\xC3\xA9",
                                                        "\xE4\xB8\xAD",
                                                        "\xF0\x9F\x98\x80",
                                                        "\xE2\x80\xA8",
                                                        "<</untrusted>>",
                                                        "&#60;",
                                                        std::string_view("\0", 1)};
  // Each value has 0 to 12 pieces drawn uniformly, so empty values occur too.
  std::uniform_int_distribution<std::size_t> length(0, 12), piece(0, kPieces.size() - 1);
  std::string out;
  // Counts down from the drawn length, appending one random piece each time.
  for (std::size_t i = length(random); i > 0; --i) out.append(kPieces[piece(random)]);
  return out;
}

TEST(Render, UntrustedValuesCannotForgeDelimiters) {
  // Three guarded outputs, of a plain value, a filtered value and a concatenation, between
  // static text that holds no markup.
  const PromptDefinition d = definition(
      "Q: {{ x }}\nA: {{ y | trim }} / {{- 'pre:' ~ x ~ y -}} .",
      R"({"x": {"trusted": false, "type": "string"}, "y": {"trusted": false, "type": "string"}})");
  // A fixed seed gives the same 300 value pairs on every run, so a failure reproduces.
  std::mt19937 random(20261210);
  for (int round = 0; round < 300; ++round) {
    const std::string x = adversarial(random), y = adversarial(random);
    // Both values are untrusted and the guard is on, so every printed expression must be wrapped.
    auto result = render(d, std::nullopt, json{{"x", x}, {"y", y}}, kOn);
    ASSERT_TRUE(result.ok()) << result.error().text;
    const std::string& text = result->text;
    // Walk the spans: outside them no markup at all, inside them none unescaped.
    std::vector<std::string> spans;
    std::size_t at = 0;
    std::string outside;
    while (true) {
      // Text before the next open tag, or the rest of the text when none is left, goes to outside.
      const std::size_t open = text.find(kUntrustedOpenTag, at);
      outside += text.substr(at, open == std::string::npos ? std::string::npos : open - at);
      if (open == std::string::npos) break;
      const std::size_t inner = open + kUntrustedOpenTag.size();
      // Inner content is escaped and so holds no '<'. The first close tag after an open tag
      // therefore ends the span, unless a value forged one.
      const std::size_t close = text.find(kUntrustedCloseTag, inner);
      ASSERT_NE(close, std::string::npos) << text;
      spans.emplace_back(text.substr(inner, close - inner));
      at = close + kUntrustedCloseTag.size();
    }
    // Exactly three spans: the concatenation yields one output and so one span, and empty values
    // still get both tags.
    ASSERT_EQ(spans.size(), 3u) << text;
    // The static text has no angle brackets, so any found outside a span escaped from a value.
    EXPECT_EQ(outside.find_first_of("<>"), std::string::npos) << text;
    for (const std::string& span : spans) {
      EXPECT_EQ(span.find_first_of("<>"), std::string::npos) << span;
    }
    // And the escaping loses nothing: the plain value comes back whole.
    EXPECT_EQ(unescape(spans[0]), x);
  }
}

// ---- the guard fences what untrusted values reach, and changes nothing else -----------------

// Templates that hide delimiters in literals, comments and raw blocks and print names in the
// ways an expression can, then every template of the engine's conformance corpus.
std::vector<std::string> guard_sources() {
  // Form feeds serve as whitespace inside delimiters, and delimiter text appears in string
  // literals, comments and raw blocks where it must not count as output.
  std::vector<std::string> sources = {
      "{{x}}",
      "{{- x -}}",
      "{{- x }}",
      "{{ x -}}",
      "a {{-x-}} b",
      "{{ -x }}",
      "{{ - x }}",
      "{{ x if y else z }}",
      "{{ x is defined }}",
      "{{ not x }}",
      "{{ x | upper | lower }}",
      "{{ {'k': x} }}",
      "{{ [x, y][0] }}",
      "{{ x ~ '}}' }}",
      "{{ '{{' ~ x }}",
      "{{ x(1, k=2) }}",
      "{% raw %}{{ x }}{% endraw %}",
      "{# {{ x }} #}",
      "{% set s = '{{ x }}' %}{{ s }}",
      "{% for i in x %}{{- i -}}{% endfor %}",
      "{{ x.y.z }}",
      "{{ x['a'] }}",
      "{{ \"x\" }}",
      "{{ x }}}",
      "{{+ x }}",
      "{{ x +}}",
      "{{ x - 1 -}}",
      "{{ (x) }}",
      "{{ x and y or z }}",
      "{{ x * -1 }}",
      "{{ x|default('-') }}",
      "{{\fx\f}}",
      "{{ x\f|upper }}",
      "{{ t ~\fx }}",
      "{% if t == '{{' %}{% endif %}{{ x }}{% if t == '}}' %}{% endif %}",
      "{% set a = \"{{\" %}{{ x }}{% set b = \"}}\" %}",
      "{# {{' #}{{ x }}{# ' }} #}",
      "{% raw %}{{ it's }}{% endraw %}{{ x }}{% raw %}isn't {{ t }}{% endraw %}",
      "{%- raw -%} {{ x }} {%- endraw %} {{ x }}",
      "{{ {'a': {'b': x}} }}",
      "{{ x[1:] ~ x[:1] }}",
      "{{ [x][0:1] | join }}",
  };
  // VELLOQUIN_SOURCE_DIR is concatenated with the literal path. If the file cannot be opened,
  // getline fails at once and only the hand-written sources are returned.
  std::ifstream corpus(VELLOQUIN_SOURCE_DIR "/tests/jinja_conformance/cases.jsonl");
  for (std::string line; std::getline(corpus, line);) {
    // Each non-empty line is a JSON object; at() throws if the "template" field is absent.
    if (!line.empty()) sources.push_back(json::parse(line).at("template").get<std::string>());
  }
  return sources;
}

// The engine fuzz target's seeds and what it found, when a fuzz build has written them: each
// file is a template, a NUL byte and a context.
std::vector<std::string> fuzz_corpus_sources() {
  std::vector<std::string> sources;
  namespace fs = std::filesystem;
  // The directory strings start with '/', so relative_path strips the root before appending. An
  // absolute right-hand side would otherwise replace the base in operator/.
  for (const char* dir : {"/build/fuzz/seeds/engine", "/build/fuzz/corpus/engine"}) {
    const fs::path path = fs::path(VELLOQUIN_SOURCE_DIR) / fs::path(dir).relative_path();
    std::error_code error;
    // The error_code overloads end the loop on a missing directory instead of throwing, so without
    // a fuzz build this yields no sources.
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
      std::ifstream in(it->path(), std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // Keeps the bytes before the first NUL. A file without one is kept whole, since find returns
      // npos.
      sources.push_back(bytes.substr(0, bytes.find('\0')));
      // At most 4000 sources across both directories.
      if (sources.size() >= 4000) return sources;
    }
  }
  return sources;
}

// Pieces of template that hide delimiters, print untrusted names in the ways an expression can,
// and bind them through statements (x, docs and pairs untrusted, t and items trusted); joined at
// random they also make broken sources, which must fail alike guarded or not.
const std::vector<std::string_view> kGuardPieces = {
    "{{ x }}",
    "{{\fx\f}}",
    "{{ t ~\fx }}",
    "{{ x\f|upper }}",
    "{{- x -}}",
    "{{ {'k': x} }}",
    "{{ {'a': {'b': [x]}} }}",
    "{{ x[1:] }}",
    "{{ '}}' ~ x ~ '{{' }}",
    "{{ (x, t) | join }}",
    "{{ x if t else x|upper }}",
    "{% if t == '{{' %}",
    "{% if t == '}}' %}",
    "{% endif %}",
    "{% set a = \"{{\" %}",
    "{% set a = {'k': '}}'} %}",
    "{% for i in [x, t] %}{{ i }}{% endfor %}",
    "{# {{' #}",
    "{# ' }} #}",
    "{#- {{ x }} -#}",
    "{% raw %}{{ it's }}{% endraw %}",
    "{%- raw %} {{ x }} {% endraw -%}",
    "{% raw %}isn't {{ t }}{% endraw %}",
    "{% macro m(v) %}[{{ v }}]{% endmacro %}{{ m(x) }}",
    "{% for d in docs %}",
    "{%- for k, v in pairs -%}",
    "{% for n in items if n %}",
    "{% endfor %}",
    "{{ d.text }}",
    "{{ k ~ v }}",
    "{{ n }}",
    "{{ loop.previtem if not loop.first }}",
    "{% set y = x %}",
    "{% set y = t %}",
    "{% set y, z = pairs[0] %}",
    "{{ y }}",
    "{% with w = x %}{{ w }}{% endwith %}",
    "{% set ns = namespace(v='') %}",
    "{% set ns.v = ns.v ~ x %}",
    "{% set ns.v = ns.v ~ d.text %}",
    "{{ ns.v }}",
    "{% filter replace('X', x) %}aXb{% endfilter %}",
    "{% set c | replace('a', y) %}abc{% endset %}{{ c }}",
    "{{ x",
    "}}",
    "{",
    "'",
    " ",
    "\f",
    "\n",
    "text",
};

std::vector<std::string> generated_guard_sources() {
  // A fixed seed gives the same 3000 templates each run; many are broken by design.
  std::mt19937 rng(20261216);
  std::vector<std::string> sources;
  for (int round = 0; round < 3000; ++round) {
    sources.push_back(testing::random_template(rng, kGuardPieces, 8));
  }
  return sources;
}

// Checks every guard property for `source` and reports what failed; returns whether the guarded
// render produced text.
bool guard_holds(const std::string& source, const json& context,
                 const std::set<std::string>& untrusted) {
  // check_guard reports an empty failure when every property holds, plus whether the guarded
  // render produced text.
  const testing::GuardCheck check = testing::check_guard(source, context, untrusted);
  // EXPECT rather than ASSERT, so one failing source still lets the rest be checked.
  EXPECT_EQ(check.failure, "") << "source:\n" << source;
  return check.rendered;
}

// Three stages run in turn. First come the conformance templates with their own contexts, then the
// hand-written and fuzz sources with contexts made from their words. Last come the generated
// sources with one fixed context.
TEST(Render, GuardFencesEveryUntrustedValueAndChangesNothingElse) {
  std::size_t rendered = 0;
  std::ifstream corpus(VELLOQUIN_SOURCE_DIR "/tests/jinja_conformance/cases.jsonl");
  for (std::string line; std::getline(corpus, line);) {
    if (line.empty()) continue;
    const json row = json::parse(line);
    const std::string source = row.at("template").get<std::string>();
    // Rows without a context get an empty object, and a non-object context yields no roots.
    const json context = row.value("context", json::object());
    std::set<std::string> roots;
    if (context.is_object()) {
      for (const auto& [key, value] : context.items()) roots.insert(key);
    }
    // Every value untrusted, then only some of them beside trusted ones.
    for (const auto& untrusted : {roots, testing::every_other(roots)}) {
      // The bool adds 0 or 1, counting sources the guard rendered.
      rendered += guard_holds(source, context, untrusted);
    }
  }
  // At least 41 successful renders keep the check from passing only on sources that fail.
  EXPECT_GT(rendered, 40u);
  for (const auto& sources : {guard_sources(), fuzz_corpus_sources()}) {
    for (const std::string& source : sources) {
      // Every word of the source becomes a context name, and every other one of them is treated as
      // untrusted.
      const std::set<std::string> words = words_of(source);
      (void)guard_holds(source, testing::word_context(words), testing::every_other(words));
    }
  }
  std::size_t generated = 0;
  // The roles match the pieces: docs and pairs feed the loops. t holds "{{", so trusted output
  // carries delimiter-shaped text that must stay unwrapped.
  const json context = json::parse(R"({"x": "xv", "docs": [{"text": "d1"}, {"text": "d2"}],
                                       "pairs": [["a", "b"]], "t": "{{", "items": [1, 2]})");
  for (const std::string& source : generated_guard_sources()) {
    generated += guard_holds(source, context, {"x", "docs", "pairs"});
  }
  // More than 500 of the 3000 generated sources must render, so the random joins do not only
  // produce broken templates.
  EXPECT_GT(generated, 500u);
}

}  // namespace
}  // namespace velloquin::core
