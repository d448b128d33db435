// One compiled template: its source, its parsed statements, and rendering.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/result.h"
#include "jinja/error.h"
#include "jinja/runtime/interruption.h"
#include "jinja/syntax/ast.h"
#include "jinja/value/auto_escape.h"
#include "jinja/value/value.h"

namespace velloquin::jinja {

class Environment;

// Output the host wants passed through one of the environment's filters before it is printed.
// `select` reads the parsed tree once, when the template compiles, and names output statements
// (EmitStmt, FilterBlockStmt) of it; each then prints `filter` applied to the text it would have
// printed, and that result as it stands. An undefined value fails as it would unwrapped.
struct OutputWrap {
  std::string filter;
  std::function<std::vector<const Stmt*>(const Body&)> select;
};

class Template {
 public:
  // Compiles `source` (after removing one trailing newline); errors carry NAME and LINE.
  static Result<std::unique_ptr<Template>, Error> compile(const Environment& env, std::string name,
                                                          std::string source,
                                                          const OutputWrap* wrap = nullptr);

  Template(const Template&) = delete;
  Template& operator=(const Template&) = delete;

  const std::string& name() const { return name_; }
  // Renders with `root` (normally a map) as the context. Never throws. `interruption`, when
  // given, can stop a long render (Interruption). Any number of threads may render one
  // template at once.
  Result<std::string, Error> render(Value root, Interruption* interruption = nullptr) const;

  // Names the template reads from its context without assigning them first (globals
  // included). Attribute chains are not tracked: only root names are reported.
  Result<std::set<std::string>, Error> undeclared_variables() const;

 private:
  Template(const Environment& env, std::string name, std::string source);

  const Environment* env_;
  std::string name_;
  std::string source_;  // the tree's names and text point into it
  AutoEscape escape_;
  Body body_;
};

}  // namespace velloquin::jinja
