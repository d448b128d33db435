/*
 * Splits template source into tokens for the parser, working in two modes: template mode yields
 * text, skips comments, copies raw blocks whole and opens tags, while in-tag mode yields
 * operators, literals and identifiers until the matching closer. The Lexer's state is shared
 * across calls to next(): rest_ is the unconsumed view of the source, line_ moves only through
 * advance(), mode_ picks the mode, brackets_ tracks bracket depth inside a tag, and trim_leading_
 * carries a `-` closer's request to strip the white space that follows it. Token text is a view
 * into the source; only string literals get an owned decoded copy.
 */
#include "jinja/syntax/lexer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>

#include "base/digits.h"
#include "base/unicode_space.h"
#include "base/utf8.h"

namespace velloquin::jinja {

namespace {

// Line numbers stop growing at this value; advance() never counts past it.
constexpr std::uint32_t kMaxLine = 65535;

// Only these ASCII bytes count as space inside tags and around the words of raw/endraw tags; text
// trimming uses the Unicode test below.
bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ident_start(char c) {
  return is_alpha(c) || c == '_';
}
bool is_ident_char(char c) {
  return is_ident_start(c) || is_digit(c);
}

// Whether the character at s[i] is white space, and its length; a stray byte is none.
bool white_space_at(std::string_view s, std::size_t i, std::size_t& len) {
  const utf8::Decoded d = utf8::decode(s, i);
  len = d.length;
  // A stray byte counts as non-space, so trimming stops at it instead of skipping it; len is still
  // set from the decoder.
  return !d.stray() && is_whitespace(d.cp);
}

// Counts bytes, not characters: for " \t x" it returns 3.
std::size_t leading_white_space(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t len = 0;
    if (!white_space_at(s, i, len)) break;
    i += len;
  }
  return i;
}

// Length of `s` without its trailing Unicode white space.
std::size_t trimmed_end(std::string_view s) {
  // Walks back one character at a time: for a trailing two-byte space character at bytes 2–3 of a
  // four-byte string, start steps from 3 back to 2, the decoded length 2 reaches end, and end
  // becomes 2.
  std::size_t end = s.size();
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && utf8::is_continuation(s[start]) && end - start < 4) --start;
    std::size_t len = 0;
    // A sequence whose decoded length does not end exactly at `end` (a malformed tail) stops the
    // trim, as does any non-space character.
    if (!white_space_at(s, start, len) || start + len != end) break;
    end = start;
  }
  return end;
}

// Reads exactly `count` hex digits at `at`, most significant first, so "00e9" gives 0xE9; too few
// bytes or a non-hex byte gives false.
bool read_hex(std::string_view s, std::size_t at, std::size_t count, std::uint32_t& out) {
  if (at + count > s.size()) return false;
  out = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const int v = hex_digit_value(s[at + k]);
    if (v < 0) return false;
    out = out * 16 + static_cast<std::uint32_t>(v);
  }
  return true;
}

// Decodes the escapes of a string literal's body; false on a bad escape.
bool unescape(std::string_view body, std::string& out) {
  out.reserve(body.size());
  std::size_t i = 0;
  while (i < body.size()) {
    const char c = body[i];
    // A backslash that is the body's last byte is copied as it stands.
    if (c != '\\' || i + 1 >= body.size()) {
      out += c;
      ++i;
      continue;
    }
    const char e = body[i + 1];
    i += 2;
    switch (e) {
      case '\\':
      case '"':
      case '\'':
      case '/':
        out += e;
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        std::uint32_t unit = 0;
        if (!read_hex(body, i, 4, unit)) return false;
        i += 4;
        // A low surrogate with no high surrogate before it is rejected.
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          std::uint32_t low = 0;
          if (i + 1 >= body.size() || body[i] != '\\' || body[i + 1] != 'u' ||
              !read_hex(body, i + 2, 4, low) || low < 0xDC00 || low > 0xDFFF) {
            return false;
          }
          i += 6;
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        utf8::append(out, unit);
        break;
      }
      case 'x': {
        std::uint32_t byte = 0;
        if (!read_hex(body, i, 2, byte)) return false;
        i += 2;
        utf8::append(out, byte);
        break;
      }
      default:
        // Up to three octal digits in all: \101 gives 65, \777 gives 511 and fails the 255 limit.
        if (e >= '0' && e <= '7') {
          std::uint32_t value = static_cast<std::uint32_t>(e - '0');
          for (int k = 0; k < 2 && i < body.size() && body[i] >= '0' && body[i] <= '7'; ++k) {
            value = value * 8 + static_cast<std::uint32_t>(body[i] - '0');
            ++i;
          }
          if (value > 255) return false;
          utf8::append(out, value);
        } else {
          // An escape not listed keeps both the backslash and the character.
          out += '\\';
          out += e;
        }
    }
  }
  return true;
}

