// The global functions: range, dict, debug, namespace.
#include "jinja/builtins/builtin_globals.h"

#include "base/try.h"
#include "jinja/builtins/builtin_support.h"
#include "jinja/limits.h"
#include "jinja/value/value_ops.h"

namespace velloquin::jinja::globals {

namespace {

velloquin::Result<std::int64_t, Error> range_arg(const Value& v) {
  // All three range arguments go through this one conversion, to a 64-bit integer, with the type
  // name "isize".
  return arg_to_i64(v, "isize");
}

}  // namespace

ValueResult range(State&, const Args& args) {
  ArgReader r(args, false);
  VQ_TRY(auto first, r.required());
  auto second = r.optional();
  auto third = r.optional();
  VQ_CHECK(r.finish());
  VQ_TRY(auto a, range_arg(first));
  // One argument is the stop, with start 0. Two are start and stop. A third is the step, which may
  // be negative.
  std::int64_t start = 0, stop = a, step = 1;
  if (second) {
    VQ_TRY(auto b, range_arg(*second));
    start = a;
    stop = b;
  }
  if (third) {
    VQ_TRY(step, range_arg(*third));
  }
  if (step == 0) return err(invalid_operation("cannot create range with step of 0"));
  // The span is worked out in 128 bits, so stop minus start cannot overflow at the ends of the
  // 64-bit range. The count is the span divided by |step|, rounded up, or 0 when the span is not
  // positive. range(0, 10, 3) has span 10 and count 4: 0, 3, 6, 9. range(5, 0, -2) has count 3: 5,
  // 3, 1.
  Int128 span = step > 0 ? static_cast<Int128>(stop) - start : static_cast<Int128>(start) - stop;
  Int128 abs_step = step > 0 ? static_cast<Int128>(step) : -static_cast<Int128>(step);
  Int128 count = span <= 0 ? 0 : (span + abs_step - 1) / abs_step;
  if (count > kMaxRangeItems) return err(invalid_operation("range has too many elements"));
  // Only start, step and the bounded count are passed on.
  return Value::range(start, step, static_cast<std::size_t>(count));
}

ValueResult dict(State&, const Args& args) {
  ArgReader r(args, true);
  // A base map is optional. Its entries come first, and each keyword argument is appended after
  // them in the order given.
  auto base = r.optional();
  // Keyword arguments are all read below.
  for (const auto& [name, value] : args.kwargs) r.keyword(name);
  VQ_CHECK(r.finish());
  MapEntries entries;
  if (base) {
    // A base that is not a map fails with a bare InvalidOperation, without detail text.
    if (base->kind() != ValueKind::Map) return err(Error(ErrorKind::InvalidOperation));
    entries = map_entries(*base);
  }
  for (const auto& [name, value] : args.kwargs) entries.emplace_back(Value(name), value);
  return Value::map(std::move(entries));
}

ValueResult debug(State& state, const Args& args) {
  // When called with arguments, debug returns their pretty repr. One value is shown alone; several
  // are shown as a sequence, with the keyword arguments as one trailing map.
  if (!args.positional.empty() || args.has_kwargs) {
    std::vector<Value> values = args.positional;
    if (args.has_kwargs) values.push_back(args.kwargs_map());
    if (values.size() == 1) return Value(values[0].pretty_repr());
    return Value(Value::seq(std::move(values)).pretty_repr());
  }
  auto names_value = [](const std::vector<std::string>& names) {
    std::vector<Value> items;
    items.reserve(names.size());
    for (const auto& n : names) items.emplace_back(n);
    return Value::seq(std::move(items));
  };
  // Four spaces follow every newline, so a nested pretty repr lines up under its field. The env's
  // fields are nested one level deeper, so they get this twice.
  auto indent = [](const std::string& text) {
    std::string out;
    for (char c : text) {
      out += c;
      if (c == '\n') out += "    ";
    }
    return out;
  };
  MapEntries ctx;
  // The ctx field lists the names visible from here, sorted, with their values. The current_block
  // and templates fields are fixed text.
  for (auto& [name, value] : state.visible_variables()) ctx.emplace_back(Value(name), value);
  std::string out = "State {\n";
  out += "    name: " + Value(std::string(state.template_name())).repr() + ",\n";
  out += "    current_block: None,\n";
  out += std::string("    auto_escape: ") +
         (state.auto_escape() == AutoEscape::Html   ? "Html"
          : state.auto_escape() == AutoEscape::Json ? "Json"
                                                    : "None") +
         ",\n";
  out += "    ctx: " + indent(Value::map_in_order(std::move(ctx)).pretty_repr()) + ",\n";
  out += "    env: Environment {\n";
  std::string globals;
  // Only the names of the globals are listed; each value is shown as "...".
  for (const auto& g : state.global_names()) {
    if (!globals.empty()) globals += ", ";
    globals += Value(g).repr() + ": ...";
  }
  out += "        globals: { " + globals + " },\n";
  out += "        tests: " + indent(indent(names_value(state.test_names()).pretty_repr())) + ",\n";
  out +=
      "        filters: " + indent(indent(names_value(state.filter_names()).pretty_repr())) + ",\n";
  out += "        templates: [],\n";
  out += "    },\n}";
  return Value(std::move(out));
}

ValueResult namespace_(State&, const Args& args) {
  ArgReader r(args, true);
  auto base = r.optional();
  // A namespace takes either a map or keyword arguments, never both; both together give
  // TooManyArguments.
  if (base && args.has_kwargs) return err(Error(ErrorKind::TooManyArguments));
  for (const auto& [name, value] : args.kwargs) r.keyword(name);
  VQ_CHECK(r.finish());
  MapEntries entries;
  if (base) {
    if (base->kind() != ValueKind::Map) {
      return err(invalid_operation("expected object or keyword arguments, got " +
                                   std::string(kind_name(base->kind()))));
    }
    entries = map_entries(*base);
  }
  for (const auto& [name, value] : args.kwargs) entries.emplace_back(Value(name), value);
  // The entries become the namespace object's starting attributes. Assigning to an attribute later
  // goes through set_attr on this object.
  return Value::object(make_namespace(std::move(entries)));
}

}  // namespace velloquin::jinja::globals
