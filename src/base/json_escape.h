// The characters of a JSON string as every writer of JSON text in the library escapes them.
#pragma once

#include <string>
#include <string_view>

namespace velloquin {

// `text` between quotes: `"` and `\` and the control characters with a two-character escape
// (\b \t \n \f \r) as those, other control characters as `\u00xx`, and, when `html_safe`, also
// `<`, `>`, `&` and `'` as `\u00xx`, so that the text can sit inside HTML. Everything else,
// non-ASCII text included, stands as it is; runs without an escape are copied whole.
inline void write_json_chars(std::string& out, std::string_view text, bool html_safe) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\' &&
        (!html_safe || (c != '<' && c != '>' && c != '&' && c != '\''))) {
      continue;
    }
    out.append(text, run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
        break;
    }
  }
  out.append(text, run, text.size() - run);
}

}  // namespace velloquin
