// Filters over text: case, trimming, replacing, splitting, indenting, escaping.
#include <algorithm>
#include <optional>
#include <vector>

#include "base/try.h"
#include "base/unicode_space.h"
#include "base/utf8.h"
#include "jinja/builtins/builtin_filters.h"
#include "jinja/builtins/builtin_support.h"
#include "jinja/unicode/text_case.h"

namespace velloquin::jinja::filters {

namespace {

// The indent filter divides this per-string byte bound by the width to cap how many lines it may
// indent, before any output is written.
constexpr std::size_t kMaxIndentedSize = kMaxStringBytes;

// Reads the single piped value of a filter without parameters.
// The common shape of the case filters: text in, text out, safety kept.
// `f` gives the new text, or a Result of it when it can fail.
template <class F>
ValueResult map_text(State& state, const Args& args, bool keep_safe, F&& f) {
  ArgReader r(args, false);
  // The piped value is only borrowed by pointer. It is turned into text after finish has checked
  // the whole argument list, so argument errors are reported before conversion errors.
  VQ_TRY(const Value* v, r.required_ref());
  VQ_CHECK(r.finish());
  VQ_TRY(auto text, text_input(state, *v));
  velloquin::Result<std::string, Error> mapped = f(text.view());
  // An error from f, such as a pacing stop raised inside paced_case, becomes the filter's error,
  // and no text is produced.
  if (!mapped.ok()) return err(std::move(mapped).error());
  // Safety survives only when the caller asks for it and the input was safe. title passes false,
  // so its output is never marked safe, while upper, lower and capitalize keep it.
  return text_value(std::move(mapped).value(), keep_safe && v->is_safe());
}

// A case mapping paced by the render: its error in place of an incomplete text. (The size of
// the text made is bounded where the filter's value is.)
template <class Mapping>
velloquin::Result<std::string, Error> paced_case(std::string_view s, Mapping mapping) {
  // This state is shared with the progress callback through the context pointer. The callback
  // captures nothing, so pace and the recorded error live here, outside the mapping.
  struct Pacing {
    Pace pace = Pace::steps();
    std::optional<Error> stopped;
  } pacing;
  const Progress progress{[](void* context, std::size_t done) {
                            auto* p = static_cast<Pacing*>(context);
                            auto paced = p->pace.at(done);
                            if (!paced.ok()) p->stopped = std::move(paced).error();
                            // A false return asks the mapping to stop. The partial text it then
                            // returns is thrown away below, and the recorded pace error is
                            // returned in its place.
                            return paced.ok();
                          },
                          &pacing};
  std::string out = mapping(s, progress);
  if (pacing.stopped) return err(std::move(*pacing.stopped));
  return out;
}

// These are the four printable ASCII ranges that hold neither letters, digits nor space: '!' to
// '/', ':' to '@', '[' to '`', and '{' to '~'.
bool is_ascii_punct(char32_t c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

}  // namespace

ValueResult upper(State& state, const Args& args) {
  // The fast path applies only to a lone positional string with no keywords. Every other call,
  // including a malformed one, goes through map_text and gets its argument checks there.
  if (args.positional.size() == 1 && !args.has_kwargs && args.positional[0].is_string()) {
    // ASCII text is mapped byte by byte straight into the result.
    const Value& v = args.positional[0];
    const std::string_view s = v.str();
    // When the ASCII prefix covers the whole string, no byte starts a multi-byte character, so
    // mapping byte by byte cannot split one.
    if (utf8::ascii_prefix(s) == s.size()) {
      char* at = nullptr;
      // The result is allocated at its final size with the input's safety, and every one of its
      // s.size() bytes is written through at by the loop below.
      Value out = Value::string_of_size(s.size(), v.is_safe(), &at);
      // Subtracting 32 moves 'a'..'z' onto 'A'..'Z'. For example, 'q' (113) becomes 'Q' (81);
      // every other byte is copied as is.
      for (const char c : s) *at++ = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
      return out;
    }
  }
  return map_text(state, args, true, [](std::string_view s) {
    return paced_case(s, [](auto t, auto p) { return to_upper(t, p); });
  });
}

ValueResult lower(State& state, const Args& args) {
  return map_text(state, args, true, [](std::string_view s) {
    return paced_case(s, [](auto t, auto p) { return to_lower(t, p); });
  });
}

ValueResult capitalize(State& state, const Args& args) {
  return map_text(state, args, true,
                  [](std::string_view s) -> velloquin::Result<std::string, Error> {
                    std::string out;
                    // Empty input returns an empty string at once, so utf8::next is never called
                    // on an empty view.
                    if (s.empty()) return out;
                    std::size_t i = 0;
                    // utf8::next decodes the first character and moves i past it, so s.substr(i)
                    // starts at the second character. For example, "hELLO" becomes "H" + "ello".
                    append_upper(out, utf8::next(s, i));
                    VQ_TRY(std::string rest,
                           paced_case(s.substr(i), [](auto t, auto p) { return to_lower(t, p); }));
                    out += rest;
                    return out;
                  });
}

ValueResult title(State& state, const Args& args) {
  return map_text(state, args, false,
                  [](std::string_view s) -> velloquin::Result<std::string, Error> {
                    std::string out;
                    out.reserve(s.size());
                    Pace pace = Pace::bytes();
                    // A character is uppercased when it opens the text or follows whitespace or
                    // ASCII punctuation, and lowercased otherwise. For example, "o'neil-smith x"
                    // becomes "O'Neil-Smith X".
                    bool capitalize_next = true;
                    for (std::size_t i = 0; i < s.size();) {
                      char32_t c = utf8::next(s, i);
                      if (capitalize_next)
                        append_upper(out, c);
                      else
                        append_lower(out, c);
                      capitalize_next = is_whitespace(c) || is_ascii_punct(c);
                      // Pace is checked against the output's size after every character, so a long
                      // text is paced while it grows rather than once at the end.
                      VQ_CHECK(pace.at(out.size()));
                    }
                    return out;
                  });
}

ValueResult trim(State& state, const Args& args) {
  ArgReader r(args, false);
  VQ_TRY(const Value* v, r.required_ref());
  // Without chars, whitespace is trimmed. With chars, each of its code points may be stripped from
  // either end, in any order: trim("xxhixy", "xy") gives "hi".
  auto chars = r.optional();
  VQ_CHECK(r.finish());
  VQ_TRY(auto text, text_input(state, *v));
  std::vector<char32_t> set;
  if (chars) {
    VQ_TRY(auto c, text_input(state, *chars));
    std::string_view cs = c;
    // The set holds decoded code points, so a multi-byte character in chars matches whole.
    // Repeated characters in chars change nothing.
    for (std::size_t i = 0; i < cs.size();) set.push_back(utf8::next(cs, i));
  }
  auto strip = [&](char32_t ch) {
    return chars ? std::find(set.begin(), set.end(), ch) != set.end() : is_whitespace(ch);
  };
  std::string_view s = text;
  // Whitespace in ASCII is decided byte by byte; only other characters are decoded.
  auto ascii_space = [&](unsigned char b) {
    // This is always false when chars is given, so the byte-wise loops skip nothing and every
    // character goes through strip. Without chars it matches tab through carriage return, and
    // space.
    return !chars && ((b >= 0x9 && b <= 0xD) || b == ' ');
  };
  std::size_t begin = 0;
  while (begin < s.size() && ascii_space(static_cast<unsigned char>(s[begin]))) ++begin;
  // After the ASCII run, characters are decoded one at a time until strip rejects one. begin only
  // ever moves past whole characters.
  while (begin < s.size()) {
    std::size_t next = begin;
    if (!strip(utf8::next(s, next))) break;
    begin = next;
  }
  std::size_t end = s.size();
  while (end > begin && ascii_space(static_cast<unsigned char>(s[end - 1]))) --end;
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && utf8::is_continuation(s[start])) --start;
    std::size_t probe = start;
    // The character is decoded from its lead byte on a copy of start, so a stripped character
    // moves end back by exactly its own length.
    if (!strip(utf8::next(s, probe))) break;
    end = start;
  }
  // The kept range is copied with the input's safety. If everything was stripped, begin equals end
  // and the result is empty.
  return Value::string_copy(s.substr(begin, end - begin), v->is_safe());
}

