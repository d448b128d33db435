/*
 * Tests the UTF-8 decoder against a table of first characters and checks that append encodes what
 * decode reads back. It also checks is_whitespace against chosen code points that are inside and
 * outside the White_Space property.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/unicode_space.h"

namespace velloquin::jinja {
namespace {

// One decoding expectation: cp and length are what decode reports even for ill-formed input, and
// length is also what char_len must return.
struct Case {
  const char* what;
  std::string bytes;
  char32_t cp;
  std::size_t length;
  bool well_formed;
};

// The first character of each text as the decoder reads it.
std::vector<Case> Cases() {
  // Ill-formed input still decodes. Overlong, surrogate and out-of-range sequences report their
  // decoded value at full length. Truncated sequences, lone continuations and invalid leads report
  // the single byte as cp, with length 1.
  return {
      {"ASCII", "a", U'a', 1, true},
      {"two bytes", "\xC3\xA9x", 0xE9, 2, true},
      {"three bytes", "\xE2\x82\xAC", 0x20AC, 3, true},
      {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4, true},
      {"smallest of each length", "\xC2\x80", 0x80, 2, true},
      {"smallest three-byte", "\xE0\xA0\x80", 0x800, 3, true},
      {"smallest four-byte", "\xF0\x90\x80\x80", 0x10000, 4, true},
      {"largest value", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
      {"overlong two-byte", "\xC0\xAF", 0x2F, 2, false},
      {"overlong three-byte", "\xE0\x80\xAF", 0x2F, 3, false},
      {"overlong four-byte", "\xF0\x80\x80\xAF", 0x2F, 4, false},
      {"surrogate", "\xED\xA0\x80", 0xD800, 3, false},
      {"last surrogate", "\xED\xBF\xBF", 0xDFFF, 3, false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0x110000, 4, false},
      {"lead F5", "\xF5\x80\x80\x80", 0x140000, 4, false},
      {"truncated two-byte", "\xC3", 0xC3, 1, false},
      {"truncated four-byte", "\xF0\x9F\x98", 0xF0, 1, false},
      {"lead without continuation", "\xE2(a", 0xE2, 1, false},
      {"lone continuation byte", "\x80", 0x80, 1, false},
      {"byte that leads nothing", "\xFF", 0xFF, 1, false},
  };
}

TEST(Utf8, DecodesTheFirstCharacter) {
  for (const Case& c : Cases()) {
    const utf8::Decoded d = utf8::decode(c.bytes, 0);
    EXPECT_EQ(d.cp, c.cp) << c.what;
    EXPECT_EQ(d.length, c.length) << c.what;
    EXPECT_EQ(d.well_formed, c.well_formed) << c.what;
    // stray() is expected exactly for a one-byte read of a non-ASCII byte, which covers every
    // length-1 failure in the table.
    EXPECT_EQ(d.stray(), c.length == 1 && c.cp >= 0x80) << c.what;
    EXPECT_EQ(utf8::char_len(c.bytes, 0), c.length) << c.what;
    // A whole text is well-formed exactly when its characters are.
    const std::string text = "ascii prefix " + c.bytes.substr(0, c.length);
    EXPECT_EQ(utf8::is_well_formed(text), c.well_formed) << c.what;
  }
}

TEST(Utf8, AppendEncodesWhatDecodeReads) {
  // These are one code point for each encoding length from one to four bytes; 0x7FF is the largest
  // two-byte value and 0x10FFFF the largest of all.
  for (char32_t cp : {U'a', char32_t{0x7FF}, char32_t{0xFFFD}, char32_t{0x10FFFF}}) {
    std::string text;
    utf8::append(text, cp);
    const utf8::Decoded d = utf8::decode(text, 0);
    EXPECT_TRUE(d.well_formed);
    EXPECT_EQ(d.cp, cp);
    // The appended text is a single character, so the decoded length must equal the whole text's
    // size.
    EXPECT_EQ(d.length, text.size());
  }
}

TEST(UnicodeSpace, IsTheWhiteSpaceProperty) {
  for (char32_t c : {0x9, 0xA, 0xD, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029,
                     0x202F, 0x205F, 0x3000}) {
    EXPECT_TRUE(is_whitespace(c)) << static_cast<unsigned>(c);
  }
  // These sit beside whitespace ranges or look like spaces; 0x200B and 0xFEFF are not in
  // White_Space.
  for (char32_t c : {0x0, 0x8, 0xE, 0x1F, 0x21, 0x84, 0x200B, 0x2027, 0xFEFF, 0xFFFD}) {
    EXPECT_FALSE(is_whitespace(c)) << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace velloquin::jinja
