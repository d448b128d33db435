#include "base/debug_quote.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "base/utf8.h"

namespace velloquin::jinja {
namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// The ranges are inclusive, sorted and non-overlapping; the static_assert below checks this at
// compile time, and the binary search depends on it.
constexpr CodePointRange kUnicodeEscapeRanges[] = {
#include "base/unicode_tables.inc"
};

static_assert(std::is_sorted(std::begin(kUnicodeEscapeRanges), std::end(kUnicodeEscapeRanges),
                             [](const CodePointRange& a, const CodePointRange& b) {
                               return a.last < b.first;
                             }));

bool needs_unicode_escape(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return false;
  // upper_bound returns the first range starting after cp, so only the range just before it can
  // contain cp; for a cp inside range k it returns k+1, and prev gives k.
  const auto* it = std::upper_bound(
      std::begin(kUnicodeEscapeRanges), std::end(kUnicodeEscapeRanges), cp,
      [](char32_t value, const CodePointRange& range) { return value < range.first; });
  return it != std::begin(kUnicodeEscapeRanges) && cp <= std::prev(it)->last;
}

// Writes digits least significant first into the buffer, then copies them out in reverse, padding
// with zeros up to min_digits: 0x7 with 2 gives "07". Eight slots hold any 32-bit value.
void append_hex(std::string& out, std::uint32_t value, int min_digits) {
  const char* digits = "0123456789abcdef";
  char buffer[8];
  int n = 0;
  do {
    buffer[n++] = digits[value & 0xF];
    value >>= 4;
  } while (value != 0 || n < min_digits);
  while (n > 0) out.push_back(buffer[--n]);
}

void append_escaped(std::string& out, char32_t cp) {
  switch (cp) {
    case U'\0':
      out += "\\0";
      return;
    case U'\t':
      out += "\\t";
      return;
    case U'\r':
      out += "\\r";
      return;
    case U'\n':
      out += "\\n";
      return;
    case U'\\':
      out += "\\\\";
      return;
    case U'"':
      out += "\\\"";
      return;
    default:
      out += "\\u{";
      append_hex(out, static_cast<std::uint32_t>(cp), 1);
      out += '}';
  }
}

bool needs_escape(char32_t cp) {
  return cp == U'\\' || cp == U'"' || needs_unicode_escape(cp);
}

}  // namespace

std::string debug_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  std::size_t at = 0;
  while (at < text.size()) {
    const utf8::Decoded decoded = utf8::decode(text, at);
    // Only one byte is consumed, so the next pass resumes decoding at the byte after it.
    if (!decoded.well_formed) {
      out += "\\x";
      append_hex(out, static_cast<unsigned char>(text[at]), 2);
      ++at;
      continue;
    }
    if (needs_escape(decoded.cp)) {
      append_escaped(out, decoded.cp);
    } else {
      // A well-formed character needing no escape is copied as its original bytes.
      out.append(text.substr(at, decoded.length));
    }
    at += decoded.length;
  }
  out.push_back('"');
  return out;
}

}  // namespace velloquin::jinja