namespace {

// Every occurrence of `from` replaced; an empty `from` matches between all characters.
velloquin::Result<std::string, Error> replace_all(std::string_view s, std::string_view from,
                                                  std::string_view to) {
  std::string out;
  Pace pace = Pace::bytes();
  if (from.empty()) {
    // With an empty from, to goes before the first character and after each one, so "ab" with "-"
    // gives "-a-b-". An empty s gives just to.
    out += to;
    for (std::size_t i = 0; i < s.size();) {
      // Stepping by whole UTF-8 characters keeps to from landing inside a multi-byte character.
      std::size_t len = utf8::char_len(s, i);
      out += s.substr(i, len);
      out += to;
      VQ_CHECK(pace.at(out.size()));
      i += len;
    }
    return out;
  }
  std::size_t pos = 0;
  while (true) {
    // The search resumes after each hit, so matches never overlap: replacing "aa" with "b" in
    // "aaa" gives "ba".
    std::size_t hit = s.find(from, pos);
    if (hit == std::string_view::npos) break;
    out += s.substr(pos, hit - pos);
    out += to;
    VQ_CHECK(pace.at(out.size()));
    pos = hit + from.size();
  }
  out += s.substr(pos);
  VQ_CHECK(pace.at(out.size()));
  return out;
}

// The text of an argument escaped under `mode` as a string would be, unless it is safe.
velloquin::Result<std::string, Error> escaped_unless_safe(AutoEscape mode, const Value& v,
                                                          std::string_view text) {
  // A safe argument is used as written. Otherwise its text is escaped as a fresh, unsafe string
  // Value, so the escaping treats it like any string.
  if (v.is_safe()) return std::string(text);
  std::string out;
  VQ_CHECK(write_escaped(out, mode, Value(text)));
  return out;
}

}  // namespace

