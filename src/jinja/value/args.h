// The arguments of a call to a filter, test, global function or object, and how a callable reads
// and converts them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "jinja/error.h"
#include "jinja/value/value.h"

namespace velloquin::jinja {

// The arguments of one call. Keyword arguments are kept by name; a callable that accepts none
// sees them as one trailing map argument (so `upper(a=1)` has too many arguments and
// `dict(a=1)` receives a map). Filters and tests get the piped value as positional[0].
struct Args {
  std::vector<Value> positional;
  std::vector<std::pair<std::string, Value>> kwargs;
  bool has_kwargs = false;  // true even for `f(**{})`

  Args() = default;
  explicit Args(std::vector<Value> pos) : positional(std::move(pos)) {}
  // The keyword arguments as a map value (key-ordered).
  Value kwargs_map() const;
};

// Reads arguments one by one, in declaration order, and reports what the caller got wrong.
//   ArgReader r(args, /*accepts_kwargs=*/true);
//   VQ_TRY(auto value, r.required()); auto width = r.optional(); auto first = r.keyword("first");
//   VQ_CHECK(r.finish());
class ArgReader {
 public:
  ArgReader(const Args& args, bool accepts_kwargs);

  std::size_t positional_count() const { return count_; }
  // The next positional argument; "missing argument" when absent.
  velloquin::Result<Value, Error> required();
  // The same without a copy: the argument stays where it is, valid while this reader lives.
  velloquin::Result<const Value*, Error> required_ref();
  // The next positional argument; nullopt when absent, none or undefined.
  std::optional<Value> optional();
  // The same without a copy: nullptr when absent, none or undefined; valid while this reader
  // lives.
  const Value* optional_ref();
  // The next positional argument as given (absent -> nullopt; none/undefined kept).
  std::optional<Value> raw();
  // All remaining positional arguments.
  std::vector<Value> rest();
  // A keyword argument (only when accepts_kwargs); nullopt when absent, none or undefined.
  std::optional<Value> keyword(std::string_view name);
  // A keyword argument, falling back to the next positional one (for `indent(width=...)`).
  std::optional<Value> positional_or_keyword(std::string_view name);
  // "too many arguments" for unread positionals, "too many arguments: unknown keyword argument
  // 'NAME'" for unread keywords.
  velloquin::Result<void, Error> finish();

 private:
  // The call's own arguments, not copied; plus the keyword arguments as a trailing map for
  // callables that take none.
  const Value& at(std::size_t i) const { return i < given_->size() ? (*given_)[i] : *extra_; }
  const std::vector<Value>* given_;
  std::optional<Value> extra_;
  std::size_t count_;
  const std::vector<std::pair<std::string, Value>>* kwargs_ = nullptr;
  std::vector<bool> kwarg_used_;
  std::size_t next_ = 0;
};

// Argument conversions with the language's error texts ("cannot convert KIND to TYPE").
velloquin::Result<std::int64_t, Error> arg_to_i64(const Value& v,
                                                  std::string_view type_name = "i64");
velloquin::Result<std::size_t, Error> arg_to_usize(const Value& v);
velloquin::Result<bool, Error> arg_to_bool(const Value& v);
velloquin::Result<std::string_view, Error> arg_as_str(const Value& v);  // strings only

}  // namespace velloquin::jinja
