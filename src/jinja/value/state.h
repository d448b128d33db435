// What a callable may ask of the render in progress. The evaluator implements it; filters,
// tests, global functions and objects see only this.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jinja/value/auto_escape.h"
#include "jinja/value/function_table.h"
#include "jinja/value/value.h"

namespace velloquin::jinja {

enum class UndefinedBehavior : std::uint8_t { Lenient, Strict };

class State {
 public:
  virtual ~State() = default;
  virtual UndefinedBehavior undefined_behavior() const = 0;
  virtual AutoEscape auto_escape() const = 0;
  virtual const Function* find_filter(std::string_view name) const = 0;
  virtual const TestFunction* find_test(std::string_view name) const = 0;
  // The template's name (debug()).
  virtual std::string_view template_name() const = 0;
  // Every visible variable, sorted by name (debug()).
  virtual std::vector<std::pair<std::string, Value>> visible_variables() const = 0;
  virtual std::vector<std::string> filter_names() const = 0;
  virtual std::vector<std::string> test_names() const = 0;
  virtual std::vector<std::string> global_names() const = 0;

  bool strict() const { return undefined_behavior() == UndefinedBehavior::Strict; }
};

}  // namespace velloquin::jinja
