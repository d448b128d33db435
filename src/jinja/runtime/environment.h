// The engine's entry point: builtin filters, tests and globals, settings, and named templates.
// The dialect is minijinja 2.24's: the syntax, builtins, error texts and output of that engine,
// which the comments call "minijinja" wherever a rule follows it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "jinja/error.h"
#include "jinja/value/function_table.h"
#include "jinja/value/state.h"
#include "jinja/value/value.h"

namespace velloquin::jinja {

class Template;
struct OutputWrap;

// Holds the templates it compiled; they refer back to it, so it must outlive their use.
class Environment {
 public:
  Environment();
  ~Environment();
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  void set_undefined_behavior(UndefinedBehavior behavior) { undefined_ = behavior; }
  UndefinedBehavior undefined_behavior() const { return undefined_; }

  // Registers a filter taking exactly the piped value (further arguments -> "too many
  // arguments"). It shadows a builtin filter of the same name.
  void add_filter(std::string name, std::function<Result<Value, Error>(const Value&)> filter);

  // Compiles the source now; compile errors come back here. A template of the same name is
  // replaced. `wrap`, when given, passes chosen output through a filter (OutputWrap).
  Result<void, Error> add_template(std::string name, std::string source,
                                   const OutputWrap* wrap = nullptr);
  Result<const Template*, Error> get_template(std::string_view name) const;

  // Keys of the globals table, sorted.
  std::vector<std::string> global_names() const { return globals_.names(); }

  const FilterTable& filters() const { return filters_; }
  const TestTable& tests() const { return tests_; }
  const GlobalTable& globals() const { return globals_; }

 private:
  UndefinedBehavior undefined_ = UndefinedBehavior::Lenient;
  FilterTable filters_;
  TestTable tests_;
  GlobalTable globals_;
  std::vector<std::unique_ptr<Template>> templates_;
};

}  // namespace velloquin::jinja
