// The one UTF-8 decoder: walking text by Unicode scalar values, tolerant of invalid bytes (one
// byte each), and telling callers that must be strict which sequences are well-formed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace velloquin::jinja::utf8 {

// Whether the byte continues a multi-byte sequence rather than starting a character.
inline bool is_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Length in bytes of the character starting at text[i]: a lead byte with its continuation bytes,
// 1 for a byte that begins no such sequence. Overlong forms, surrogates and values past
// U+10FFFF count as characters here; `decode` tells them apart.
inline std::size_t char_len(std::string_view text, std::size_t i) {
  auto c = static_cast<unsigned char>(text[i]);
  std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  if (i + len > text.size()) return 1;
  for (std::size_t k = 1; k < len; ++k)
    if (!is_continuation(text[i + k])) return 1;
  return len;
}

struct Decoded {
  char32_t cp;         // a stray byte decodes as its own value
  std::size_t length;  // char_len: 1 for a stray byte
  bool well_formed;    // false for a stray byte, an overlong form, a surrogate, past U+10FFFF
  // A byte of 0x80 or more that begins no sequence (callers replace it, reject it or keep it).
  bool stray() const { return length == 1 && cp >= 0x80; }
};

// Decodes the character at text[i] (i < text.size()).
inline Decoded decode(std::string_view text, std::size_t i) {
  const std::size_t len = char_len(text, i);
  const auto c = static_cast<unsigned char>(text[i]);
  if (len == 1) return {c, 1, c < 0x80};
  char32_t cp = c & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  // The smallest value each length may carry; anything below has a shorter form.
  constexpr char32_t kShortest[5] = {0, 0, 0x80, 0x800, 0x10000};
  const bool well_formed = cp >= kShortest[len] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
  return {cp, len, well_formed};
}

// Decodes the character at text[i] and advances i past it.
inline char32_t next(std::string_view text, std::size_t& i) {
  const Decoded d = decode(text, i);
  i += d.length;
  return d.cp;
}

// How many bytes at the start of `text` are ASCII (eight at a time: prompts are mostly ASCII).
inline std::size_t ascii_prefix(std::string_view text) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if ((word & kHighBits) != 0) break;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

inline std::size_t count(std::string_view text) {
  std::size_t n = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t run = ascii_prefix(text.substr(i));
    n += run;
    i += run;
    if (i < text.size()) {
      i += char_len(text, i);
      ++n;
    }
  }
  return n;
}

// Whether every character of `text` is well-formed.
inline bool is_well_formed(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    i += ascii_prefix(text.substr(i));
    if (i == text.size()) break;
    const Decoded d = decode(text, i);
    if (!d.well_formed) return false;
    i += d.length;
  }
  return true;
}

inline void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace velloquin::jinja::utf8
