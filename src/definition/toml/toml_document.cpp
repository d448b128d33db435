#include "definition/toml/toml_document.h"

#include <optional>
#include <string_view>

#include "definition/toml/toml_nesting.h"

namespace velloquin::core {
namespace {

constexpr std::string_view kHexFloatMessage =
    "Error while parsing floating-point: hexadecimal floating-point values are not supported";

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

struct Failure {
  TomlError error;
  bool integer_overflow = false;
};

// toml++'s description, with the failures that have a fixed wording of their own renamed.
Failure translate(const toml::parse_error& error, const TomlSourceText& source) {
  const std::string_view description = error.description();
  const TomlSpan at = toml_region_span(error.source(), source);
  // A redefined table or key is reported with this fixed wording at toml++'s span.
  if (contains(description, "cannot redefine existing")) return {{"duplicate key", at}};
  // toml++ stops just after a number literal it cannot hold; the report points at the literal.
  const bool integer_overflow =
      contains(description, "integer") && contains(description, "is not representable in 64 bits");
  const bool float_overflow =
      contains(description, "floating-point") && contains(description, "could not be interpreted");
  if (integer_overflow || float_overflow) {
    // This walks back over letters, digits, signs, '_' and '.'. For "x = 99999999999999999999"
    // with the error just after the last digit, the span becomes the twenty digits.
    const std::size_t start = source.literal_start_before(at.start);
    return {{integer_overflow ? "integer number overflowed" : "floating-point number overflowed",
             {start, at.start}},
            integer_overflow};
  }
  // Any other failure keeps toml++'s description and span as they are.
  return {{std::string(description), at}};
}

// toml++'s unreleased mode also reads hexadecimal floats ("0x1.8p1"), which TOML 1.1 did not
// adopt: the span of the first float written that way, in document order. A big integer's
// stand-in is a float too, but the text under it is the integer's.
std::optional<TomlSpan> find_hex_float(const toml::node& node, const TomlSourceText& source,
                                       const TomlBigIntegers& big_integers) {
  if (const toml::table* table = node.as_table()) {
    for (const auto& [key, value] : *table) {
      if (auto found = find_hex_float(value, source, big_integers)) return found;
    }
    return std::nullopt;
  }
  if (const toml::array* array = node.as_array()) {
    for (const toml::node& item : *array) {
      if (auto found = find_hex_float(item, source, big_integers)) return found;
    }
    return std::nullopt;
  }
  if (!node.is_floating_point()) return std::nullopt;
  const TomlSpan span = toml_region_span(node.source(), source);
  if (big_integers.contains(span.start)) return std::nullopt;
  std::string_view literal = source.text().substr(span.start, span.end - span.start);
  if (!literal.empty() && (literal.front() == '+' || literal.front() == '-'))
    literal.remove_prefix(1);
  // The sign is dropped first, and either case of the prefix counts, so "-0X1p3" is caught.
  if (literal.size() < 2 || literal[0] != '0' || (literal[1] != 'x' && literal[1] != 'X'))
    return std::nullopt;
  return span;
}

}  // namespace

TomlSpan toml_region_span(const toml::source_region& region, const TomlSourceText& source) {
  const std::size_t start = source.offset_of(region.begin.line, region.begin.column);
  const std::size_t end = source.offset_of(region.end.line, region.end.column);
  // An end before the start is clamped, so the span is empty rather than inverted.
  return {start, end < start ? start : end};
}

const TomlBigInteger* TomlReadContext::big_integer_at(const toml::node& node) const {
  if (!node.is_floating_point() || big_integers.empty()) return nullptr;
  const toml::source_position& begin = node.source().begin;
  auto found = big_integers.find(source.offset_of(begin.line, begin.column));
  return found == big_integers.end() ? nullptr : &found->second;
}

Result<TomlDocument, TomlError> parse_toml_document(std::string_view text,
                                                    const TomlSourceText& source) {
  // The check runs before any parse, so toml++ never sees a text nested past the limit.
  if (auto overflow = find_toml_nesting_overflow(text))
    return err(TomlError{"recursion limit exceeded", *overflow});
  TomlBigIntegers big_integers;
  std::string patched;  // the text with stand-ins, made on the first big integer
  for (;;) {
    // Each round reparses from the start. The original text is used until the first big integer is
    // found.
    toml::parse_result parsed = toml::parse(patched.empty() ? text : std::string_view(patched));
    if (parsed) {
      toml::table root = std::move(parsed).table();
      if (auto hex_float = find_hex_float(root, source, big_integers))
        return err(TomlError{std::string(kHexFloatMessage), *hex_float});
      return TomlDocument{std::move(root), std::move(big_integers)};
    }
    Failure failure = translate(parsed.error(), source);
    // The cap on kept integers bounds how many times the loop can reparse.
    if (!failure.integer_overflow || big_integers.size() == kTomlBigIntegerLimit)
      return err(std::move(failure.error));
    const TomlSpan span = failure.error.span;
    auto value = parse_toml_big_integer(text.substr(span.start, span.end - span.start));
    if (!value || span.end - span.start < 3 || big_integers.contains(span.start))
      return err(std::move(failure.error));
    if (patched.empty()) patched = std::string(text);
    // The length is kept equal, so every later position toml++ reports still matches `source`,
    // which describes the unpatched text.
    patched.replace(span.start, span.end - span.start,
                    toml_integer_stand_in(span.end - span.start));
    big_integers.emplace(span.start, *value);
  }
}

}  // namespace velloquin::core
