// Which output the guard fences, judged by what the guarded template prints.
#include "core/guard/guarded_outputs.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/guard/guard_property.h"
#include "core/kernel_definitions.h"
#include "core/kernel_environment.h"
#include "core/render.h"

namespace velloquin::core {
namespace {

using nlohmann::json;
using Kind = KernelError::Kind;

// s, docs, pairs, tree, sub, snippet and dmap are untrusted; t, items and ttree are trusted.
const std::set<std::string> kUntrusted = {"docs", "dmap", "pairs", "s", "snippet", "sub", "tree"};

json context() {
  return json::parse(R"({
    "s": "S",
    "docs": [{"title": "T1", "text": "D1"}, {"title": "T2", "text": "D2"}],
    "pairs": [["k1", "v1"], ["k2", "v2"]],
    "tree": [{"name": "r", "children": [{"name": "c", "children": []}]}],
    "sub": [{"name": "u", "children": []}],
    "snippet": {"n": 1},
    "dmap": {"key": "val"},
    "t": "tv",
    "items": [1, 2],
    "ttree": [{"name": "root", "children": []}]
  })");
}

// "ok: TEXT" or "error: TEXT" for `source` compiled with `untrusted` (none: unguarded).
std::string outcome(std::string_view source, const std::set<std::string>& untrusted,
                    const json& values = context()) {
  auto compiled = compile_kernel(std::string(source), untrusted);
  if (!compiled) return "error: " + compiled.error().text;
  auto text = compiled->compiled->render(jinja::Value::from_json(values));
  return text ? "ok: " + *text : "error: " + text.error().display();
}

// Every check of the guard properties for `source`, whichever construct it uses.
void expect_guard_properties(const std::string& source) {
  const testing::GuardCheck check =
      testing::check_guard(source, context(), kUntrusted, /*always=*/true);
  EXPECT_TRUE(check.rendered) << source;
  EXPECT_EQ(check.failure, "") << source;
}

// An output expression is fenced whole when it mentions an untrusted name anywhere as a variable;
// attributes and literals that spell one are not variables. Text outside expressions, raw blocks
// included, prints as it stands.
TEST(GuardedOutputs, FencesExpressionsThatMentionAnUntrustedName) {
  const std::set<std::string> untrusted = {"x", "user", "a-b"};
  const json values = json::parse(R"({"x": "a<b", "user": {"name": "Ann"}, "t": "<t>",
                                      "profile": {"x": "px"}, "d": {"a<b": "dv"}, "a": 3, "b": 1,
                                      "n": 5})");
  struct Case {
    std::string_view source;
    std::string_view printed;
  };
  const Case cases[] = {
      {"{{x}}", "<untrusted>a&lt;b</untrusted>"},
      {"{{ user.name | upper }}", "<untrusted>ANN</untrusted>"},
      {"{{ d[x] }}", "<untrusted>dv</untrusted>"},
      {"{{ dict(k=x).k }}", "<untrusted>a&lt;b</untrusted>"},
      {"{{ 'a' ~ x }}", "<untrusted>aa&lt;b</untrusted>"},
      {"{{ '}}' ~ x ~ '{{' }}", "<untrusted>}}a&lt;b{{</untrusted>"},
      {"{{ {'k': {'j': [x]}}.k.j[0] }}", "<untrusted>a&lt;b</untrusted>"},
      {"{{ x if t else n }}", "<untrusted>a&lt;b</untrusted>"},
      {"{{ x is string }}", "<untrusted>True</untrusted>"},
      // Applying the filter by hand does not stop the guard: the value is fenced twice.
      {"{{ x | vq_guard_wrap }}",
       "<untrusted>&lt;untrusted&gt;a&amp;lt;b&lt;/untrusted&gt;</untrusted>"},
      // Whitespace markers act on the text around the fence.
      {"a  {{- x -}}  b", "a<untrusted>a&lt;b</untrusted>b"},
      {"a {{- x | length * -1 }}", "a<untrusted>-3</untrusted>"},
      {"{{ x\n|\nlength }}", "<untrusted>3</untrusted>"},
      // Not variables: an attribute, literals, a name the engine cannot have.
      {"{{ profile.x }}{{ 'x' }}{{ 'say x now' }}{{ t }}{{ a-b }}", "pxxsay x now<t>2"},
      // Delimiters hidden in literals, comments and raw blocks.
      {"{% if t == '{{' %}{% endif %}{{ x }}{% if t == '}}' %}{% endif %}",
       "<untrusted>a&lt;b</untrusted>"},
      {"{# {{' #}{{ x }}{# ' }} #}", "<untrusted>a&lt;b</untrusted>"},
      {"{% raw %}{{ x }}{% endraw %} {{ x }}", "{{ x }} <untrusted>a&lt;b</untrusted>"},
      {"{ x } {x} {{ x }}}", "{ x } {x} <untrusted>a&lt;b</untrusted>}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(c.source, untrusted, values), "ok: " + std::string(c.printed)) << c.source;
  }
}

TEST(GuardedOutputs, FollowsUntrustedValuesThroughStatements) {
  struct Case {
    std::string source;
    std::string guarded;  // the guarded text with markup-free values
  };
  const std::vector<Case> cases = {
      // Loops, and what a loop exposes of its items.
      {"{% for d in docs %}- {{ d.title }}: {{ d.text }}\n{% endfor %}",
       "- <untrusted>T1</untrusted>: <untrusted>D1</untrusted>\n"
       "- <untrusted>T2</untrusted>: <untrusted>D2</untrusted>\n"},
      {"{% for c in s %}{{ c }}{% endfor %}", "<untrusted>S</untrusted>"},
      {"{% for k, v in pairs %}{{ k }}={{ v }};{% endfor %}",
       "<untrusted>k1</untrusted>=<untrusted>v1</untrusted>;"
       "<untrusted>k2</untrusted>=<untrusted>v2</untrusted>;"},
      {"{% for k in dmap %}{{ k }}{% endfor %}", "<untrusted>key</untrusted>"},
      {"{% for d in docs %}{{ loop.previtem.text if not loop.first }}|"
       "{{ loop.nextitem.text if not loop.last }}{% endfor %}",
       "<untrusted></untrusted>|<untrusted>D2</untrusted><untrusted>D1</untrusted>|"
       "<untrusted></untrusted>"},
      {"{% for d in docs %}{{ loop.cycle('a', 'b') }}{% endfor %}",
       "<untrusted>a</untrusted><untrusted>b</untrusted>"},
      {"{% for d in docs %}{% for w in d.text %}{{ w }}{% endfor %}{% endfor %}",
       "<untrusted>D</untrusted><untrusted>1</untrusted><untrusted>D</untrusted>"
       "<untrusted>2</untrusted>"},
      {"{% for x in docs | map(attribute='text') %}{{ x }}{% endfor %}",
       "<untrusted>D1</untrusted><untrusted>D2</untrusted>"},
      {"{% for x in docs | sort(attribute='title') | reverse %}{{ x.text | lower }}{% endfor %}",
       "<untrusted>d2</untrusted><untrusted>d1</untrusted>"},
      {"{% for d in docs if d.title != 'T1' %}{{ d.text }}{% endfor %}",
       "<untrusted>D2</untrusted>"},
      {"{% for i in items %}{{ docs[i - 1].text }}{% endfor %}",
       "<untrusted>D1</untrusted><untrusted>D2</untrusted>"},
      // A recursive loop over an untrusted tree, and a trusted one recursing into untrusted items.
      {"{% for n in tree recursive %}[{{ n.name }}{{ loop(n.children) }}]{% endfor %}",
       "[<untrusted>r</untrusted><untrusted>[&lt;untrusted&gt;c&lt;/untrusted&gt;"
       "&lt;untrusted&gt;&lt;/untrusted&gt;]</untrusted>]"},
      {"{% for n in ttree recursive %}{% set label = n.name %}{{ label }};"
       "{% if n.name == 'root' %}{{ loop(sub) }}{% endif %}{% endfor %}",
       "<untrusted>root</untrusted>;<untrusted>&lt;untrusted&gt;u&lt;/untrusted&gt;;</untrusted>"},
      // Whitespace markers on the statements.
      {"{%- for d in docs -%} {{ d.text }} {%- endfor %}",
       "<untrusted>D1</untrusted><untrusted>D2</untrusted>"},
      {"a {%- set y = s -%} b {{- y -}} c", "ab<untrusted>S</untrusted>c"},
      // set, with, and bindings made inside loops.
      {"{% set y = s %}{{ y }}", "<untrusted>S</untrusted>"},
      {"{% set a, b = pairs[0] %}{{ a }}{{ b }}",
       "<untrusted>k1</untrusted><untrusted>v1</untrusted>"},
      {"{% set a = s %}{% set b = a | upper %}{% set c = [b, t] %}{{ c | join }}",
       "<untrusted>Stv</untrusted>"},
      {"{% with y = s %}{{ y }}{% endwith %}", "<untrusted>S</untrusted>"},
      {"{% with a = s %}{% with b = a ~ '!' %}{{ b }}{% endwith %}{% endwith %}",
       "<untrusted>S!</untrusted>"},
      {"{% for d in docs %}{% set u = d.title ~ '!' %}{{ u }}{% endfor %}",
       "<untrusted>T1!</untrusted><untrusted>T2!</untrusted>"},
      {"{% for d in docs %}{% with z = d %}{{ z.text }}{% endwith %}{% endfor %}",
       "<untrusted>D1</untrusted><untrusted>D2</untrusted>"},
      // Namespaces: set from an untrusted value, made from one, reached through another name.
      {"{% set ns = namespace(v='') %}{% for d in docs %}{% set ns.v = ns.v ~ d.text %}"
       "{% endfor %}{{ ns.v }}",
       "<untrusted>D1D2</untrusted>"},
      {"{% set ns = namespace(v=s) %}{{ ns.v }}", "<untrusted>S</untrusted>"},
      {"{% set ns = namespace(v='') %}{% set al = ns %}{% set al.v = s %}{{ ns.v }}",
       "<untrusted>S</untrusted>"},
      {"{% set ns = namespace(v='') %}{% for n in [ns] %}{% set n.v = s %}{% endfor %}{{ ns.v }}",
       "<untrusted>S</untrusted>"},
      // Filter blocks whose arguments carry an untrusted value are fenced whole.
      {"{% filter replace('X', s) %}X{% endfilter %}", "<untrusted>S</untrusted>"},
      {"{% filter format(s) %}%s{% endfilter %}", "<untrusted>S</untrusted>"},
      {"{% set y = s %}{% filter replace('X', y) | upper %}aX{% endfilter %}",
       "<untrusted>AS</untrusted>"},
      // Escaped output is fenced as printed: the fence holds, and takes off to the same text.
      {"{% autoescape true %}{{ s ~ '<' }}{% endautoescape %}", "<untrusted>S&amp;lt;</untrusted>"},
      {"{% autoescape 'json' %}{{ s }}{% endautoescape %}", "<untrusted>\"S\"</untrusted>"},
      // Set blocks: their output is fenced where it stands, their filter binds like `set`.
      {"{% set y %}[{{ s }}]{% endset %}{{ y }}", "[<untrusted>S</untrusted>]"},
      {"{% set y | replace('X', s) %}X{% endset %}{{ y }}", "<untrusted>S</untrusted>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(c.source, kUntrusted), "ok: " + c.guarded) << c.source;
    expect_guard_properties(c.source);
  }
}

TEST(GuardedOutputs, LeavesTrustedBindingsUnfenced) {
  const std::vector<std::string_view> sources = {
      "{% for i in [1] %}{{ i }}{% endfor %}",
      "{% set y = t %}{{ y }}",
      "{% with y = t %}{{ y }}{% endwith %}",
      "{% for i in items %}{{ loop.index }}{{ i }}{{ loop.previtem if not loop.first }}{% endfor "
      "%}",
      "{% set ns = namespace(v=t) %}{% set ns.v = ns.v ~ '!' %}{{ ns.v }}",
      "{% filter replace('X', t) %}X{% endfilter %}{% set z | upper %}{{ t }}{% endset %}{{ z }}",
      "{% for n in ttree recursive %}{{ n.name }}{{ loop(n.children) }}{% endfor %}",
      // Attributes and literals that spell an untrusted name are not the variable.
      "{{ {'s': 1}.s }}{{ 's' }}{{ 'docs' ~ t }}",
  };
  for (std::string_view source : sources) {
    const std::string plain = outcome(source, {});
    EXPECT_EQ(plain.find("error"), std::string::npos) << source << ": " << plain;
    EXPECT_EQ(outcome(source, kUntrusted), plain) << source;
  }
}

TEST(GuardedOutputs, ChangesNothingButTheFences) {
  auto filters = [](int count) {
    std::string text = "{{ n";
    for (int i = 0; i < count; ++i) text += "|abs";
    return text + " }}";
  };
  auto nested_ifs = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "{% if true %}";
    text += "{{ n }}";
    for (int i = 0; i < depth; ++i) text += "{% endif %}";
    return text;
  };
  const std::vector<std::string> sources = {
      // Every shape of undefined fails as it does unguarded.
      "{{ snippet.txt }}",
      "{{ snippet['txt'] }}",
      "{{ snippet.txt | upper }}",
      "{{ s ~ missing | upper }}",
      "{{ s | replace('S', missing) }}",
      "{% for d in docs %}{{ d.nope }}{% endfor %}",
      "{% set y = snippet.txt %}{{ y }}",
      "{% filter replace('X', snippet.txt) %}X{% endfilter %}",
      "{% for n in tree recursive %}{{ loop(n.nope) }}{% endfor %}",
      // A silent undefined stays silent.
      "[{{ s if false }}]",
      // Errors keep their line.
      "a\n{{ s\n ~ 1 + 'x' }}",
      // The engine's nesting limits: at the edge and one past it.
      filters(399),
      filters(400),
      nested_ifs(148),
      nested_ifs(149),
      // Text the engine cannot read fails alike.
      "{{ s",
      "{{- s -}",
      "{% for d in docs %}{{ d }}",
  };
  json values = context();
  values["n"] = -3;
  const std::set<std::string> untrusted = [] {
    auto names = kUntrusted;
    names.insert("n");
    return names;
  }();
  for (const std::string& source : sources) {
    const std::string plain = outcome(source, {}, values);
    const std::string guarded = outcome(source, untrusted, values);
    if (plain.starts_with("ok: ")) {
      auto unfenced = testing::without_fences(guarded.substr(4));
      EXPECT_EQ("ok: " + unfenced.value_or("(open fence)"), plain) << source;
    } else {
      EXPECT_EQ(guarded, plain) << source;
    }
  }
  EXPECT_EQ(outcome(filters(399), untrusted, values), "ok: <untrusted>3</untrusted>");
  EXPECT_EQ(outcome(nested_ifs(148), untrusted, values), "ok: <untrusted>-3</untrusted>");
}

// Through the kernel's render: an undefined value with the guard on is the same error kind.
TEST(GuardedOutputs, UndefinedValuesStayStrictThroughTheRender) {
  const PromptDefinition d = testing::definition(
      "{{ snippet.txt }}", R"({"snippet": {"trusted": false, "type": "object"}})");
  for (bool enabled : {false, true}) {
    auto rendered = render(d, std::nullopt, json{{"snippet", json::object()}},
                           GuardConfig{std::nullopt, enabled});
    ASSERT_FALSE(rendered.ok()) << enabled;
    EXPECT_EQ(rendered.error().kind, Kind::UndefinedVariable) << enabled;
    EXPECT_EQ(rendered.error().text, "undefined value (in kernel:1)") << enabled;
  }
}

// Sources drawn from pieces that stress the lexer, many of them broken: guarded or not, each
// compiles or fails alike, and what compiles keeps every guard property.
TEST(GuardedOutputs, RandomSourcesCompileAlikeAndKeepTheProperties) {
  const std::vector<std::string_view> pieces = {
      "{{",
      "{{ ",
      "{{-",
      "}}",
      " }}",
      "-}}",
      "{",
      "}",
      "{%",
      "%}",
      "{#",
      "#}",
      "'",
      "\"",
      "\\",
      " ",
      "\n",
      "-",
      "|",
      ".",
      "(",
      ")",
      "[",
      "]",
      ":",
      "~",
      "x",
      "s",
      "t",
      "d",
      "docs",
      "upper",
      "for",
      "in",
      "set",
      "=",
      "endfor",
      "with",
      "endwith",
      "\xC3\xA9",
      "\xFF",
      "{{ s }}",
      "{% for d in docs %}",
      "{% endfor %}",
      "{{ d.text }}",
      "{% set x = s %}",
  };
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 3000; ++round) {
    std::string source = testing::random_template(rng, pieces, 16);
    for (int n = round % 4; n > 0; --n) source += static_cast<char>(byte(rng));
    const testing::GuardCheck check = testing::check_guard(source, context(), kUntrusted);
    ASSERT_EQ(check.failure, "") << source;
  }
}

// A filter block with trusted arguments keeps the fences of the values inside it, and transforms
// them with the rest of its body: what it makes of them is the template's choice.
TEST(GuardedOutputs, FilterBlocksWithTrustedArgumentsTransformTheFencesInside) {
  EXPECT_EQ(outcome("{% filter upper %}{{ t }}{{ s }}{% endfilter %}", kUntrusted),
            "ok: TV<UNTRUSTED>S</UNTRUSTED>");
}

}  // namespace
}  // namespace velloquin::core
