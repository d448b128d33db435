// The tables of builtin filters, tests and globals, shared by every environment.
#include <algorithm>
#include <array>
#include <string>

#include "jinja/builtins/builtin_filters.h"
#include "jinja/builtins/builtin_globals.h"
#include "jinja/builtins/builtin_registry.h"
#include "jinja/builtins/builtin_tests.h"

namespace velloquin::jinja {

namespace {

// Returns a copy ordered by the entry's `first` member (the name) with its `<`; std::sort is not
// stable, so two entries with the same name could come out in either order.
template <class Entry, std::size_t N>
std::array<Entry, N> sorted(std::array<Entry, N> entries) {
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.first < b.first; });
  return entries;
}

// A global function as a value: callable, printed by name.
class BuiltinFunction : public Object {
 public:
  using Fn = ValueResult (*)(State&, const Args&);
  // Keeps the name as a string_view, so the characters must outlive the object; every caller below
  // passes a string literal.
  BuiltinFunction(std::string_view name, Fn fn) : name_(name), fn_(fn) {}
  // Calling the value from a template forwards the state and arguments unchanged to the plain
  // function pointer.
  ValueResult call(State& state, const Args& args) const override { return fn_(state, args); }
  // Printing such a value gives the qualified C++ name, e.g. "velloquin::jinja::globals::range"
  // for the range global.
  void display(std::string& out) const override {
    out += "velloquin::jinja::globals::";
    out += name_;
  }

 private:
  std::string_view name_;
  Fn fn_;
};

// Wraps a plain function pointer as an object Value, so it can sit in the globals table like any
// other value.
Value function_value(std::string_view name, BuiltinFunction::Fn fn) {
  return Value::object(std::make_shared<BuiltinFunction>(name, fn));
}

}  // namespace

// Several names share one function: "count" and "length", "d" and "default", "e" and "escape".
void register_builtin_filters(FilterTable& table) {
  using E = FilterTable::Entry;
  namespace f = filters;
  // A function-local static: the sorted array is built once, on the first call, and later calls
  // hand set_builtins the same storage instead of rebuilding it.
  static const auto entries = sorted(std::to_array<E>({
      {"abs", f::abs},
      {"attr", f::attr},
      {"batch", f::batch},
      {"bool", f::bool_},
      {"capitalize", f::capitalize},
      {"chain", f::chain},
      {"count", f::length},
      {"d", f::default_},
      {"default", f::default_},
      {"dictsort", f::dictsort},
      {"e", f::escape},
      {"escape", f::escape},
      {"first", f::first},
      {"float", f::float_},
      {"format", f::format},
      {"groupby", f::groupby},
      {"indent", f::indent},
      {"int", f::int_},
      {"items", f::items},
      {"join", f::join},
      {"last", f::last},
      {"length", f::length},
      {"lines", f::lines},
      {"list", f::list},
      {"lower", f::lower},
      {"map", f::map},
      {"max", f::max},
      {"min", f::min},
      {"pprint", f::pprint},
      {"reject", f::reject},
      {"rejectattr", f::rejectattr},
      {"replace", f::replace},
      {"reverse", f::reverse},
      {"round", f::round},
      {"safe", f::safe},
      {"select", f::select},
      {"selectattr", f::selectattr},
      {"slice", f::slice},
      {"sort", f::sort},
      {"split", f::split},
      {"string", f::string},
      {"sum", f::sum},
      {"title", f::title},
      {"tojson", f::tojson},
      {"trim", f::trim},
      {"unique", f::unique},
      {"upper", f::upper},
      {"urlencode", f::urlencode},
      {"zip", f::zip},
  }));
  table.set_builtins(entries);
}

void register_builtin_tests(TestTable& table) {
  using E = TestTable::Entry;
  namespace t = tests;
  // Aliases share one test: "==", "eq" and "equalto"; "<", "lt" and "lessthan"; ">", "gt" and
  // "greaterthan"; "int" and "integer"; "escaped" and "safe".
  static const auto entries = sorted(std::to_array<E>({
      {"!=", t::ne},
      {"<", t::lt},
      {"<=", t::le},
      {"==", t::eq},
      {">", t::gt},
      {">=", t::ge},
      {"boolean", t::boolean},
      {"defined", t::defined},
      {"divisibleby", t::divisibleby},
      {"endingwith", t::endingwith},
      {"eq", t::eq},
      {"equalto", t::eq},
      {"escaped", t::safe},
      {"even", t::even},
      {"false", t::false_},
      {"filter", t::filter},
      {"float", t::float_},
      {"ge", t::ge},
      {"greaterthan", t::gt},
      {"gt", t::gt},
      {"in", t::in},
      {"int", t::integer},
      {"integer", t::integer},
      {"iterable", t::iterable},
      {"le", t::le},
      {"lessthan", t::lt},
      {"lower", t::lower},
      {"lt", t::lt},
      {"mapping", t::mapping},
      {"ne", t::ne},
      {"none", t::none},
      {"number", t::number},
      {"odd", t::odd},
      {"safe", t::safe},
      {"sameas", t::sameas},
      {"sequence", t::sequence},
      {"startingwith", t::startingwith},
      {"string", t::string},
      {"test", t::test},
      {"true", t::true_},
      {"undefined", t::undefined},
      {"upper", t::upper},
  }));
  table.set_builtins(entries);
}

void register_builtin_globals(GlobalTable& table) {
  using E = GlobalTable::Entry;
  // The four function objects are created once with the static array, so every table this is
  // called on receives the same shared objects.
  static const auto entries = sorted(std::to_array<E>({
      {"debug", function_value("debug", globals::debug)},
      {"dict", function_value("dict", globals::dict)},
      {"namespace", function_value("namespace", globals::namespace_)},
      {"range", function_value("range", globals::range)},
  }));
  table.set_builtins(entries);
}

}  // namespace velloquin::jinja