ValueResult replace(State& state, const Args& args) {
  // Each argument is converted as it is read, so keyword arguments in the place of `from`
  // fail as kwargs, before `to` is found missing.
  ArgReader r(args, false);
  VQ_TRY(auto v, r.required());
  VQ_TRY(auto s, text_input(state, v));
  VQ_TRY(auto from, r.required());
  // from is converted like the other two arguments, but it is never escaped below.
  VQ_TRY(auto f, text_input(state, from));
  VQ_TRY(auto to, r.required());
  VQ_TRY(auto t, text_input(state, to));
  VQ_CHECK(r.finish());
  // With a safe part under escaping, the result is safe: the value and the replacement are
  // escaped unless safe themselves, while the text searched for is matched as written.
  const AutoEscape mode = state.auto_escape();
  // Under escaping, if any part is safe, the value and the replacement are escaped while from is
  // matched as written. For example, with HTML escaping, '<b>'|safe with 'b' replaced by '&' gives
  // '<&amp;>', marked safe. Otherwise the plain texts are replaced and the result is unsafe.
  if (mode != AutoEscape::None && (v.is_safe() || from.is_safe() || to.is_safe())) {
    VQ_TRY(std::string text, escaped_unless_safe(mode, v, s));
    VQ_TRY(std::string replacement, escaped_unless_safe(mode, to, t));
    VQ_TRY(std::string replaced, replace_all(text, f.view(), replacement));
    return Value::safe_string(std::move(replaced));
  }
  VQ_TRY(std::string replaced, replace_all(s.view(), f.view(), t.view()));
  return Value(std::move(replaced));
}

ValueResult safe(State& state, const Args& args) {
  VQ_TRY(auto v, only_value(args));
  VQ_TRY(auto text, text_input(state, v));
  // Any value becomes its text marked safe; nothing is escaped here.
  return Value::safe_string(std::move(text).str());
}

ValueResult string(State& state, const Args& args) {
  VQ_TRY(auto v, only_value(args));
  // A string comes back as it is, safety included. Any other value becomes an unsafe string of its
  // text.
  if (v.is_string()) return v;
  VQ_TRY(auto text, text_input(state, v));
  return Value(std::move(text).str());
}

ValueResult escape(State& state, const Args& args) {
  VQ_TRY(auto v, only_value(args));
  return escape_value(state, v);
}

