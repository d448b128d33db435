/*
 * Sets up an environment's filter, test and global tables with the builtins, and keeps its
 * compiled templates in the order they were added, found by name with a linear scan. add_filter
 * wraps a one-value function in the engine's filter signature. add_template compiles before
 * touching the list, so a failed compile leaves an earlier template of that name in place.
 */
#include "jinja/runtime/environment.h"

#include <utility>

#include "base/try.h"
#include "jinja/builtins/builtin_registry.h"
#include "jinja/runtime/template.h"

namespace velloquin::jinja {

Environment::Environment() {
  register_builtin_filters(filters_);
  register_builtin_tests(tests_);
  register_builtin_globals(globals_);
}

Environment::~Environment() = default;

void Environment::add_filter(std::string name,
                             std::function<Result<Value, Error>(const Value&)> filter) {
  // The wrapper checks the arguments itself. Anything beyond the piped value, or any keyword,
  // gives TooManyArguments; no value gives MissingArgument. The State is not passed on.
  filters_.add(std::move(name), [filter = std::move(filter)](State&, const Args& args) {
    if (args.positional.size() > 1 || args.has_kwargs) {
      return ValueResult(err(Error(ErrorKind::TooManyArguments)));
    }
    if (args.positional.empty()) return ValueResult(err(Error(ErrorKind::MissingArgument)));
    return filter(args.positional[0]);
  });
}

Result<void, Error> Environment::add_template(std::string name, std::string source,
                                              const OutputWrap* wrap) {
  VQ_TRY(auto compiled, Template::compile(*this, name, std::move(source), wrap));
  for (auto& existing : templates_) {
    if (existing->name() == name) {
      // The new template takes the old one's place in the list, and the unique_ptr assignment
      // destroys the old one. Pointers that get_template returned for that name must not be used
      // afterwards.
      existing = std::move(compiled);
      return {};
    }
  }
  templates_.push_back(std::move(compiled));
  return {};
}

Result<const Template*, Error> Environment::get_template(std::string_view name) const {
  for (const auto& t : templates_) {
    if (t->name() == name) return static_cast<const Template*>(t.get());
  }
  // The detail reads, for a name x: template "x" does not exist.
  std::string detail = "template ";
  detail += '"';
  detail += name;
  detail += "\" does not exist";
  return err(Error(ErrorKind::TemplateNotFound, std::move(detail)));
}

}  // namespace velloquin::jinja