// False on empty digits or as soon as push_digit refuses a digit, with the full 128-bit range as
// its bound.
bool parse_u128(std::string_view digits, unsigned radix, unsigned __int128& out) {
  if (digits.empty()) return false;
  const unsigned __int128 max = ~static_cast<unsigned __int128>(0);
  out = 0;
  for (const char c : digits) {
    if (!push_digit(out, c, radix, max)) return false;
  }
  return true;
}

// The power of ten of a decimal float literal's leading digit ("120.5" is 2, "0.07e3" is 1),
// saturated far beyond the double range; zero when every digit is zero.
long long decimal_exponent(std::string_view literal) {
  // Saturating the exponent at kFar keeps exponent * 10 from overflowing on a very long exponent,
  // while staying far beyond any double's range.
  constexpr long long kFar = 1'000'000;
  const std::size_t e = literal.find_first_of("eE");
  const std::string_view mantissa = literal.substr(0, e);
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::size_t i = e + 1;
    const bool negative = i < literal.size() && literal[i] == '-';
    if (i < literal.size() && (literal[i] == '-' || literal[i] == '+')) ++i;
    for (; i < literal.size(); ++i) exponent = std::min(kFar, exponent * 10 + (literal[i] - '0'));
    if (negative) exponent = -exponent;
  }
  // With no '.', the point sits at the mantissa's end, so "5e3" has position 0 and gives 3.
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return 0;
  // A first nonzero digit before the point counts the digits between it and the point, minus one;
  // one after the point gives the negative distance to it.
  const long long position = first < point ? static_cast<long long>(point - first) - 1
                                           : -static_cast<long long>(first - point);
  return exponent + position;
}

// A `{%` tag consisting only of WORD with optional markers and white space: its length
// (counted from just after `{%`) and whether it ends with a trimming `-`.
bool match_basic_tag(std::string_view s, std::string_view word, std::size_t& length, bool& trim) {
  // One leading `-` or `+` is skipped; after the word, only a `-` sets trim, while a `+` is
  // accepted and leaves trim false.
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  while (i < s.size() && is_ascii_space(s[i])) ++i;
  if (s.substr(i, word.size()) != word) return false;
  i += word.size();
  while (i < s.size() && is_ascii_space(s[i])) ++i;
  trim = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    trim = s[i] == '-';
    ++i;
  }
  if (s.substr(i, 2) != "%}") return false;
  length = i + 2;
  return true;
}

// Position of the next `{{`, `{%` or `{#`, or npos.
std::size_t find_marker(std::string_view s) {
  // A `{` followed by any other byte is skipped, and the search goes on after it; a `{` as the
  // last byte gives npos, so it stays text.
  std::size_t from = 0;
  while (true) {
    const std::size_t at = s.find('{', from);
    if (at == std::string_view::npos || at + 1 >= s.size()) return std::string_view::npos;
    const char n = s[at + 1];
    if (n == '{' || n == '%' || n == '#') return at;
    from = at + 1;
  }
}

}  // namespace

// Drops one final "\n", then one "\r", so a trailing "\r\n", "\n" or lone "\r" goes.
std::string_view strip_trailing_newline(std::string_view source) {
  if (!source.empty() && source.back() == '\n') source.remove_suffix(1);
  if (!source.empty() && source.back() == '\r') source.remove_suffix(1);
  return source;
}

