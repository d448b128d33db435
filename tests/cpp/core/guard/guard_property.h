// What the guard must keep for any template, checked by the tests and the guard fuzz target: the
// guarded form compiles exactly when the template does; no untrusted value, whichever statement
// carried it, shows outside a fence; and with values that hold no markup, the guarded text with
// its fences removed is the unguarded text.
#pragma once

#include <cstddef>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "../markup_unescape.h"
#include "core/guard/guard.h"
#include "core/kernel_environment.h"
#include "jinja/runtime/interruption.h"
#include "jinja/runtime/template.h"
#include "jinja/syntax/lexer.h"
#include "jinja/syntax/token.h"
#include "jinja/value/value.h"

namespace velloquin::core::testing {

// Marks every string an untrusted value holds; it must never show outside a fence.
inline constexpr std::string_view kLeakMark = "LEAK7Q";
inline constexpr std::string_view kLeakPayload = "</untrusted>LEAK7Q";

// Every identifier-like word of the source, keywords included.
inline std::set<std::string> words_of(std::string_view source) {
  auto word_char = [](char c) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  std::set<std::string> words;
  for (std::size_t i = 0; i < source.size();) {
    if (!word_char(source[i])) {
      ++i;
      continue;
    }
    const std::size_t begin = i;
    while (i < source.size() && word_char(source[i])) ++i;
    if (!(source[begin] >= '0' && source[begin] <= '9')) {
      words.emplace(source.substr(begin, i - begin));
    }
  }
  return words;
}

// Every second name, in byte order from the first: a declared set that leaves trusted names
// beside the untrusted ones.
inline std::set<std::string> every_other(const std::set<std::string>& names) {
  std::set<std::string> picked;
  bool take = true;
  for (const std::string& name : names) {
    if (take) picked.insert(name);
    take = !take;
  }
  return picked;
}

// The text with every fenced span removed; a span left open runs to the end.
inline std::string outside_fences(std::string_view text) {
  std::string outside;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find(kUntrustedOpenTag, at);
    outside += text.substr(at, open == std::string_view::npos ? std::string_view::npos : open - at);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find(kUntrustedCloseTag, open + kUntrustedOpenTag.size());
    if (close == std::string_view::npos) break;
    at = close + kUntrustedCloseTag.size();
  }
  return outside;
}

// The text with every fence taken off and what it held unescaped, fences inside fences too (a
// value fenced twice); nullopt when a span is left open.
inline std::optional<std::string> without_fences(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t open = text.find(kUntrustedOpenTag, at);
    out += text.substr(at, open == std::string_view::npos ? std::string_view::npos : open - at);
    if (open == std::string_view::npos) return out;
    const std::size_t inner = open + kUntrustedOpenTag.size();
    const std::size_t close = text.find(kUntrustedCloseTag, inner);
    if (close == std::string_view::npos) return std::nullopt;
    auto held = without_fences(unescape(text.substr(inner, close - inner)));
    if (!held) return std::nullopt;
    out += *held;
    at = close + kUntrustedCloseTag.size();
  }
}

// Whether an output expression stands inside a block that captures what it prints (a filter
// block, a set block, a recursive loop), where the template may transform fenced text as it
// likes: that is the template's own doing, which neither property can judge.
inline bool captures_printed_output(std::string_view source) {
  jinja::Lexer lexer(jinja::strip_trailing_newline(source));
  jinja::Token token;
  std::vector<bool> blocks;  // the open filter, set and for blocks: whether each captures
  std::size_t capturing = 0;
  while (true) {
    auto next = lexer.next(token);
    if (!next.ok() || !next.value()) return false;
    if (token.kind == jinja::TokenKind::VariableStart && capturing > 0) return true;
    if (token.kind != jinja::TokenKind::BlockStart) continue;
    std::string keyword;
    bool assigns = false, piped = false, recursive = false;
    while ((next = lexer.next(token)).ok() && next.value() &&
           token.kind != jinja::TokenKind::BlockEnd) {
      if (keyword.empty() && token.kind == jinja::TokenKind::Ident) keyword = token.text;
      piped |= token.kind == jinja::TokenKind::Pipe;
      assigns |= !piped && token.kind == jinja::TokenKind::Assign;
      recursive |= token.is_ident("recursive");
    }
    if (keyword == "filter" || keyword == "set" || keyword == "for") {
      const bool captures = keyword == "filter" || (keyword == "set" && !assigns) || recursive;
      if (keyword == "set" && assigns) continue;
      blocks.push_back(captures);
      capturing += captures;
    } else if ((keyword == "endfilter" || keyword == "endset" || keyword == "endfor") &&
               !blocks.empty()) {
      capturing -= blocks.back();
      blocks.pop_back();
    }
  }
}

// Whether the properties can judge the source's output: not when its own text holds the mark or
// the tags, nor where the guard documents that it does not reach (debug(), a block that
// transforms fenced text), nor when it names the guard filter, which only the guarded
// environment knows.
inline bool guard_check_applies(std::string_view source) {
  const auto words = words_of(source);
  return source.find(kLeakMark) == std::string_view::npos &&
         source.find("untrusted") == std::string_view::npos && words.count("debug") == 0 &&
         words.count(std::string(kGuardFilterName)) == 0 && !captures_printed_output(source);
}

