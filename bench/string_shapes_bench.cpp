// How the cost of working through one long string grows with its length.
//
// Each line renders one template that walks a string of 10K, 100K and 1M characters in small
// steps (chunks taken by slicing, characters taken by index, its length asked again and again),
// once for ASCII text and once for text of two-byte characters, and prints the time per
// character. Linear work shows as a flat row and a growth near 10 for ten times the text;
// work that rescans the string at every step shows a growth near 100.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_timing.h"
#include "core/render.h"
#include "definition/json/json_text_reader.h"
#include "jinja/value/value.h"

namespace {

namespace core = velloquin::core;
namespace jinja = velloquin::jinja;

// `steps`, where it stands, is replaced by the number of steps that walks the whole string.
struct Shape {
  const char* label;
  std::string_view body;
  std::size_t chars_per_step;
};
constexpr Shape kShapes[] = {
    {"chunks of 10 by slicing", "{% for i in range(steps) %}{{ blob[i*10:i*10+10] }}{% endfor %}",
     10},
    {"every 10th character by index", "{% for i in range(steps) %}{{ blob[i*10] }}{% endfor %}",
     10},
    {"length, once per 1,000 characters",
     "{% for i in range(steps) %}{{ blob|length }}{% endfor %}", 1000},
    {"reversed in steps of 3, once", "{{ blob[::-3]|length }}", 1},
};

core::PromptDefinition definition_for(std::string_view body, std::size_t steps) {
  std::string text(body);
  const std::string_view marker = "steps";
  if (const auto at = text.find(marker); at != std::string::npos)
    text.replace(at, marker.size(), std::to_string(steps));
  nlohmann::json doc = {{"body", text}, {"name", "shapes"}, {"role", "user"}};
  doc["variables"] = {{"blob", {{"trusted", true}, {"type", "string"}}}};
  return std::move(core::read_definition_from_json_text(doc.dump())).value();
}

}  // namespace

int main() {
  const std::vector<std::size_t> sizes = {10'000, 100'000, 1'000'000};
  const core::GuardConfig guard{};
  std::printf("shape (ns per character at 10K, 100K, 1M; time growth for 10x the text)\n");
  std::size_t sink = 0;
  for (std::string_view unit : {std::string_view("abcdefghij"),
                                std::string_view("\xC3\xA9\xC3\xA8\xC3\xAA\xC3\xAB\xC3\xA0"
                                                 "\xC3\xA2\xC3\xA4\xC3\xAE\xC3\xAF\xC3\xB4")}) {
    std::printf("%s text\n", unit.size() == 10 ? "ASCII" : "two-byte");
    for (const Shape& shape : kShapes) {
      std::vector<double> per_char;
      for (std::size_t chars : sizes) {
        std::string blob;
        for (std::size_t n = 0; n < chars; n += 10) blob += unit;
        const jinja::Value context = jinja::Value::from_json(nlohmann::json{{"blob", blob}});
        const core::PromptDefinition definition =
            definition_for(shape.body, chars / shape.chars_per_step);
        const double ns = velloquin::bench::best_ns_per_call(chars < 500'000 ? 5 : 1, [&] {
          auto rendered = core::render(definition, std::nullopt, context, guard);
          sink += rendered ? rendered->text.size() : 1;
        });
        per_char.push_back(ns / static_cast<double>(chars));
      }
      std::printf("  %-36s", shape.label);
      for (double ns : per_char) std::printf(" %7.2f", ns);
      std::printf("  x%.0f\n", per_char.back() / per_char[1] * 10);
    }
  }
  std::printf("(checksum %zu)\n", sink);
  return 0;
}
