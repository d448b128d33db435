#include "jinja/runtime/template.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <new>
#include <stdexcept>
#include <utility>

#include "jinja/runtime/environment.h"
#include "jinja/runtime/evaluator.h"
#include "jinja/syntax/analysis.h"
#include "jinja/syntax/ast_walk.h"
#include "jinja/syntax/lexer.h"
#include "jinja/syntax/parser.h"

namespace velloquin::jinja {

namespace {

// Prompts with loops print several times their source; starting at a few pages saves the
// first reallocations (each copying everything printed so far).
constexpr std::size_t kMinOutputReserve = 4096;

// What a render that ran out of memory ends with: a render error like the bounds' own.
Error out_of_memory() {
  return Error(ErrorKind::InvalidOperation, "out of memory");
}

Error named(Error error, const std::string& name) {
  error.set_location(name, error.line());
  return error;
}

// Replaces each chosen output statement of `body`, at any depth, by its wrapped form. `chosen`
// is sorted by address.
void wrap_outputs(Body& body, const std::vector<const Stmt*>& chosen, const std::string& filter) {
  for (StmtPtr& stmt : body) {
    for_each_body(*stmt, [&](Body& inner) { wrap_outputs(inner, chosen, filter); });
    const bool output = stmt->kind == StmtKind::Emit || stmt->kind == StmtKind::FilterBlock;
    if (output &&
        std::binary_search(chosen.begin(), chosen.end(), stmt.get(), std::less<const Stmt*>())) {
      stmt = std::make_unique<WrappedStmt>(std::move(stmt), filter);
    }
  }
}

}  // namespace

Template::Template(const Environment& env, std::string name, std::string source)
    : env_(&env),
      name_(std::move(name)),
      source_(std::move(source)),
      escape_(auto_escape_for_name(name_)) {}

Result<std::unique_ptr<Template>, Error> Template::compile(const Environment& env, std::string name,
                                                           std::string source,
                                                           const OutputWrap* wrap) {
  std::unique_ptr<Template> t(new Template(env, std::move(name), std::move(source)));
  try {
    auto body = parse_template(strip_trailing_newline(t->source_), &env.filters(), &env.tests());
    if (!body.ok()) return err(named(std::move(body).error(), t->name_));
    t->body_ = std::move(body).value();
    if (wrap != nullptr) {
      std::vector<const Stmt*> chosen = wrap->select(t->body_);
      std::sort(chosen.begin(), chosen.end(), std::less<const Stmt*>());
      wrap_outputs(t->body_, chosen, wrap->filter);
    }
  } catch (const std::exception& e) {
    // Allocation failure is the only exception the parser can meet.
    return err(named(Error(ErrorKind::InvalidOperation, e.what()), t->name_));
  }
  return t;
}

Result<std::string, Error> Template::render(Value root, Interruption* interruption) const {
  try {
    Evaluator evaluator(*env_, name_, escape_, std::move(root), interruption);
    std::string out;
    out.reserve(std::max<std::size_t>(kMinOutputReserve, source_.size() + source_.size() / 2));
    auto result = evaluator.render(body_, out);
    if (!result.ok()) return err(named(std::move(result).error(), name_));
    return out;
  } catch (const std::bad_alloc&) {
    return err(named(out_of_memory(), name_));
  } catch (const std::length_error&) {
    return err(named(out_of_memory(), name_));
  } catch (const std::exception& e) {
    // Builtins and host callbacks report failures as results; anything thrown still must not
    // leave the engine.
    return err(named(Error(ErrorKind::InvalidOperation, e.what()), name_));
  }
}

Result<std::set<std::string>, Error> Template::undeclared_variables() const {
  try {
    auto names = undeclared_names(body_);
    if (!names.ok()) return err(named(std::move(names).error(), name_));
    return names;
  } catch (const std::exception&) {
    return std::set<std::string>{};
  }
}

}  // namespace velloquin::jinja