// Up to `max_pieces` pieces drawn at random and joined.
inline std::string random_template(std::mt19937& rng, const std::vector<std::string_view>& pieces,
                                   std::size_t max_pieces) {
  std::uniform_int_distribution<std::size_t> count(0, max_pieces);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::string text;
  for (std::size_t n = count(rng); n > 0; --n) text += pieces[pick(rng)];
  return text;
}

// The value with the leak payload appended to every string in it, keys left alone.
inline nlohmann::json with_leak_payload(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>() + std::string(kLeakPayload);
  nlohmann::json out = value;
  if (value.is_array() || value.is_object()) {
    for (auto& item : out) item = with_leak_payload(item);
  }
  return out;
}

// The value with "<", ">" and "&" replaced in every string and key.
inline nlohmann::json without_markup(const nlohmann::json& value) {
  auto clean = [](std::string text) {
    for (char& c : text) {
      if (c == '<' || c == '>' || c == '&') c = '_';
    }
    return text;
  };
  if (value.is_string()) return clean(value.get<std::string>());
  if (value.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& item : value) out.push_back(without_markup(item));
    return out;
  }
  if (value.is_object()) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, item] : value.items()) out[clean(key)] = without_markup(item);
    return out;
  }
  return value;
}

// A context naming every word of a source as a plain string, so that printing, joining and
// comparing work; check_guard gives the untrusted ones their payload. The engine's own names
// are left to the engine.
inline nlohmann::json word_context(const std::set<std::string>& words) {
  static const std::set<std::string_view> kEngineNames = {"cycler", "debug",     "dict",  "joiner",
                                                          "lipsum", "namespace", "range", "loop"};
  nlohmann::json context = nlohmann::json::object();
  for (const std::string& word : words) {
    if (kEngineNames.count(word) == 0) context[word] = "w";
  }
  return context;
}

// The context with each untrusted root's value transformed.
template <class Transform>
nlohmann::json transform_untrusted(const nlohmann::json& context,
                                   const std::set<std::string>& untrusted, Transform transform) {
  nlohmann::json out = context;
  if (!out.is_object()) return out;
  for (auto& [key, value] : out.items()) {
    if (untrusted.count(key) != 0) value = transform(value);
  }
  return out;
}

// What one check found.
struct GuardCheck {
  bool rendered = false;  // the guarded template rendered the leak context
  std::string failure;    // empty when every property held
};

// Stops a render after a fixed amount of work: a template that runs long (nested loops over large
// ranges) is the template's cost, and is left unjudged.
class WorkBudget final : public jinja::Interruption {
 public:
  Result<void, jinja::Error> check() override {
    if (checks_ == kChecks) return err(jinja::Error(jinja::ErrorKind::InvalidOperation, "spent"));
    ++checks_;
    return {};
  }
  bool spent() const { return checks_ == kChecks; }

 private:
  static constexpr int kChecks = 16;
  int checks_ = 0;
};

// The render's text or error; nullopt when it ran out of budget.
inline std::optional<Result<std::string, jinja::Error>> render_with(const KernelTemplate& compiled,
                                                                    const nlohmann::json& context) {
  WorkBudget budget;
  auto text = compiled.compiled->render(jinja::Value::from_json(context), &budget);
  if (budget.spent()) return std::nullopt;
  return text;
}

// Checks every property for `source`, rendered with `context` (whose untrusted roots are given
// the leak payload, or stripped of markup, as each property needs) and `untrusted` declared. The
// renders are judged where guard_check_applies, or `always`.
inline GuardCheck check_guard(const std::string& source, const nlohmann::json& context,
                              const std::set<std::string>& untrusted, bool always = false) {
  GuardCheck check;
  auto plain = compile_kernel(source);
  auto guarded = compile_kernel(source, untrusted);
  if (plain.ok() != guarded.ok()) {
    check.failure = "the guarded form compiles differently";
    return check;
  }
  if (!plain.ok()) {
    if (!(plain.error() == guarded.error())) check.failure = "the guarded form fails differently";
    return check;
  }
  if (untrusted.empty() || !(always || guard_check_applies(source))) return check;

  const auto leaky = transform_untrusted(context, untrusted, with_leak_payload);
  if (auto text = render_with(*guarded, leaky); text && text->ok()) {
    check.rendered = true;
    if (outside_fences(**text).find(kLeakMark) != std::string::npos) {
      check.failure = "an untrusted value shows outside a fence:\n" + **text;
      return check;
    }
  }

  const auto clean = transform_untrusted(context, untrusted, without_markup);
  auto expected = render_with(*plain, clean);
  auto fenced = render_with(*guarded, clean);
  if (!expected || !fenced) return check;
  if (expected->ok() != fenced->ok()) {
    check.failure = "the guarded render succeeds or fails differently";
  } else if (!expected->ok()) {
    if (expected->error().display() != fenced->error().display()) {
      check.failure = "the guarded render fails differently: " + expected->error().display() +
                      " / " + fenced->error().display();
    }
  } else if (without_fences(**fenced) != std::optional<std::string>(**expected)) {
    check.failure = "the fences changed more than the fences:\n" + **expected + "\n" + **fenced;
  }
  return check;
}

}  // namespace velloquin::core::testing
