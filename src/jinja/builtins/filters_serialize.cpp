// tojson and urlencode: values written out as JSON text and as URL components.
#include <charconv>
#include <cmath>

#include "base/json_escape.h"
#include "base/stack_guard.h"
#include "base/try.h"
#include "base/utf8.h"
#include "jinja/builtins/builtin_filters.h"
#include "jinja/builtins/builtin_support.h"
#include "jinja/limits.h"

namespace velloquin::jinja::filters {

namespace {

// Finite floats as JSON numbers: shortest digits, plain between 1e-5 and 1e16, else exponent.
void write_json_float(std::string& out, double d) {
  // Zero and magnitudes in [1e-5, 1e16) take the plain display form; anything smaller or larger
  // goes through the scientific branch below.
  double a = std::fabs(d);
  if (a == 0.0 || (a >= 1e-5 && a < 1e16)) {
    write_float_display(out, d);
    return;
  }
  char buf[64];
  // to_chars without a precision yields the shortest digits that round-trip, e.g. 1.5e20 comes out
  // as "1.5e+20".
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  std::size_t e = text.find('e');
  std::string_view mantissa = text.substr(0, e);
  out += mantissa;
  out += 'e';
  std::string_view exp = text.substr(e + 1);
  // The exponent is normalised to bare digits: "+20" becomes "20" and "-07" becomes "-7". The loop
  // after the sign strips leading zeros but always keeps at least one digit.
  if (!exp.empty() && exp[0] == '+') exp.remove_prefix(1);
  bool negative = !exp.empty() && exp[0] == '-';
  if (negative) exp.remove_prefix(1);
  while (exp.size() > 1 && exp[0] == '0') exp.remove_prefix(1);
  if (negative) out += '-';
  out += exp;
}

void write_json_string(std::string& out, std::string_view s, bool html_safe) {
  out += '"';
  write_json_chars(out, s, html_safe);
  out += '"';
}

// Builds JSON text into one buffer by recursing through values. The same writer serves both tojson
// and plain_json. depth counts the current nesting level and also sets how far indented lines are
// pushed in.
class JsonWriter {
 public:
  JsonWriter(std::optional<std::size_t> indent, bool html_safe)
      : indent_(indent), html_safe_(html_safe) {}

  velloquin::Result<void, Error> write(const Value& v, std::size_t depth) {
    // Nesting deeper than kMaxJsonNesting, or a stack with too little room, fails the whole write
    // instead of recursing further.
    if (depth > kMaxJsonNesting || stack_exhausted())
      return err(invalid_operation("cannot serialize to JSON"));
    // The pace check runs on every value and is given the output size so far. Any failure stops
    // serialisation at once.
    VQ_CHECK(pace_.at(out_.size()));
    switch (v.kind()) {
      case ValueKind::Undefined:
      case ValueKind::None:
        out_ += "null";
        return {};
      case ValueKind::Bool:
        out_ += v.as_bool() ? "true" : "false";
        return {};
      case ValueKind::Number:
        // JSON has no NaN or infinity, so non-finite floats become null, while integers use their
        // display text.
        if (v.is_float()) {
          if (std::isfinite(v.as_float()))
            write_json_float(out_, v.as_float());
          else
            out_ += "null";
        } else {
          v.display(out_);
        }
        return {};
      case ValueKind::String:
        return write_string(v.str());
      case ValueKind::Map:
        return write_map(v, depth);
      case ValueKind::Seq:
      case ValueKind::Iterator:
      case ValueKind::Bytes:
        return write_seq(v, depth);
      // Any other kind is written as a JSON string of its display text.
      default:
        write_json_string(out_, v.to_display_string(), html_safe_);
        return {};
    }
  }

  // Moves the buffer out, so the writer should not be written to after this call.
  std::string take() { return std::move(out_); }

 private:
  // A long string a slice at a time, so that the render is asked between slices.
  velloquin::Result<void, Error> write_string(std::string_view s) {
    constexpr std::size_t kSlice = 64 * 1024;
    out_ += '"';
    // Bytes are written one by one, so a slice may end inside a character.
    for (std::size_t at = 0; at < s.size(); at += kSlice) {
      write_json_chars(out_, s.substr(at, kSlice), html_safe_);
      VQ_CHECK(pace_.at(out_.size()));
    }
    out_ += '"';
    return {};
  }

  void newline(std::size_t depth) {
    if (!indent_) return;
    out_ += '\n';
    // Each level indents by indent_ spaces; for example, indent 2 at depth 3 gives six spaces.
    out_.append(*indent_ * depth, ' ');
  }

  velloquin::Result<void, Error> write_seq(const Value& v, std::size_t depth) {
    // A value with a stored list is written directly; other sequences are first gathered into a
    // temporary vector.
    if (const std::vector<Value>* list = v.items()) return write_items(*list, depth);
    std::vector<Value> items;
    if (v.kind() == ValueKind::Bytes) {
      // Bytes become an array of integers 0–255, so "AB" is written as [65,66].
      for (unsigned char c : v.str()) items.emplace_back(static_cast<int>(c));
    } else {
      auto collected = collect(v);
      if (!collected) return err(invalid_operation("cannot serialize to JSON"));
      items = std::move(*collected);
    }
    return write_items(items, depth);
  }