// Every consumed byte passes through here, so line_ counts exactly the newlines consumed; `bytes`
// must not exceed rest_.size().
void Lexer::advance(std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) {
    if (rest_[i] == '\n' && line_ < kMaxLine) ++line_;
  }
  rest_.remove_prefix(bytes);
}

// The location has an empty name and the current line; a null detail builds the error from its
// kind alone.
Error Lexer::error(ErrorKind kind, const char* detail) const {
  Error e = detail ? Error(kind, std::string(detail)) : Error(kind);
  e.set_location("", line_);
  return e;
}

// decoded is cleared first so that no earlier string's value stays in a token of another kind.
// Template mode loops because comments and empty text return false without a token; in-tag mode
// returns whatever lex_in_tag gives.
Result<bool, Error> Lexer::next(Token& token) {
  token.decoded.clear();
  while (!rest_.empty()) {
    if (mode_ == Mode::Template) {
      auto r = lex_template(token);
      if (!r.ok() || r.value()) return r;
    } else {
      return lex_in_tag(token);
    }
  }
  return false;
}

Result<bool, Error> Lexer::lex_template(Token& token) {
  const std::string_view opener = rest_.substr(0, 2);
  if (opener == "{{" || opener == "{%") {
    if (opener == "{%") {
      std::size_t open_len = 0;
      bool open_trim = false;
      // A raw block ends at the first `{%` that forms a plain endraw tag; any other `{%` inside is
      // skipped by moving `from` past it.
      if (match_basic_tag(rest_.substr(2), "raw", open_len, open_trim)) {
        const std::string_view after_open = rest_.substr(2 + open_len);
        std::size_t from = 0;
        while (true) {
          const std::size_t at = after_open.find("{%", from);
          if (at == std::string_view::npos) {
            return err(error(ErrorKind::SyntaxError, "unexpected end of raw block"));
          }
          std::size_t end_len = 0;
          bool end_trim = false;
          if (match_basic_tag(after_open.substr(at + 2), "endraw", end_len, end_trim)) {
            std::string_view content = after_open.substr(0, at);
            // A `-` right after the endraw's `{%` strips the content's trailing white space; the
            // raw tag's own `-` closer (open_trim) strips its leading white space.
            const bool strip_end = at + 2 < after_open.size() && after_open[at + 2] == '-';
            token.kind = TokenKind::TemplateData;
            token.line = line_;
            std::size_t lead = open_trim ? leading_white_space(content) : 0;
            content.remove_prefix(lead);
            if (strip_end) content = content.substr(0, trimmed_end(content));
            token.text = content;
            // Consumes the opener, the raw tag, the content and the whole endraw tag in one step
            // so that line_ counts them all.
            advance(2 + open_len + at + 2 + end_len);
            // The endraw tag's own `-` closer trims the text that comes after the block.
            trim_leading_ = end_trim;
            return true;
          }
          from = at + 2;
        }
      }
    }
    token.kind = opener == "{{" ? TokenKind::VariableStart : TokenKind::BlockStart;
    token.line = line_;
    // A `-` or `+` marker is consumed together with the opener; trimming of the text before it was
    // already done when that text was lexed.
    const bool marker = rest_.size() > 2 && (rest_[2] == '-' || rest_[2] == '+');
    advance(marker ? 3 : 2);
    mode_ = opener == "{{" ? Mode::Variable : Mode::Block;
    // Each tag starts at depth zero, so a closer is recognised until a bracket opens.
    brackets_ = 0;
    return true;
  }
  if (opener == "{#") {
    // The end is searched after the opening and its marker: in "{#}" and "{#-}" the "#}" is
    // part of the opening, not an empty comment.
    const std::size_t open = rest_.size() > 2 && (rest_[2] == '-' || rest_[2] == '+') ? 3 : 2;
    const std::size_t end = rest_.find("#}", open);
    if (end == std::string_view::npos) {
      return err(error(ErrorKind::SyntaxError, "unexpected end of comment"));
    }
    // Only a marker inside the comment trims what follows: the opening's own "-" in "{#-#}"
    // trims what comes before.
    if (end > open && rest_[end - 1] == '-') trim_leading_ = true;
    advance(end + 2);
    return false;
  }
  // Set by a preceding `-` closer; when stripping leaves nothing, no token is made and next()
  // ends.
  if (trim_leading_) {
    trim_leading_ = false;
    advance(leading_white_space(rest_));
    if (rest_.empty()) return false;
  }
  const std::size_t marker = find_marker(rest_);
  std::string_view text = rest_.substr(0, marker);
  const std::size_t consumed = text.size();
  // Only a `-` after the next opener trims the text, and consumed still covers the untrimmed text
  // so that the white space is skipped, not left for later.
  if (marker != std::string_view::npos && marker + 2 < rest_.size() && rest_[marker + 2] == '-') {
    text = text.substr(0, trimmed_end(text));
  }
  token.kind = TokenKind::TemplateData;
  token.line = line_;
  token.text = text;
  advance(consumed);
  // Text trimmed to nothing gives no token, and next() goes on to the opener.
  return !text.empty();
}

