/*
 * Implements the cursor that callables use to read their call arguments in order. ArgReader keeps
 * pointers into the caller's Args instead of copying them, so the Args must outlive the reader and
 * every pointer it returns. Positionals are consumed through next_, keywords are matched by name
 * and marked used, and finish rejects anything left unread. The arg_ helpers convert one value
 * each and produce the language's error texts.
 */
#include "jinja/value/args.h"

#include <algorithm>

#include "jinja/value/value_ops.h"

namespace velloquin::jinja {

Value Args::kwargs_map() const {
  MapEntries entries;
  for (const auto& [k, v] : kwargs) entries.emplace_back(Value(k), v);
  return Value::kwargs_map(std::move(entries));
}

// Without keyword support, any keywords present become one extra positional after the real ones:
// count_ grows by one and at() returns extra_ for that index. For example, upper(a=1) gives
// positional [value] and a count_ of 2, so once the value is read, finish reports too many
// arguments.
ArgReader::ArgReader(const Args& args, bool accepts_kwargs)
    : given_(&args.positional), count_(args.positional.size()) {
  if (accepts_kwargs) {
    kwargs_ = &args.kwargs;
  } else if (args.has_kwargs) {
    extra_ = args.kwargs_map();
    ++count_;
  }
  if (kwargs_) kwarg_used_.assign(kwargs_->size(), false);
}

velloquin::Result<Value, Error> ArgReader::required() {
  if (next_ >= count_) return err(Error(ErrorKind::MissingArgument));
  return at(next_++);
}

velloquin::Result<const Value*, Error> ArgReader::required_ref() {
  if (next_ >= count_) return err(Error(ErrorKind::MissingArgument));
  return &at(next_++);
}

std::optional<Value> ArgReader::raw() {
  if (next_ >= count_) return std::nullopt;
  return at(next_++);
}

std::optional<Value> ArgReader::optional() {
  auto v = raw();
  if (!v || v->is_none() || v->is_undefined()) return std::nullopt;
  return v;
}

const Value* ArgReader::optional_ref() {
  if (next_ >= count_) return nullptr;
  const Value& v = at(next_++);
  return v.is_none() || v.is_undefined() ? nullptr : &v;
}

std::vector<Value> ArgReader::rest() {
  std::vector<Value> out;
  // The min keeps the subtraction from wrapping if next_ were ever past count_.
  out.reserve(count_ - std::min(next_, count_));
  for (; next_ < count_; ++next_) out.push_back(at(next_));
  return out;
}

std::optional<Value> ArgReader::keyword(std::string_view name) {
  if (!kwargs_) return std::nullopt;
  for (std::size_t i = 0; i < kwargs_->size(); ++i) {
    if ((*kwargs_)[i].first == name) {
      // The keyword counts as used even when its value is none or undefined, so finish accepts it.
      kwarg_used_[i] = true;
      const Value& v = (*kwargs_)[i].second;
      if (v.is_none() || v.is_undefined()) return std::nullopt;
      return v;
    }
  }
  return std::nullopt;
}

std::optional<Value> ArgReader::positional_or_keyword(std::string_view name) {
  // A positional argument that exists takes priority even when it is none or undefined, and the
  // keyword is then never looked at.
  if (next_ < count_) return optional();
  return keyword(name);
}

velloquin::Result<void, Error> ArgReader::finish() {
  if (next_ < count_) return err(Error(ErrorKind::TooManyArguments));
  if (kwargs_) {
    for (std::size_t i = 0; i < kwargs_->size(); ++i)
      if (!kwarg_used_[i])
        return err(Error(ErrorKind::TooManyArguments,
                         "unknown keyword argument '" + (*kwargs_)[i].first + "'"));
  }
  return {};
}

velloquin::Result<std::int64_t, Error> arg_to_i64(const Value& v, std::string_view type_name) {
  if (auto i = v.to_int64_lossless()) return *i;
  return err(invalid_operation("cannot convert " + std::string(kind_name(v.kind())) + " to " +
                               std::string(type_name)));
}
velloquin::Result<std::size_t, Error> arg_to_usize(const Value& v) {
  auto i = v.to_int64_lossless();
  // Negative numbers fail here just as values without a lossless int64 do; both give "cannot
  // convert KIND to usize".
  if (i && *i >= 0) return static_cast<std::size_t>(*i);
  return err(invalid_operation("cannot convert " + std::string(kind_name(v.kind())) + " to usize"));
}
velloquin::Result<bool, Error> arg_to_bool(const Value& v) {
  if (v.is_bool()) return v.as_bool();
  return err(invalid_operation("cannot convert " + std::string(kind_name(v.kind())) + " to bool"));
}
velloquin::Result<std::string_view, Error> arg_as_str(const Value& v) {
  // The view points into v's string, so it is only valid while v lives.
  if (v.is_string()) return v.str();
  return err(invalid_operation("value is not a string"));
}

}  // namespace velloquin::jinja
