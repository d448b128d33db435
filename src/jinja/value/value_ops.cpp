/*
 * Implements the expression operators as functions over Value: arithmetic, repetition and
 * concatenation, comparison, containment, attribute and item lookup, slicing, length and
 * iteration. Every arithmetic operator first runs its operands through coerce, which settles on a
 * common 128-bit integer, double or string case. Operand kinds with no rule give an "unsupported
 * types" error, and results that cannot be computed give "unable to calculate". Repetition,
 * slicing and collection grow their output under size limits and report each step to a Pace meter
 * through VQ_CHECK. A ValueIterator is set up by iterate and then drained by next or collect.
 */
#include "jinja/value/value_ops.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/markup_escape.h"
#include "base/try.h"
#include "base/utf8.h"
#include "jinja/value/object.h"
#include "jinja/value/value_data.h"
#include "jinja/value/work_meter.h"

namespace velloquin::jinja {

Error invalid_operation(std::string detail) {
  return Error(ErrorKind::InvalidOperation, std::move(detail));
}

Error undefined_error() {
  return Error(ErrorKind::UndefinedError);
}

std::string_view op_symbol(BinaryOp op) {
  switch (op) {
    case BinaryOp::Add:
      return "+";
    case BinaryOp::Sub:
      return "-";
    case BinaryOp::Mul:
      return "*";
    case BinaryOp::Div:
      return "/";
    case BinaryOp::FloorDiv:
      return "//";
    case BinaryOp::Rem:
      return "%";
    case BinaryOp::Pow:
      return "**";
  }
  // Reached only when op holds a value outside the enumerators, since the switch names all seven.
  return "?";
}

namespace {

// Error for operand kinds the operator has no rule for; the message names both kinds in operand
// order.
Error unsupported(BinaryOp op, const Value& a, const Value& b) {
  return invalid_operation("tried to use " + std::string(op_symbol(op)) +
                           " operator on unsupported types " + std::string(kind_name(a.kind())) +
                           " and " + std::string(kind_name(b.kind())));
}

// Error for supported kinds whose result cannot be computed (overflow, zero divisor, bad
// exponent); the message shows both display forms around the operator symbol.
Error unable(BinaryOp op, const Value& a, const Value& b) {
  std::string detail = "unable to calculate ";
  a.display(detail);
  detail += ' ';
  detail += op_symbol(op);
  detail += ' ';
  b.display(detail);
  return invalid_operation(std::move(detail));
}

// What two operands become before arithmetic.
struct Coerced {
  // Int when both operands are integer or bool and fit in Int128; Float when either is a float;
  // Str when both are strings; None otherwise, which every caller turns into "unsupported types".
  enum class Kind { None, Int, Float, Str } kind = Kind::None;
  Int128 ia = 0, ib = 0;
  double fa = 0, fb = 0;
};

bool int_like(const Value& v) {
  return v.is_integer() || v.is_bool();
}

Coerced coerce(const Value& a, const Value& b) {
  Coerced c;
  // Booleans count as numbers, so a bool paired with an integer takes the Int path.
  bool na = int_like(a) || a.is_float(), nb = int_like(b) || b.is_float();
  if (na && nb) {
    // One float operand promotes both to double; the unchecked dereferences rely on to_double
    // succeeding for every integer, bool and float.
    if (a.is_float() || b.is_float()) {
      c.kind = Coerced::Kind::Float;
      c.fa = *a.to_double();
      c.fb = *b.to_double();
      return c;
    }
    // An integer beyond the signed 128-bit range leaves to_int128 empty, so kind stays None and
    // the caller reports unsupported types rather than overflow.
    auto x = a.to_int128(), y = b.to_int128();
    if (x && y) {
      c.kind = Coerced::Kind::Int;
      c.ia = *x;
      c.ib = *y;
    }
    return c;
  }
  if (a.is_string() && b.is_string()) c.kind = Coerced::Kind::Str;
  return c;
}

// A repetition count: integers up to the unsigned 64-bit range, integral floats and booleans,
// not negative. Counts beyond what fits in memory are refused by the size checks of `repeat`.
std::optional<std::uint64_t> repeat_count(const Value& v) {
  // Negative counts are refused here, so "ab" * -1 is an error rather than an empty string.
  if (auto i = v.to_int64_lossless()) {
    if (*i < 0) return std::nullopt;
    return static_cast<std::uint64_t>(*i);
  }
  // Integers too large for int64 reach this line; only those up to 2^64-1 survive as counts.
  auto u = v.is_integer() ? v.to_uint128() : std::nullopt;
  if (!u || *u > std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
  return static_cast<std::uint64_t>(*u);
}

bool container_operand(const Value& v) {
  return v.is_seq_like() || v.is_map() || v.is_object();
}

bool seq_operand(const Value& v) {
  // An object whose kind is Seq counts as a sequence even though is_seq_like is false for it.
  return v.is_seq_like() || (v.is_object() && v.kind() == ValueKind::Seq);
}

ValueResult repeat(const Value& target, const Value& count) {
  if (target.is_string()) {
    auto n = repeat_count(count);
    if (!n) return err(invalid_operation("strings can only be multiplied with integers"));
    std::string_view s = target.str();
    // An empty string repeats to an empty string before any size check, so "" * n succeeds for
    // every accepted n.
    if (s.empty()) return Value(std::string());
    // Dividing instead of multiplying keeps the size test from overflowing: a 4-byte string may
    // repeat at most kMaxStringBytes / 4 times.
    if (*n > kMaxStringBytes / s.size())
      return err(invalid_operation("repeated string is too large"));
    std::string out;
    out.reserve(s.size() * *n);
    Pace pace = Pace::bytes();
    for (std::size_t i = 0; i < *n; ++i) {
      out += s;
      VQ_CHECK(pace.at(out.size()));
    }
    return Value(std::move(out));
  }
  auto n = repeat_count(count);
  if (!n)
    return err(invalid_operation("sequences and iterables can only be multiplied with integers"));
  // Unsized iterators are refused before collect runs, so nothing is consumed on failure.
  if (target.is_iterator() && !target.iterator_sized())
    return err(invalid_operation("cannot repeat unsized iterables"));
  VQ_TRY(std::vector<Value> items, collect(target));
  // An empty sequence gives an empty iterator whatever the count, which also keeps the division
  // below from dividing by zero.
  if (items.empty()) return Value::iterator({});
  if (*n > kMaxItems / items.size())
    return err(invalid_operation("repeated sequence is too large"));
  std::vector<Value> out;
  out.reserve(items.size() * *n);
  Pace pace = Pace::items();
  for (std::size_t i = 0; i < *n; ++i) {
    out.insert(out.end(), items.begin(), items.end());
    VQ_CHECK(pace.at(out.size()));
  }
  return Value::iterator(std::move(out));
}

// Truncating quotient, moved one step when the remainder is negative: -7 and 2 give q = -3 and
// remainder -1, hence -4; 7 and -2 give q = -3 and remainder 1, so -3 stays.
Int128 floor_div_euclid(Int128 a, Int128 b) {
  Int128 q = a / b;
  if (a % b < 0) return b > 0 ? q - 1 : q + 1;
  return q;
}

// The result is never negative: -7 % 2 is -1, plus 2 gives 1; -7 % -2 is -1, minus -2 gives 1.
Int128 rem_euclid(Int128 a, Int128 b) {
  Int128 r = a % b;
  if (r < 0) r = b < 0 ? r - b : r + b;
  return r;
}

// Same adjustment for doubles. A zero divisor makes fmod NaN, so the comparison is false and the
// truncated infinite or NaN quotient is returned.
double float_div_euclid(double a, double b) {
  double q = std::trunc(a / b);
  if (std::fmod(a, b) < 0) return b > 0 ? q - 1 : q + 1;
  return q;
}

// Only bit 127 set, reinterpreted as signed: -2^127, the one value whose negation does not fit.
constexpr Int128 kInt128Min = static_cast<Int128>(static_cast<UInt128>(1) << 127);

// Square-and-multiply with overflow checks. For base 3 and exp 5 (binary 101): result 3, base 9;
// then base 81; then result 243.
std::optional<Int128> checked_pow(Int128 base, std::uint64_t exp) {
  Int128 result = 1;
  while (exp > 0) {
    if (exp & 1) {
      if (__builtin_mul_overflow(result, base, &result)) return std::nullopt;
    }
    exp >>= 1;
    // Squaring is skipped once exp reaches zero, so an unused square cannot report a false
    // overflow.
    if (exp > 0 && __builtin_mul_overflow(base, base, &base)) return std::nullopt;
  }
  return result;
}

}  // namespace

ValueResult binary_op(BinaryOp op, const Value& a, const Value& b) {
  switch (op) {
    case BinaryOp::Add:
      return add(a, b);
    case BinaryOp::Sub:
      return sub(a, b);
    case BinaryOp::Mul:
      return mul(a, b);
    case BinaryOp::Div:
      return div(a, b);
    case BinaryOp::FloorDiv:
      return floor_div(a, b);
    case BinaryOp::Rem:
      return rem(a, b);
    case BinaryOp::Pow:
      return pow(a, b);
  }
  // Reached only for an op outside the enumerators.
  return err(unsupported(op, a, b));
}

ValueResult add(const Value& a, const Value& b) {
  // Fast path for two 64-bit ints; on overflow it falls through to the Int128 path, so INT64_MAX +
  // 1 still succeeds.
  if (a.tag() == Value::Tag::Int && b.tag() == Value::Tag::Int) {
    std::int64_t r;
    if (!__builtin_add_overflow(a.as_int64(), b.as_int64(), &r)) return Value(r);
  }
  // Sequence concatenation is tested before coercion. The result is an iterator value, sized only
  // when neither side is an unsized iterator.
  if (a.is_seq_like() && b.is_seq_like()) {
    VQ_TRY(std::vector<Value> x, collect(a));
    VQ_TRY(std::vector<Value> y, collect(b));
    x.insert(x.end(), y.begin(), y.end());
    bool sized =
        (!a.is_iterator() || a.iterator_sized()) && (!b.is_iterator() || b.iterator_sized());
    return Value::iterator(std::move(x), sized);
  }
  Coerced c = coerce(a, b);
  switch (c.kind) {
    case Coerced::Kind::Int: {
      Int128 r;
      // Only Int128 overflow reaches this error; smaller sums were already produced.
      if (__builtin_add_overflow(c.ia, c.ib, &r)) return err(unable(BinaryOp::Add, a, b));
      return Value(r);
    }
    case Coerced::Kind::Float:
      return Value(c.fa + c.fb);
    case Coerced::Kind::Str: {
      std::string out;
      out.reserve(a.str().size() + b.str().size());
      out += a.str();
      out += b.str();
      return Value(std::move(out));
    }
    case Coerced::Kind::None:
      break;
  }
  return err(unsupported(BinaryOp::Add, a, b));
}

ValueResult sub(const Value& a, const Value& b) {
  Coerced c = coerce(a, b);
  if (c.kind == Coerced::Kind::Int) {
    Int128 r;
    if (__builtin_sub_overflow(c.ia, c.ib, &r)) return err(unable(BinaryOp::Sub, a, b));
    return Value(r);
  }
  if (c.kind == Coerced::Kind::Float) return Value(c.fa - c.fb);
  return err(unsupported(BinaryOp::Sub, a, b));
}

ValueResult mul(const Value& a, const Value& b) {
  // The string operand wins (left first), then a sequence operand; the other is the count.
  if (a.is_string()) return repeat(a, b);
  if (b.is_string()) return repeat(b, a);
  // Only the first container operand is considered: a map on the left hides a sequence on
  // the right.
  if (container_operand(a)) {
    if (seq_operand(a)) return repeat(a, b);
  } else if (seq_operand(b)) {
    return repeat(b, a);
  }
  Coerced c = coerce(a, b);
  if (c.kind == Coerced::Kind::Int) {
    Int128 r;
    // An Int128 product that overflows becomes "unable to calculate"; lengths that fit are
    // returned as integers.
    if (__builtin_mul_overflow(c.ia, c.ib, &r)) return err(unable(BinaryOp::Mul, a, b));
    return Value(r);
  }
  if (c.kind == Coerced::Kind::Float) return Value(c.fa * c.fb);
  return err(unsupported(BinaryOp::Mul, a, b));
}

ValueResult div(const Value& a, const Value& b) {
  Coerced c = coerce(a, b);
  // Integer division always yields a double, e.g. 7 / 2 gives 3.5; a zero divisor follows IEEE
  // rules (infinity or NaN) rather than raising an error.
  if (c.kind == Coerced::Kind::Int)
    return Value(static_cast<double>(c.ia) / static_cast<double>(c.ib));
  if (c.kind == Coerced::Kind::Float) return Value(c.fa / c.fb);
  return err(unsupported(BinaryOp::Div, a, b));
}

ValueResult floor_div(const Value& a, const Value& b) {
  Coerced c = coerce(a, b);
  if (c.kind == Coerced::Kind::Int) {
    // A zero divisor and -2^127 // -1 (quotient 2^127 does not fit) are rejected before dividing,
    // since both are undefined behaviour for C++ integer division.
    if (c.ib == 0 || (c.ia == kInt128Min && c.ib == -1))
      return err(unable(BinaryOp::FloorDiv, a, b));
    return Value(floor_div_euclid(c.ia, c.ib));
  }
  // The float path has no zero check and returns whatever float_div_euclid computes.
  if (c.kind == Coerced::Kind::Float) return Value(float_div_euclid(c.fa, c.fb));
  return err(unsupported(BinaryOp::FloorDiv, a, b));
}

ValueResult rem(const Value& a, const Value& b) {
  Coerced c = coerce(a, b);
  if (c.kind == Coerced::Kind::Int) {
    if (c.ib == 0 || (c.ia == kInt128Min && c.ib == -1)) return err(unable(BinaryOp::Rem, a, b));
    return Value(rem_euclid(c.ia, c.ib));
  }
  // fmod takes the dividend's sign, unlike the integer path: -7.0 % 2 gives -1.0 while -7 % 2
  // gives 1.
  if (c.kind == Coerced::Kind::Float) return Value(std::fmod(c.fa, c.fb));
  return err(unsupported(BinaryOp::Rem, a, b));
}

ValueResult pow(const Value& a, const Value& b) {
  Coerced c = coerce(a, b);
  if (c.kind == Coerced::Kind::Int) {
    // Negative integer exponents give an error rather than a fractional float, as do exponents
    // above 2^32-1.
    if (c.ib < 0 || c.ib > std::numeric_limits<std::uint32_t>::max())
      return err(unable(BinaryOp::Pow, a, b));
    auto r = checked_pow(c.ia, static_cast<std::uint64_t>(c.ib));
    if (!r) return err(unable(BinaryOp::Pow, a, b));
    return Value(*r);
  }
  // One float operand sends the whole case to std::pow, e.g. 2 ** 0.5.
  if (c.kind == Coerced::Kind::Float) return Value(std::pow(c.fa, c.fb));
  return err(unsupported(BinaryOp::Pow, a, b));
}

ValueResult neg(const Value& a) {
  if (a.is_float()) return Value(-a.as_float());
  if (a.is_integer()) {
    auto i = a.to_int128();
    if (!i) {
      // 2^127 only exists unsigned (the literal), but its negation is the smallest signed value.
      if (a.to_uint128() == static_cast<UInt128>(kInt128Min)) return Value(kInt128Min);
      // Any other integer beyond the signed range has no representable negation.
      return err(Error(ErrorKind::InvalidOperation));
    }
    // Negating -2^127 would overflow Int128.
    if (*i == kInt128Min) return err(invalid_operation("overflow"));
    return Value(-*i);
  }
  return err(Error(ErrorKind::InvalidOperation));
}

// Never fails: every value has a display form, appended in operand order.
Value concat(const Value& a, const Value& b) {
  std::string out;
  a.display(out);
  b.display(out);
  return Value(std::move(out));
}

// Equality uses values_equal; the ordering operators test the sign of compare_values.
bool compare(CompareOp op, const Value& a, const Value& b) {
  switch (op) {
    case CompareOp::Eq:
      return values_equal(a, b);
    case CompareOp::Ne:
      return !values_equal(a, b);
    case CompareOp::Lt:
      return compare_values(a, b) < 0;
    case CompareOp::Le:
      return compare_values(a, b) <= 0;
    case CompareOp::Gt:
      return compare_values(a, b) > 0;
    case CompareOp::Ge:
      return compare_values(a, b) >= 0;
  }
  // Reached only for an op outside the enumerators.
  return false;
}

velloquin::Result<bool, Error> contains(const Value& container, const Value& needle) {
  switch (container.kind()) {
    case ValueKind::Undefined:
      return false;
    case ValueKind::String: {
      if (needle.is_string()) return container.str().find(needle.str()) != std::string_view::npos;
      // A non-string needle is matched by its display form, so 3 in "a3b" is true.
      return container.str().find(needle.to_display_string()) != std::string_view::npos;
    }
    case ValueKind::Map:
      // A Map-kind value without map_data is searched by iterating it and comparing each item.
      if (const Map* m = container.map_data()) return m->find(needle) != nullptr;
      [[fallthrough]];
    case ValueKind::Seq:
    case ValueKind::Iterator: {
      VQ_TRY(auto it, iterate(container));
      while (auto item = it.next())
        if (values_equal(*item, needle)) return true;
      return false;
    }
    default:
      break;
  }
  return err(invalid_operation("cannot perform a containment check on this value"));
}

namespace {

// Python-style index of a possibly negative position; nullopt when out of range.
std::optional<std::size_t> resolve_index(const Value& key, std::size_t size) {
  // A non-integral key yields nullopt. With size 3, -1 becomes 2, while -4 becomes -1 and is
  // refused.
  auto i = key.to_int64_lossless();
  if (!i) return std::nullopt;
  std::int64_t idx = *i;
  if (idx < 0) idx += static_cast<std::int64_t>(size);
  if (idx < 0 || static_cast<std::size_t>(idx) >= size) return std::nullopt;
  return static_cast<std::size_t>(idx);
}

Value string_char_at(const StringData& data, const Value& key) {
  auto idx = resolve_index(key, data.char_count());
  if (!idx) return Value();
  // char_offset turns the character index into a byte offset, and char_len takes one whole UTF-8
  // character from there.
  const std::size_t pos = data.char_offset(*idx);
  return Value(data.text.substr(pos, utf8::char_len(data.text, pos)));
}

}  // namespace

ValueResult get_attr(const Value& base, std::string_view name) {
  switch (base.tag()) {
    case Value::Tag::Undefined:
      return err(undefined_error());
    case Value::Tag::Map: {
      const Value* v = base.map_data()->find(name);
      // A missing key gives undefined, not an error.
      return v ? *v : Value();
    }
    case Value::Tag::Object:
      return base.object_ptr()->get_attr(name);
    default:
      // Attribute access on any other kind yields undefined.
      return Value();
  }
}

ValueResult get_item(const Value& base, const Value& key) {
  switch (base.tag()) {
    case Value::Tag::Undefined:
      return err(undefined_error());
    case Value::Tag::Map: {
      const Value* v = base.map_data()->find(key);
      return v ? *v : Value();
    }
    case Value::Tag::Object:
      return base.object_ptr()->get_item(key);
    case Value::Tag::String:
      return string_char_at(*base.string_data(), key);
    case Value::Tag::Seq:
    case Value::Tag::Iterator: {
      if (const auto* items = base.items()) {
        auto idx = resolve_index(key, items->size());
        return idx ? (*items)[*idx] : Value();
      }
      if (auto r = base.range_spec()) {
        auto idx = resolve_index(key, r->count);
        if (!idx) return Value();
        // A range is indexed arithmetically without storing items: start 2, step 3, index 1 gives
        // 5.
        return Value(r->start + static_cast<std::int64_t>(*idx) * r->step);
      }
      return Value();
    }
    default:
      return Value();
  }
}

namespace {

velloquin::Result<std::optional<std::int64_t>, Error> slice_part(const Value& v) {
  // None and undefined both mean the part was omitted.
  if (v.is_none() || v.is_undefined()) return std::optional<std::int64_t>();
  if (auto i = v.to_int64_lossless()) return std::optional<std::int64_t>(*i);
  return err(invalid_operation("cannot convert " + std::string(kind_name(v.kind())) + " to i64"));
}

// The first position and the end of a slice with a positive step, as Python clamps them.
std::pair<std::size_t, std::size_t> forward_slice_bounds(std::size_t size,
                                                         std::optional<std::int64_t> start,
                                                         std::optional<std::int64_t> stop) {
  const auto n = static_cast<std::int64_t>(size);
  auto clamp = [&](std::optional<std::int64_t> v, std::int64_t dflt) {
    if (!v) return dflt;
    std::int64_t x = *v;
    if (x < 0) x += n;
    return std::clamp<std::int64_t>(x, 0, n);
  };
  return {static_cast<std::size_t>(clamp(start, 0)), static_cast<std::size_t>(clamp(stop, n))};
}

// Characters [first, end) of a text, in one piece: a step of one selects a contiguous run.
std::string_view character_run(const StringData& data, std::size_t first, std::size_t end) {
  // An empty or inverted range such as [4, 2) gives an empty view.
  if (first >= end) return {};
  const std::size_t from = data.char_offset(first);
  return data.text.substr(from, data.char_offset(end) - from);
}

// The characters at `positions` (as slice_positions lists them), in that order. Far apart, each
// is found from the offsets the string keeps; close together, the span they cover is walked once.
velloquin::Result<std::string, Error> selected_characters(const StringData& data,
                                                          const std::vector<std::size_t>& positions,
                                                          std::int64_t step) {
  std::string out;
  if (positions.empty()) return out;
  const std::string_view text = data.text;
  const auto char_at = [&](std::size_t at) { return text.substr(at, utf8::char_len(text, at)); };
  Pace pace = Pace::bytes();
  // Jumps are used for ASCII text and for strides of at least kCharStride; otherwise each
  // character of the covered span is located once by walking it.
  if (data.is_ascii() ||
      static_cast<std::size_t>(step < 0 ? -step : step) >= StringData::kCharStride) {
    for (std::size_t p : positions) {
      out += char_at(data.char_offset(p));
      VQ_CHECK(pace.at(out.size()));
    }
    return out;
  }
  // Positions are monotonic, rising or falling with the step, so the first and last are the
  // extremes.
  const auto [low, high] = std::minmax(positions.front(), positions.back());
  std::vector<std::size_t> starts;
  starts.reserve(high - low + 1);
  Pace walk = Pace::steps();
  for (std::size_t at = data.char_offset(low), n = low; n <= high; ++n) {
    starts.push_back(at);
    at += utf8::char_len(text, at);
    VQ_CHECK(walk.at(starts.size()));
  }
  for (std::size_t p : positions) {
    // starts holds the byte offset of each character from low up to high, so p - low indexes it.
    out += char_at(starts[p - low]);
    VQ_CHECK(pace.at(out.size()));
  }
  return out;
}

// The positions a Python slice selects from a sequence of `size` items.
std::vector<std::size_t> slice_positions(std::size_t size, std::optional<std::int64_t> start,
                                         std::optional<std::int64_t> stop, std::int64_t step) {
  // Positions in slice order. With size 5: step 2 gives 0, 2, 4; step -2 gives 4, 2, 0.
  auto n = static_cast<std::int64_t>(size);
  auto clamp = [&](std::optional<std::int64_t> v, std::int64_t dflt, std::int64_t lo,
                   std::int64_t hi) {
    if (!v) return dflt;
    std::int64_t x = *v;
    if (x < 0) x += n;
    return std::clamp(x, lo, hi);
  };
  std::vector<std::size_t> out;
  if (step > 0) {
    const auto [b, e] = forward_slice_bounds(size, start, stop);
    for (std::size_t i = b; i < e; i += static_cast<std::size_t>(step)) out.push_back(i);
  } else {
    // For negative steps, an omitted start is the last item and an omitted stop is -1, one before
    // the first item, so [::-1] reverses everything; both are clamped to [-1, n-1].
    std::int64_t b = clamp(start, n - 1, -1, n - 1), e = clamp(stop, -1, -1, n - 1);
    for (std::int64_t i = b; i > e; i += step) out.push_back(static_cast<std::size_t>(i));
  }
  return out;
}

}  // namespace

ValueResult slice(const Value& base, const Value& start, const Value& stop, const Value& step) {
  VQ_TRY(auto s, slice_part(start));
  VQ_TRY(auto e, slice_part(stop));
  VQ_TRY(auto st, slice_part(step));
  // An omitted step defaults to 1. Zero is refused before the base is looked at, so it errors even
  // on none.
  std::int64_t stride = st.value_or(1);
  if (stride == 0) return err(invalid_operation("cannot slice by step size of 0"));

  // None and undefined slice to an empty sequence.
  if (base.is_none() || base.is_undefined()) return Value::seq({});
  if (const StringData* data = base.is_string() ? base.string_data() : nullptr) {
    // Step 1 selects a contiguous run, taken as one substring without building positions.
    if (stride == 1) {
      const auto [first, end] = forward_slice_bounds(data->char_count(), s, e);
      return Value(character_run(*data, first, end));
    }
    VQ_TRY(std::string out,
           selected_characters(*data, slice_positions(data->char_count(), s, e, stride), stride));
    return Value(std::move(out));
  }
  if (base.is_seq_like() || (base.is_object() && base.kind() == ValueKind::Seq)) {
    VQ_TRY(auto items, collect(base));
    std::vector<Value> out;
    Pace pace = Pace::items();
    for (std::size_t p : slice_positions(items.size(), s, e, stride)) {
      out.push_back(items[p]);
      VQ_CHECK(pace.at(out.size()));
    }
    // Sliced sequences come back as iterator values, not Seq.
    return Value::iterator(std::move(out));
  }
  return err(invalid_operation("value of type " + std::string(kind_name(base.kind())) +
                               " cannot be sliced"));
}

std::optional<std::size_t> known_length(const Value& v) {
  switch (v.tag()) {
    case Value::Tag::Seq:
      // Strings fall to the default case, so loop.length is unknown for them.
      return v.items()->size();
    case Value::Tag::Map:
      return v.map_data()->size();
    case Value::Tag::Iterator:
      if (auto r = v.range_spec()) return r->count;
      if (v.iterator_sized()) return v.items()->size();
      return std::nullopt;
    case Value::Tag::Object:
      return v.object_ptr()->length();
    default:
      return std::nullopt;
  }
}

velloquin::Result<std::size_t, Error> length(const Value& v) {
  if (v.is_string()) return v.string_data()->char_count();
  // Bytes count by byte, while strings count by UTF-8 character.
  if (v.tag() == Value::Tag::Bytes) return v.str().size();
  if (auto n = known_length(v)) return *n;
  return err(invalid_operation("cannot calculate length of value of type " +
                               std::string(kind_name(v.kind()))));
}

std::optional<Value> ValueIterator::next() {
  // pos_ and end_ are item indexes, except in Chars mode where they are byte offsets.
  if (pos_ >= end_) return std::nullopt;
  switch (mode_) {
    case Mode::Empty:
      return std::nullopt;
    case Mode::Items: {
      // Object iteration reads from its own materialised copy; everything else reads from the
      // source value.
      const auto* items = owned_ ? owned_.get() : source_.items();
      return (*items)[pos_++];
    }
    case Mode::MapKeys:
      return source_.map_data()->entries()[pos_++].first;
    case Mode::Chars: {
      std::string_view text = source_.str();
      std::size_t len = utf8::char_len(text, pos_);
      Value out(text.substr(pos_, len));
      // Advances by the character's byte length, so multibyte characters come out whole.
      pos_ += len;
      return out;
    }
    case Mode::Range: {
      auto r = *source_.range_spec();
      return Value(r.start + static_cast<std::int64_t>(pos_++) * r.step);
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> ValueIterator::remaining() const {
  // In Chars mode end_ - pos_ counts bytes, not characters, so the count is not offered.
  if (!sized_ || mode_ == Mode::Chars) return std::nullopt;
  return end_ - pos_;
}

velloquin::Result<ValueIterator, Error> iterate(const Value& v) {
  ValueIterator it;
  switch (v.tag()) {
    case Value::Tag::Undefined:
    case Value::Tag::None:
      // None and undefined get the default Empty iterator, whose end_ of 0 ends iteration at once.
      return it;
    case Value::Tag::String:
      it.mode_ = ValueIterator::Mode::Chars;
      it.source_ = v;
      it.end_ = v.str().size();
      return it;
    case Value::Tag::Seq:
    case Value::Tag::Iterator:
      it.source_ = v;
      if (auto r = v.range_spec()) {
        it.mode_ = ValueIterator::Mode::Range;
        it.end_ = r->count;
      } else {
        it.mode_ = ValueIterator::Mode::Items;
        it.end_ = v.items()->size();
        // Only the Items mode can be unsized; ranges, characters and map keys keep sized_ true.
        it.sized_ = !v.is_iterator() || v.iterator_sized();
      }
      return it;
    case Value::Tag::Map:
      it.mode_ = ValueIterator::Mode::MapKeys;
      it.source_ = v;
      it.end_ = v.map_data()->size();
      return it;
    case Value::Tag::Object:
      // An object is iterable only if its iterate returns items; they are stored in a shared
      // vector so copies of the iterator can read them.
      if (auto items = v.object_ptr()->iterate()) {
        it.mode_ = ValueIterator::Mode::Items;
        it.end_ = items->size();
        it.owned_ = std::make_shared<const std::vector<Value>>(std::move(*items));
        return it;
      }
      break;
    default:
      break;
  }
  return err(invalid_operation(std::string(kind_name(v.kind())) + " is not iterable"));
}

velloquin::Result<std::vector<Value>, Error> collect(const Value& v) {
  // Values that already hold items return them directly without building an iterator.
  if (const auto* items = v.items()) return *items;
  VQ_TRY(auto it, iterate(v));
  return collect(it);
}

velloquin::Result<std::vector<Value>, Error> collect(ValueIterator& it) {
  std::vector<Value> out;
  // Reserves only when the count is known in advance.
  if (auto n = it.remaining()) out.reserve(*n);
  Pace pace = Pace::items();
  while (auto item = it.next()) {
    out.push_back(std::move(*item));
    VQ_CHECK(pace.at(out.size()));
  }
  return out;
}

MapEntries map_entries(const Value& v) {
  if (const Map* m = v.map_data()) return m->entries();
  MapEntries out;
  if (Object* o = v.object_ptr()) {
    // Object entries pair each key from the object's iteration with its get_item result;
    // non-iterable objects and other values give no entries.
    if (auto keys = o->iterate())
      for (auto& k : *keys) out.emplace_back(k, o->get_item(k));
  }
  return out;
}

void html_escape(std::string& out, std::string_view text) {
  // Uses the attribute escaping mode, which covers the quote and slash characters as well as & <
  // >.
  append_markup_escaped<MarkupEscape::Attribute>(out, text);
}

}  // namespace velloquin::jinja