  velloquin::Result<void, Error> write_items(const std::vector<Value>& items, std::size_t depth) {
    out_ += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
      // A comma goes before every element except the first. With indent 2, [1,2] at depth 0
      // becomes "[\n  1,\n  2\n]".
      if (i) out_ += ',';
      newline(depth + 1);
      VQ_CHECK(write(items[i], depth + 1));
    }
    // An empty list gets no closing newline, so it stays "[]" even with indentation.
    if (!items.empty()) newline(depth);
    out_ += ']';
    return {};
  }

  velloquin::Result<void, Error> write_map(const Value& v, std::size_t depth) {
    if (const Map* map = v.map_data()) {
      // A map's keys are unique, so its entries are what looking up each key would give.
      out_ += '{';
      for (std::size_t i = 0; i < map->entries().size(); ++i) {
        const auto& [k, val] = map->entries()[i];
        VQ_CHECK(write_entry(i == 0, k, val, depth));
      }
      if (map->size() > 0) newline(depth);
      out_ += '}';
      return {};
    }
    // Maps without direct entry storage are walked by collecting their keys and then fetching each
    // value. A key that cannot be fetched is written with a default Value.
    auto keys = collect(v);
    if (!keys) return err(invalid_operation("cannot serialize to JSON"));
    out_ += '{';
    bool first = true;
    for (const auto& k : *keys) {
      auto val = get_item(v, k);
      VQ_CHECK(write_entry(first, k, val ? *val : Value(), depth));
      first = false;
    }
    if (!first) newline(depth);
    out_ += '}';
    return {};
  }

  velloquin::Result<void, Error> write_entry(bool first, const Value& k, const Value& val,
                                             std::size_t depth) {
    if (!first) out_ += ',';
    newline(depth + 1);
    // Keys must be strings or numbers, and numbers are quoted; key 3 becomes "3" and key 1e20
    // becomes "1e20". Other key kinds fail.
    if (k.is_string()) {
      write_json_string(out_, k.str(), html_safe_);
    } else if (k.is_number()) {
      std::string text;
      if (k.is_float())
        write_json_float(text, k.as_float());
      else
        k.display(text);
      write_json_string(out_, text, html_safe_);
    } else {
      return err(invalid_operation("cannot serialize to JSON"));
    }
    // When indenting, a space follows the colon.
    out_ += indent_ ? ": " : ":";
    return write(val, depth + 1);
  }

  std::optional<std::size_t> indent_;
  bool html_safe_;
  std::string out_;
  Pace pace_ = Pace::bytes();
};

// Letters, digits, '/', '.', '-' and '_' pass through unescaped.
bool url_safe(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
         c == '.' || c == '-' || c == '_';
}

void percent_encode(std::string& out, std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  for (unsigned char c : text) {
    if (url_safe(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // Each other byte becomes %XX in uppercase hex, so a space becomes %20 and a two-byte UTF-8
      // character becomes two escapes.
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
}

}  // namespace

ValueResult tojson(State&, const Args& args) {
  ArgReader r(args, true);
  VQ_TRY(auto v, r.required());
  auto indent_arg = r.positional_or_keyword("indent");
  VQ_CHECK(r.finish());
  std::optional<std::size_t> indent;
  if (indent_arg) {
    // A boolean indent of true means two spaces and false means none. Any other value must convert
    // to an unsigned size.
    if (indent_arg->is_bool()) {
      if (indent_arg->as_bool()) indent = 2;
    } else {
      VQ_TRY(indent, arg_to_usize(*indent_arg));
    }
  }
  // tojson always escapes for HTML and returns a safe string, so its output is not escaped again.
  JsonWriter writer(indent, true);
  VQ_CHECK(writer.write(v, 0));
  return Value::safe_string(writer.take());
}

ValueResult urlencode(State&, const Args& args) {
  ArgReader r(args, false);
  VQ_TRY(auto v, r.required());
  VQ_CHECK(r.finish());
  std::string out;
  // A map becomes key=value pairs joined by '&'. Pairs whose value is missing, none or undefined
  // are skipped entirely.
  if (v.kind() == ValueKind::Map) {
    VQ_TRY(auto keys, collect(v));
    for (const auto& k : keys) {
      auto val = get_item(v, k);
      if (!val || val->is_none() || val->is_undefined()) continue;
      if (!out.empty()) out += '&';
      percent_encode(out, k.to_display_string());
      out += '=';
      percent_encode(out, val->to_display_string());
    }
    return Value(std::move(out));
  }
  // None and undefined encode as an empty string.
  if (v.is_none() || v.is_undefined()) return Value("");
  // Strings and bytes are encoded from their raw bytes; other values are encoded from their
  // display text.
  if (v.is_string() || v.kind() == ValueKind::Bytes)
    percent_encode(out, v.str());
  else
    percent_encode(out, v.to_display_string());
  return Value(std::move(out));
}

}  // namespace velloquin::jinja::filters

namespace velloquin::jinja {

// Produces compact JSON with no indentation and no HTML escaping, using the same nesting and pace
// limits as tojson.
velloquin::Result<std::string, Error> plain_json(const Value& v) {
  filters::JsonWriter writer(std::nullopt, false);
  VQ_CHECK(writer.write(v, 0));
  return writer.take();
}

}  // namespace velloquin::jinja