Result<bool, Error> Lexer::lex_in_tag(Token& token) {
  std::size_t skip = 0;
  while (skip < rest_.size() && is_ascii_space(rest_[skip])) ++skip;
  advance(skip);
  if (rest_.empty()) return false;
  token.line = line_;
  // Inside brackets a `}}` is two closing braces: in `{{ {'a':1}}}` the first `}` closes the dict
  // and the next two close the tag.
  if (brackets_ == 0) {
    const char* closer = mode_ == Mode::Variable ? "}}" : "%}";
    const std::size_t closer_at =
        (rest_[0] == '-' || rest_[0] == '+') && rest_.substr(1, 2) == closer ? 1 : 0;
    if (rest_.substr(closer_at, 2) == closer) {
      // Only `-` before a closer sets trim_leading_; `+` is consumed and ignored.
      if (closer_at == 1 && rest_[0] == '-') trim_leading_ = true;
      token.kind = mode_ == Mode::Variable ? TokenKind::VariableEnd : TokenKind::BlockEnd;
      advance(closer_at + 2);
      mode_ = Mode::Template;
      return true;
    }
  }
  // Two-byte operators are tried first so that "//" is not two Div tokens and "<=" is not Lt
  // followed by Assign.
  const std::string_view two = rest_.substr(0, 2);
  TokenKind kind{};
  bool found = true;
  if (two == "//")
    kind = TokenKind::FloorDiv;
  else if (two == "**")
    kind = TokenKind::Pow;
  else if (two == "==")
    kind = TokenKind::Eq;
  else if (two == "!=")
    kind = TokenKind::Ne;
  else if (two == ">=")
    kind = TokenKind::Gte;
  else if (two == "<=")
    kind = TokenKind::Lte;
  else
    found = false;
  if (found) {
    token.kind = kind;
    advance(2);
    return true;
  }
  found = true;
  switch (rest_[0]) {
    case '+':
      kind = TokenKind::Plus;
      break;
    case '-':
      kind = TokenKind::Minus;
      break;
    case '*':
      kind = TokenKind::Mul;
      break;
    case '/':
      kind = TokenKind::Div;
      break;
    case '%':
      kind = TokenKind::Mod;
      break;
    case '.':
      kind = TokenKind::Dot;
      break;
    case ',':
      kind = TokenKind::Comma;
      break;
    case ':':
      kind = TokenKind::Colon;
      break;
    case '~':
      kind = TokenKind::Tilde;
      break;
    case '|':
      kind = TokenKind::Pipe;
      break;
    case '=':
      kind = TokenKind::Assign;
      break;
    case '>':
      kind = TokenKind::Gt;
      break;
    case '<':
      kind = TokenKind::Lt;
      break;
    case '(':
      kind = TokenKind::ParenOpen;
      // All three kinds of bracket share one counter, and a closer never takes it below zero.
      ++brackets_;
      break;
    case '[':
      kind = TokenKind::BracketOpen;
      ++brackets_;
      break;
    case '{':
      kind = TokenKind::BraceOpen;
      ++brackets_;
      break;
    case ')':
      kind = TokenKind::ParenClose;
      if (brackets_) --brackets_;
      break;
    case ']':
      kind = TokenKind::BracketClose;
      if (brackets_) --brackets_;
      break;
    case '}':
      kind = TokenKind::BraceClose;
      if (brackets_) --brackets_;
      break;
    default:
      found = false;
  }
  if (found) {
    token.kind = kind;
    advance(1);
    return true;
  }
  const char c = rest_[0];
  if (c == '"' || c == '\'') return lex_string(token);
  if (is_digit(c)) return lex_number(token);
  if (is_ident_start(c)) {
    std::size_t len = 1;
    while (len < rest_.size() && is_ident_char(rest_[len])) ++len;
    token.kind = TokenKind::Ident;
    token.text = rest_.substr(0, len);
    advance(len);
    return true;
  }
  // Any other byte, a non-ASCII one included, ends lexing with an error.
  return err(error(ErrorKind::SyntaxError, "unexpected character"));
}

