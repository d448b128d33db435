/*
 * Reads a TOML integer literal too large for 64 bits into a sign and a 128-bit magnitude, and
 * turns such a value into a description, a JSON value or a Content. It also builds the same-length
 * text that stands in for the literal. The three converters choose a type in the same order. A
 * non-negative value that fits 64 bits goes to u64. Any negative value, or a magnitude up to
 * 2^127−1, goes to i128. Anything larger goes to u128. JSON accepts only the u64 case.
 */
#include "definition/toml/toml_big_integer.h"

#include <limits>

#include "base/digits.h"
#include "definition/read_messages.h"
#include "definition/yaml/yaml_scalar.h"

namespace velloquin::core {
namespace {

constexpr ContentU128 kU128Max = ~ContentU128(0);
constexpr ContentU128 kI128MinMagnitude = ContentU128(1) << 127;
constexpr ContentU128 kI128Max = kI128MinMagnitude - 1;
constexpr ContentU128 kU64Max = std::numeric_limits<std::uint64_t>::max();

ContentI128 signed_value(const TomlBigInteger& value) {
  // The magnitude is negated in unsigned arithmetic. For magnitude 2^127 this gives the bit
  // pattern of the i128 minimum, which a signed negation could not produce.
  return value.negative ? static_cast<ContentI128>(~value.magnitude + 1)
                        : static_cast<ContentI128>(value.magnitude);
}

}  // namespace

std::optional<TomlBigInteger> parse_toml_big_integer(std::string_view literal) {
  TomlBigInteger value;
  if (!literal.empty() && (literal.front() == '+' || literal.front() == '-')) {
    value.negative = literal.front() == '-';
    literal.remove_prefix(1);
  }
  int radix = 10;
  // A prefix counts only when something follows it, and only in lowercase, so "0x" alone is read
  // as decimal digits.
  if (literal.size() > 2 && literal[0] == '0') {
    if (literal[1] == 'x') radix = 16;
    if (literal[1] == 'o') radix = 8;
    if (literal[1] == 'b') radix = 2;
    if (radix != 10) literal.remove_prefix(2);
  }
  // A negative literal may reach 2^127, which allows -2^127 (the i128 minimum). A positive literal
  // may use the full u128 range.
  const ContentU128 limit = value.negative ? kI128MinMagnitude : kU128Max;
  bool any_digit = false;
  for (char c : literal) {
    if (c == '_') continue;
    if (!push_digit(value.magnitude, c, static_cast<unsigned>(radix), limit)) return std::nullopt;
    any_digit = true;
  }
  // An empty literal, or one made only of underscores or a sign, has no digits and is rejected.
  if (!any_digit) return std::nullopt;
  return value;
}

std::string toml_integer_stand_in(std::size_t length) {
  // An exponent may have leading zeros, so 1e000... has any length from three on.
  if (length < 3) return std::string(length, '0');
  // For example, length 5 gives "1e000". That is a float of exactly the literal's length, so no
  // offset after the literal moves.
  return "1e" + std::string(length - 2, '0');
}

std::string describe_toml_big_integer(const TomlBigInteger& value) {
  if (!value.negative && value.magnitude <= kU64Max)
    return describe_integer(static_cast<std::uint64_t>(value.magnitude));
  // Every negative value fails the first test and lands here, as does any magnitude up to 2^127−1.
  if (value.negative || value.magnitude <= kI128Max)
    return "integer `" + to_decimal(signed_value(value)) + "` as i128";
  return "integer `" + to_decimal(value.magnitude) + "` as u128";
}

Result<nlohmann::json, std::string> toml_big_integer_json(const TomlBigInteger& value) {
  if (!value.negative && value.magnitude <= kU64Max)
    return nlohmann::json(static_cast<std::uint64_t>(value.magnitude));
  return err(std::string("JSON number out of range"));
}

Content toml_big_integer_content(const TomlBigInteger& value) {
  if (!value.negative && value.magnitude <= kU64Max)
    return Content::of_u64(static_cast<std::uint64_t>(value.magnitude));
  if (value.negative || value.magnitude <= kI128Max) return Content::of_i128(signed_value(value));
  return Content::of_u128(value.magnitude);
}

}  // namespace velloquin::core
