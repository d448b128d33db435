/*
 * Maps UTF-8 text to upper or lower case using two tables of full case mappings, where one code
 * point can become up to three. ASCII is handled by arithmetic without the tables; other code
 * points are binary-searched, and those without an entry pass through unchanged. to_upper maps
 * while it decodes. to_lower first decodes the whole text into code points so the final-sigma rule
 * can look both backwards and forwards. Both ask Progress every kProgressStride characters and
 * return the partial result when it answers false.
 */
#include "jinja/unicode/text_case.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "base/utf8.h"

namespace velloquin::jinja {

namespace {

// One table row: the source code point and its mapping, padded with zeros when the mapping is
// shorter than three code points.
struct CaseMapping {
  char32_t from;
  char32_t to[3];
};

#include "jinja/unicode/case_tables.inc"

// Uses a binary search, so each table must be sorted by from in ascending order; it returns the
// row for c or nullptr.
template <std::size_t N>
const CaseMapping* lookup(const CaseMapping (&table)[N], char32_t c) {
  auto it = std::lower_bound(std::begin(table), std::end(table), c,
                             [](const CaseMapping& m, char32_t k) { return m.from < k; });
  if (it != std::end(table) && it->from == c) return &*it;
  return nullptr;
}

// A code point without a row is copied unchanged; with a row, the zero padding is skipped so only
// the real targets are written.
void append_mapping(std::string& out, const CaseMapping* m, char32_t c) {
  if (!m) {
    utf8::append(out, c);
    return;
  }
  for (char32_t t : m->to)
    if (t != 0) utf8::append(out, t);
}

// Characters between two questions to a mapping's Progress.
constexpr std::size_t kProgressStride = 64 * 1024;

// A code point counts as cased when it has a mapping in either table; the final-sigma check
// applies this to the neighbours found after skipping ignorables.
bool has_case(char32_t c) {
  return lookup(kUpperCase, c) || lookup(kLowerCase, c);
}

// Marks and format characters that final-sigma detection looks through (approximation of
// Case_Ignorable for the common cases: apostrophes, combining marks, zero-width joiners).
bool case_ignorable(char32_t c) {
  return c == '\'' || c == '.' || c == ':' || c == 0x2019 || (c >= 0x300 && c <= 0x36F) ||
         c == 0x200D || c == 0x200C || c == 0xAD;
}

}  // namespace

void append_upper(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return;
  }
  append_mapping(out, lookup(kUpperCase, c), c);
}

void append_lower(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return;
  }
  append_mapping(out, lookup(kLowerCase, c), c);
}

std::string to_upper(std::string_view text, Progress progress) {
  // The ASCII start is copied at once and mapped in place: no decoding.
  const std::size_t ascii = utf8::ascii_prefix(text);
  std::string out(text.substr(0, ascii));
  for (char& c : out) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  if (ascii == text.size()) return out;
  out.reserve(text.size());
  std::size_t mapped = 0;
  for (std::size_t i = ascii; i < text.size();) {
    // The pre-increment puts the first question after 65536 characters past the ASCII prefix,
    // reporting the byte offset i, which only grows.
    if (++mapped % kProgressStride == 0 && !progress(i)) return out;
    const utf8::Decoded d = utf8::decode(text, i);
    if (d.stray()) {
      out += text[i];
    } else {
      append_upper(out, d.cp);
    }
    i += d.length;
  }
  return out;
}

std::string to_lower(std::string_view text, Progress progress) {
  if (utf8::ascii_prefix(text) == text.size()) {
    // No sigma and no decoding in ASCII text.
    std::string out(text);
    for (char& c : out) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    return out;
  }
  std::string out;
  out.reserve(text.size());
  std::vector<char32_t> chars;
  std::vector<bool> raw;  // invalid bytes, kept verbatim
  for (std::size_t i = 0; i < text.size();) {
    // Stopping here returns an empty string, because nothing has been written yet.
    if ((chars.size() + 1) % kProgressStride == 0 && !progress(i)) return out;
    const utf8::Decoded d = utf8::decode(text, i);
    raw.push_back(d.stray());
    chars.push_back(d.cp);
    i += d.length;
  }
  for (std::size_t k = 0; k < chars.size(); ++k) {
    // The work is reported as all input bytes plus the bytes written so far, so it never falls
    // below what the decoding pass reported.
    if ((k + 1) % kProgressStride == 0 && !progress(text.size() + out.size())) return out;
    if (raw[k]) {
      out += static_cast<char>(chars[k]);
      continue;
    }
    if (chars[k] == 0x3A3) {
      // Final sigma: preceded by a cased letter and not followed by one.
      std::size_t p = k;
      while (p > 0 && case_ignorable(chars[p - 1])) --p;
      bool before = p > 0 && has_case(chars[p - 1]);
      std::size_t n = k + 1;
      while (n < chars.size() && case_ignorable(chars[n])) ++n;
      bool after = n < chars.size() && has_case(chars[n]);
      // For example, in ΟΔΟΣ the last Σ has the cased Ο before it and nothing after it, so the
      // final form is written; a lone Σ, or one followed by a letter, gets the ordinary small
      // form.
      utf8::append(out, before && !after ? 0x3C2 : 0x3C3);
      continue;
    }
    append_lower(out, chars[k]);
  }
  return out;
}

// Outside ASCII, a character is lower case when it has an upper-case mapping but no lower-case
// one; is_upper_char is the mirror image.
bool is_lower_char(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  return lookup(kUpperCase, c) && !lookup(kLowerCase, c);
}

bool is_upper_char(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  return lookup(kLowerCase, c) && !lookup(kUpperCase, c);
}

}  // namespace velloquin::jinja
