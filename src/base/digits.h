// Reading numbers digit by digit: the digit values and the overflow rule every reader shares.
#pragma once

namespace velloquin {

// The value of a hexadecimal digit (letters in either case), -1 for any other character.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends the digit `c` of `radix` (2 to 16) to `value`. False, leaving `value` as it was, when
// `c` is no digit of that radix or the result would pass `limit`.
template <class Unsigned>
constexpr bool push_digit(Unsigned& value, char c, unsigned radix, Unsigned limit) {
  const int d = hex_digit_value(c);
  if (d < 0 || static_cast<unsigned>(d) >= radix) return false;
  const auto digit = static_cast<Unsigned>(d);
  const auto base = static_cast<Unsigned>(radix);
  if (value > (limit - digit) / base) return false;
  value = value * base + digit;
  return true;
}

}  // namespace velloquin
