// Untrusted values from the input, rendered with the guard on. A first byte below the number of
// fixed templates picks one that prints the values in the ways a prompt author would; the rest
// is the value, as JSON when it parses and as a string otherwise. The fixed templates' own text
// holds no "<" or ">", so every "<" in the output must open or close a span the guard filter
// made, the spans never nest, and nothing between the tags is markup.
//
// Any other first byte makes the rest a template of the fuzzer's own, a NUL byte and the value.
// Every second word of that template, in byte order, is a declared untrusted variable, the rest
// trusted; every word names the value (or a plain string). The guarded form must compile exactly
// when the template does, no untrusted string may show outside a fence whichever statement
// carried it there, and with values that hold no markup the guarded text with its fences removed
// must be the unguarded text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "../cpp/core/guard/guard_property.h"
#include "core/guard/guard.h"
#include "core/render.h"
#include "fuzz_support.h"

namespace {

using velloquin::fuzz::fail;
namespace core = velloquin::core;

// Each prints x or y (both untrusted) somewhere, directly or through a statement; t is trusted.
constexpr std::array kTemplates = {
    std::string_view("{{ x }}"),
    std::string_view("A{{x}}B{{ y }}C{{ t }}"),
    std::string_view("{{ x | string | upper }}"),
    std::string_view("{{ x ~ y }}"),
    std::string_view("{{ x | tojson }}"),
    std::string_view("{{ x | pprint }}"),
    std::string_view("{{ y[0] }}{{ y[1] }}"),
    std::string_view("{{ x | replace('&', '<') | replace('a', '>') }}"),
    std::string_view("{{ y | join('</untrusted>') }}"),
    std::string_view("{{ '}}' ~ x ~ '{{' }}"),
    std::string_view("{% for k in [1, 2] %}[{{ x }}]{% endfor %}"),
    std::string_view("{{ x | default('d') }} {{ x | first }}"),
    std::string_view("{{ x | reverse | join }}"),
    std::string_view("{{ x | e }}{{ x | safe }}"),
    std::string_view("{{ x | vq_guard_wrap }}"),
    std::string_view("{{- x -}} {{- y }} {{ x -}}"),
    std::string_view("{{ x | list | map('string') | join('<') }}"),
    std::string_view("{{ y | map('tojson') | join }}"),
    std::string_view("{{ x | indent(2, true) }}{{ x | title }}"),
    std::string_view("{{ x[1:] ~ x[:1] if x is string else x | string }}"),
    std::string_view("{{ x | items | list if x is mapping else x }}"),
    std::string_view("{{ x | dictsort | string if x is mapping else x }}"),
    std::string_view("{{ 'say x' ~ y | string }}"),
    std::string_view("{{ [x, y, t] }}"),
    std::string_view("{{ dict(k=x) }}{{ t }}"),
    std::string_view("{{ x\n|\nstring }}"),
    std::string_view("{{ {'k': x} }}{{ {'a': {'b': y}} }}"),
    std::string_view("{{\fx\f}}{{ t ~\fy }}{{ x\f|upper }}"),
    std::string_view("{% if t == '{{' %}{% endif %}{{ x }}{% if t == '}}' %}{% endif %}"),
    std::string_view("{# {{' #}{{ x }}{# ' }} #}{% set a = \"{{\" %}{{ y }}{% set b = \"}}\" %}"),
    std::string_view("{% raw %}{{ it's }}{% endraw %}{{ x }}{% raw %}isn't {{ t }}{% endraw %}"),
    std::string_view("{% for v in y %}[{{ v }}|{{ loop.previtem if not loop.first }}]{% endfor %}"),
    std::string_view(
        "{% for c in x %}{{ c }}{% endfor %}{% for a, b in [y] %}{{ b ~ a }}{% endfor %}"),
    std::string_view("{% set z = x %}{{ z }}{% set p, q = y %}{{ q }}"),
    std::string_view("{% with w = y %}{% with u = w[0] %}{{ u }}{% endwith %}{% endwith %}"),
    std::string_view("{% set ns = namespace(v='') %}{% for v in y %}{% set ns.v = ns.v ~ v %}"
                     "{% endfor %}{{ ns.v }}{% set m = namespace(v=x) %}{{ m.v }}"),
    std::string_view("{% filter replace('X', x) %}X{% endfilter %}{% filter format(x) %}%s"
                     "{% endfilter %}"),
    std::string_view("{% for v in y | map('string') if v %}{% set w = v | upper %}{{ w }}"
                     "{% endfor %}"),
    std::string_view("{% set c | replace('X', x) %}X{% endset %}{{ c }}"),
};

const std::vector<core::PromptDefinition>& definitions() {
  static const std::vector<core::PromptDefinition> built = [] {
    std::vector<core::PromptDefinition> out;
    for (std::string_view body : kTemplates) {
      nlohmann::json doc = {{"body", body}, {"name", "g"}, {"role", "user"}};
      doc["variables"] = {{"x", {{"trusted", false}, {"type", "string"}}},
                          {"y", {{"trusted", false}, {"type", "array"}}},
                          {"t", {{"trusted", true}, {"type", "string"}}}};
      auto read = core::read_definition_from_json_text(doc.dump());
      if (!read) fail("guard template definition does not read", read.error().display());
      out.push_back(std::move(read).value());
    }
    return out;
  }();
  return built;
}

// Every "<" opens or closes a span; spans alternate open, close; no ">" outside the tags.
void expect_only_guard_spans(std::string_view text, std::string_view body) {
  bool open = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view rest = text.substr(i);
    if (rest.starts_with(core::kUntrustedOpenTag)) {
      if (open) fail("untrusted span opened inside another", body);
      open = true;
      i += core::kUntrustedOpenTag.size() - 1;
    } else if (rest.starts_with(core::kUntrustedCloseTag)) {
      if (!open) fail("untrusted span closed without opening", body);
      open = false;
      i += core::kUntrustedCloseTag.size() - 1;
    } else if (text[i] == '<' || text[i] == '>') {
      fail("markup outside the guard's tags", body);
    }
  }
  if (open) fail("untrusted span left open", body);
}

