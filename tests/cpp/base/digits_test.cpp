/*
 * Tests hex_digit_value and push_digit. push_digit adds one digit of a given radix to a byte value
 * and fails when the digit is not valid in that radix or when the value would pass the limit.
 */
#include "base/digits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace velloquin {
namespace {

TEST(Digits, HexDigitValues) {
  EXPECT_EQ(hex_digit_value('0'), 0);
  EXPECT_EQ(hex_digit_value('9'), 9);
  EXPECT_EQ(hex_digit_value('a'), 10);
  EXPECT_EQ(hex_digit_value('F'), 15);
  // Each character sits just outside a digit range in ASCII ('/' before '0', ':' after '9', '@'
  // and '`' just before the letters), so a range check that is off by one shows up.
  for (char c : std::string_view("gG/:@`_ ")) EXPECT_EQ(hex_digit_value(c), -1) << c;
}

struct Case {
  std::string_view digits;
  unsigned radix;
  std::uint8_t limit;
  bool ok;
  std::uint8_t value;  // when ok
};

TEST(Digits, PushDigitReadsUpToTheLimit) {
  // Worked cases: "256" reads 25, then 256 passes the limit 255; "FF" with limit 200 reaches 15,
  // then 255 passes 200; "8" is not an octal digit.
  const std::vector<Case> cases = {
      {"255", 10, 255, true, 255}, {"256", 10, 255, false, 0}, {"ff", 16, 255, true, 255},
      {"FF", 16, 200, false, 0},   {"101", 2, 255, true, 5},   {"102", 2, 255, false, 0},
      {"8", 8, 255, false, 0},     {"7", 8, 255, true, 7},     {"a", 10, 255, false, 0},
      {"g", 16, 255, false, 0},
  };
  for (const Case& c : cases) {
    std::uint8_t value = 0;
    bool ok = true;
    // Once push_digit fails, && stops calling it, and value is checked only for the cases expected
    // to succeed.
    for (char d : c.digits) ok = ok && push_digit(value, d, c.radix, c.limit);
    EXPECT_EQ(ok, c.ok) << c.digits << " radix " << c.radix;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.digits;
    }
  }
}

}  // namespace
}  // namespace velloquin