Result<bool, Error> Lexer::lex_string(Token& token) {
  const char quote = rest_[0];
  std::size_t i = 1;
  bool escapes = false;
  while (i < rest_.size() && rest_[i] != quote) {
    // A backslash skips the byte after it, so an escaped quote does not end the string.
    if (rest_[i] == '\\') {
      escapes = true;
      ++i;
    }
    ++i;
  }
  // Running out of input before the closing quote is an error; a backslash just before the end
  // also lands here.
  if (i >= rest_.size()) return err(error(ErrorKind::SyntaxError, "unexpected end of string"));
  const std::string_view body = rest_.substr(1, i - 1);
  token.kind = TokenKind::String;
  // text keeps the raw body without quotes; decoded holds the unescaped value, or a plain copy
  // when there are no escapes.
  token.text = body;
  if (escapes) {
    if (!unescape(body, token.decoded)) return err(error(ErrorKind::BadEscape, nullptr));
  } else {
    token.decoded.assign(body);
  }
  advance(i + 1);
  return true;
}

Result<bool, Error> Lexer::lex_number(Token& token) {
  unsigned radix = 10;
  // A prefix sets the radix only when the second byte is b, o or x, so "0" and "07" stay decimal.
  if (rest_.size() >= 2 && rest_[0] == '0') {
    const char p = rest_[1];
    if (p == 'b' || p == 'B') radix = 2;
    if (p == 'o' || p == 'O') radix = 8;
    if (p == 'x' || p == 'X') radix = 16;
  }
  enum class State { Integer, Fraction, Exponent, ExponentSign };
  State state = State::Integer;
  std::size_t len = radix == 10 ? 0 : 2;
  bool underscore = false;
  while (len < rest_.size()) {
    const char c = rest_[len];
    if (radix != 10) {
      // The digits are not checked against the radix here; parse_u128 receives everything after
      // the prefix.
      if (is_digit(c) || (radix == 16 && hex_digit_value(c) >= 0)) {
      } else if (c == '_') {
        underscore = true;
      } else {
        break;
      }
    } else if (c == '.' && state == State::Integer) {
      // `1.foo` and `x.0.bar` are attribute access, `1.e5` and `1.` are floats.
      const char n = len + 1 < rest_.size() ? rest_[len + 1] : '\0';
      if (is_ident_start(n)) {
        const char n2 = len + 2 < rest_.size() ? rest_[len + 2] : '\0';
        // A '.' ends the number when an identifier follows it, unless that is e or E with a digit
        // or sign after it: "1.foo" lexes as the integer 1 and a Dot, while "1.e5" stays a float.
        const bool exponent = (n == 'e' || n == 'E') && (is_digit(n2) || n2 == '+' || n2 == '-');
        if (!exponent) break;
      }
      state = State::Fraction;
    } else if ((c == 'e' || c == 'E') && (state == State::Integer || state == State::Fraction)) {
      state = State::Exponent;
    } else if ((c == '+' || c == '-') && state == State::Exponent) {
      state = State::ExponentSign;
    } else if (is_digit(c)) {
      // A digit right after e moves to ExponentSign, so a later sign is not taken: "1e5-2" stops
      // before the '-'.
      if (state == State::Exponent) state = State::ExponentSign;
    } else if (c == '_') {
      underscore = true;
    } else {
      break;
    }
    ++len;
  }
  std::string_view literal = rest_.substr(0, len);
  std::string cleaned;
  if (underscore) {
    // A trailing underscore is an error; other underscores are removed, so "1_000" becomes "1000".
    if (literal.back() == '_') {
      return err(error(ErrorKind::SyntaxError, "'_' may not occur at end of number"));
    }
    for (const char c : literal) {
      if (c != '_') cleaned += c;
    }
    literal = cleaned;
  }
  // A '.' or an exponent makes a float; from_chars must use the whole literal, so "1e" fails as an
  // invalid float.
  if (state != State::Integer) {
    double value = 0;
    const auto r = std::from_chars(literal.data(), literal.data() + literal.size(), value);
    if (r.ptr != literal.data() + literal.size() ||
        (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)) {
      return err(error(ErrorKind::SyntaxError, "invalid float"));
    }
    // A literal beyond the double range is infinity, one below it zero, as a float
    // computation's result would be.
    if (r.ec == std::errc::result_out_of_range) {
      // decimal_exponent picks the side of the range: "1e400" gives 400 and infinity, "1e-400"
      // gives -400 and zero.
      value = decimal_exponent(literal) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    token.kind = TokenKind::Float;
    token.f64 = value;
  } else {
    unsigned __int128 value = 0;
    // Non-decimal literals skip their two-byte prefix; a bare "0x" leaves no digits and fails.
    if (!parse_u128(radix == 10 ? literal : literal.substr(2), radix, value)) {
      return err(error(ErrorKind::SyntaxError, "invalid integer (too large)"));
    }
    // Values that fit in 64 bits become Int; 18446744073709551616 (2^64) becomes Int128.
    if (value <= ~static_cast<std::uint64_t>(0)) {
      token.kind = TokenKind::Int;
      token.u64 = static_cast<std::uint64_t>(value);
    } else {
      token.kind = TokenKind::Int128;
      token.u128 = value;
    }
  }
  // text is the source slice, prefix and underscores included, not the cleaned copy.
  token.text = rest_.substr(0, len);
  advance(len);
  return true;
}

// Names used in messages; Int and Int128 both read "integer", and a value outside the enum falls
// through to "token".
std::string_view token_name(TokenKind kind) {
  switch (kind) {
    case TokenKind::TemplateData:
      return "template-data";
    case TokenKind::VariableStart:
      return "start of variable block";
    case TokenKind::VariableEnd:
      return "end of variable block";
    case TokenKind::BlockStart:
      return "start of block";
    case TokenKind::BlockEnd:
      return "end of block";
    case TokenKind::Ident:
      return "identifier";
    case TokenKind::String:
      return "string";
    case TokenKind::Int:
    case TokenKind::Int128:
      return "integer";
    case TokenKind::Float:
      return "float";
    case TokenKind::Plus:
      return "`+`";
    case TokenKind::Minus:
      return "`-`";
    case TokenKind::Mul:
      return "`*`";
    case TokenKind::Div:
      return "`/`";
    case TokenKind::FloorDiv:
      return "`//`";
    case TokenKind::Pow:
      return "`**`";
    case TokenKind::Mod:
      return "`%`";
    case TokenKind::Dot:
      return "`.`";
    case TokenKind::Comma:
      return "`,`";
    case TokenKind::Colon:
      return "`:`";
    case TokenKind::Tilde:
      return "`~`";
    case TokenKind::Assign:
      return "`=`";
    case TokenKind::Pipe:
      return "`|`";
    case TokenKind::Eq:
      return "`==`";
    case TokenKind::Ne:
      return "`!=`";
    case TokenKind::Gt:
      return "`>`";
    case TokenKind::Gte:
      return "`>=`";
    case TokenKind::Lt:
      return "`<`";
    case TokenKind::Lte:
      return "`<=`";
    case TokenKind::BracketOpen:
      return "`[`";
    case TokenKind::BracketClose:
      return "`]`";
    case TokenKind::ParenOpen:
      return "`(`";
    case TokenKind::ParenClose:
      return "`)`";
    case TokenKind::BraceOpen:
      return "`{`";
    case TokenKind::BraceClose:
      return "`}`";
  }
  return "token";
}

}  // namespace velloquin::jinja