void check_own_template(std::string_view input) {
  namespace testing = core::testing;
  const std::size_t nul = input.find('\0');
  const std::string source(input.substr(0, nul));
  const std::set<std::string> words = testing::words_of(source);
  nlohmann::json context = testing::word_context(words);
  if (nul != std::string_view::npos) {
    const nlohmann::json value = nlohmann::json::parse(input.substr(nul + 1), nullptr, false);
    // A trusted value may print anywhere, so it must not carry the mark itself.
    if (value.is_structured() && value.dump().find(testing::kLeakMark) == std::string::npos) {
      for (auto& item : context) item = value;
    }
  }
  const testing::GuardCheck check =
      testing::check_guard(source, context, testing::every_other(words));
  if (!check.failure.empty()) fail(check.failure, source);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return -1;
  if (data[0] >= kTemplates.size()) {
    check_own_template(velloquin::fuzz::as_text(data + 1, size - 1));
    return 0;
  }
  const auto& defs = definitions();
  const core::PromptDefinition& definition = defs[data[0]];
  const std::string_view rest = velloquin::fuzz::as_text(data + 1, size - 1);

  nlohmann::json value = nlohmann::json::parse(rest, nullptr, false);
  if (value.is_discarded()) value = std::string(rest);
  const nlohmann::json context = {{"x", value},
                                  {"y", nlohmann::json::array({value, std::string(rest)})},
                                  {"t", "trusted text"}};

  core::GuardConfig guard;
  guard.enabled = true;
  auto rendered = core::render(definition, std::nullopt, context, guard);
  if (!rendered) return 0;
  if (!rendered->guard) fail("active guard without an advisory", definition.body);
  expect_only_guard_spans(rendered->text, definition.body);
  return 0;
}