ValueResult indent(State& state, const Args& args) {
  ArgReader r(args, true);
  VQ_TRY(auto v, r.required());
  auto width_arg = r.positional_or_keyword("width");
  auto first_arg = r.positional_or_keyword("first");
  auto blank_arg = r.positional_or_keyword("blank");
  VQ_CHECK(r.finish());
  // The defaults are a width of 4, the first line not indented, and empty lines not indented.
  std::size_t width = 4;
  if (width_arg) {
    VQ_TRY(width, arg_to_usize(*width_arg));
  }
  bool first = false, blank = false;
  if (first_arg) {
    VQ_TRY(auto b, arg_to_bool(*first_arg));
    first = b;
  }
  if (blank_arg) {
    VQ_TRY(blank, arg_to_bool(*blank_arg));
  }
  VQ_TRY(auto text, text_input(state, v));
  std::string_view s = text;
  auto drop_terminator = [](std::string_view& t) {
    if (!t.empty() && t.back() == '\n') t.remove_suffix(1);
    if (!t.empty() && t.back() == '\r') t.remove_suffix(1);
  };
  // One final '\n', then one final '\r', is dropped before splitting. The loop's own final newline
  // is dropped the same way at the end, so the input's trailing newline is not restored: "a\nb\n"
  // with width 2 gives "a\n  b".
  drop_terminator(s);
  // The result grows by `width` per line: bounded like string repetition.
  std::size_t indented =
      static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')) + (first ? 1 : 0);
  // Dividing the limit, instead of multiplying width by the count, keeps the check from
  // overflowing. A width of 0 adds nothing, so it skips the check.
  if (width > 0 && indented > kMaxIndentedSize / width)
    return err(invalid_operation("indented string is too large"));
  std::string out;
  out.reserve(s.size() + indented * width);
  std::size_t pos = 0;
  bool is_first = true;
  while (true) {
    std::size_t nl = s.find('\n', pos);
    std::string_view line =
        s.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    // The first line is copied as is unless first is set. Empty lines get spaces only with blank.
    // Every line, the last included, is followed by '\n'.
    if (is_first && !first) {
      out += line;
    } else if (line.empty()) {
      if (blank) out.append(width, ' ');
    } else {
      out.append(width, ' ');
      out += line;
    }
    out += '\n';
    is_first = false;
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  std::string_view result = out;
  drop_terminator(result);
  // Cutting out to the trimmed view removes the newline the loop put after the last line.
  out.resize(result.size());
  return text_value(std::move(out), v.is_safe());
}

ValueResult lines(State&, const Args& args) {
  VQ_TRY(auto v, only_value(args));
  VQ_TRY(auto s, string_only(v));
  std::vector<Value> out;
  Pace pace = Pace::items();
  std::string_view text = s;
  std::size_t pos = 0;
  // Lines end at '\n', and a '\r' just before that '\n' is dropped, so "a\r\nb\n" gives ["a",
  // "b"]. No item follows a final newline, an empty string gives an empty list, and a '\r' on a
  // last line without '\n' is kept.
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line =
        text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(text_value(std::string(line), v.is_safe()));
    // The pace counts items made.
    VQ_CHECK(pace.at(out.size()));
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return Value::seq(std::move(out));
}

ValueResult split(State&, const Args& args) {
  ArgReader r(args, false);
  VQ_TRY(auto v, r.required());
  auto sep_arg = r.optional();
  auto max_arg = r.optional();
  VQ_CHECK(r.finish());
  // The arguments are converted before the value is checked.
  std::optional<std::string> sep;
  if (sep_arg) {
    VQ_TRY(auto t, string_only(*sep_arg));
    sep = std::string(t);
  }
  std::optional<std::size_t> max_splits;
  if (max_arg) {
    VQ_TRY(auto n, arg_to_i64(*max_arg));
    // A negative max means no limit; n >= 0 allows at most n splits.
    if (n >= 0) max_splits = static_cast<std::size_t>(n);
  }
  VQ_TRY(auto s, string_only(v));
  bool safe_items = v.is_safe();
  std::vector<Value> out;
  std::string_view text = s;
  Pace pace = Pace::items();
  auto push = [&](std::string_view piece) {
    out.push_back(text_value(std::string(piece), safe_items));
    return pace.at(out.size());
  };
  // With no separator, the text splits on runs of whitespace. Leading whitespace is skipped, and
  // no empty items are made.
  if (!sep) {
    std::size_t i = 0;
    auto skip_space = [&] {
      while (i < text.size()) {
        std::size_t next = i;
        if (!is_whitespace(utf8::next(text, next))) break;
        i = next;
      }
    };
    skip_space();
    while (i < text.size()) {
      // Once max_splits items exist, the rest from i, trailing whitespace included, becomes the
      // last item: "  a b  c " with max 1 gives ["a", "b  c "].
      if (max_splits && out.size() == *max_splits) {
        VQ_CHECK(push(text.substr(i)));
        break;
      }
      std::size_t start = i;
      while (i < text.size()) {
        std::size_t next = i;
        if (is_whitespace(utf8::next(text, next))) break;
        i = next;
      }
      VQ_CHECK(push(text.substr(start, i - start)));
      skip_space();
    }
    return Value::seq(std::move(out));
  }
  std::size_t pos = 0;
  if (sep->empty()) {
    // Matches at every character boundary, both ends included.
    std::size_t last = 0;
    while (true) {
      if (max_splits && out.size() == *max_splits) break;
      if (pos > text.size()) break;
      VQ_CHECK(push(text.substr(last, pos - last)));
      last = pos;
      if (pos == text.size()) {
        pos = text.size() + 1;
        break;
      }
      pos += utf8::char_len(text, pos);
    }
    // The last push takes whatever follows the final split point. When no limit cut the loop
    // short, that is the empty piece at the end.
    VQ_CHECK(push(text.substr(std::min(last, text.size()))));
    return Value::seq(std::move(out));
  }
  // Matches never overlap, and adjacent separators give empty items: "a,,b" split on "," gives
  // ["a", "", "b"]. An empty text gives [""].
  while (true) {
    if (max_splits && out.size() == *max_splits) break;
    std::size_t hit = text.find(*sep, pos);
    if (hit == std::string_view::npos) break;
    VQ_CHECK(push(text.substr(pos, hit - pos)));
    pos = hit + sep->size();
  }
  VQ_CHECK(push(text.substr(pos)));
  return Value::seq(std::move(out));
}

}  // namespace velloquin::jinja::filters
