#include "jinja/syntax/analysis.h"

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/stack_guard.h"
#include "jinja/syntax/ast_walk.h"

namespace velloquin::jinja {

namespace {

// Each scope keeps the distinct names it binds, and a count per name says in how many open
// scopes it is bound, so a read is one look-up and leaving a scope costs what it bound: the
// walk stays linear in the template's size however many assignments or scopes it has.
class Walker {
 public:
  Walker() {
    push();
    assign("self");
  }

  std::set<std::string> take() { return std::move(found_); }
  // Whether the walk stopped short for want of stack, and in which statement.
  bool exhausted() const { return exhausted_; }
  std::uint32_t line() const { return line_; }

  void walk(const Body& body) {
    for (const auto& stmt : body) walk(*stmt);
  }

 private:
  void push() { scopes_.emplace_back(); }
  void pop() {
    for (const std::string_view name : scopes_.back()) {
      const auto binding = bindings_.find(name);
      if (--binding->second == 0) bindings_.erase(binding);
    }
    scopes_.pop_back();
  }
  void assign(std::string_view name) {
    if (scopes_.back().insert(name).second) ++bindings_[name];
  }

  bool assigned(std::string_view name) const { return bindings_.contains(name); }

  void read(std::string_view name) {
    if (!assigned(name)) found_.emplace(name);
  }

  void walk_scoped(const Body& body) {
    push();
    walk(body);
    pop();
  }

  // Names a target binds; a namespace target reads its namespace instead.
  void assign_target(const Target& target) {
    switch (target.kind) {
      case Target::Kind::Name:
        assign(target.name);
        break;
      case Target::Kind::Attr:
        visit(target.object.get());
        break;
      case Target::Kind::Tuple:
        for (const auto& item : target.items) assign_target(item);
        break;
    }
  }

  // Every step into a statement or an expression asks for stack left: the tree is as tall as
  // the parser allows, and a thread's stack may be small.
  bool stop() {
    if (!exhausted_ && stack_.reached()) exhausted_ = true;
    return exhausted_;
  }

  void walk(const Stmt& stmt) {
    if (stop()) return;
    line_ = stmt.line;
    switch (stmt.kind) {
      case StmtKind::Text:
        break;
      case StmtKind::Emit:
        visit(static_cast<const EmitStmt&>(stmt).expr.get());
        break;
      case StmtKind::For: {
        const auto& f = static_cast<const ForStmt&>(stmt);
        push();
        assign("loop");
        visit(f.iter.get());
        assign_target(f.target);
        visit(f.filter.get());
        walk(f.body);
        pop();
        walk_scoped(f.else_body);
        break;
      }
      case StmtKind::If: {
        const auto& i = static_cast<const IfStmt&>(stmt);
        for (const auto& branch : i.branches) {
          visit(branch.cond.get());
          walk_scoped(branch.body);
        }
        walk_scoped(i.else_body);
        break;
      }
      case StmtKind::With: {
        const auto& w = static_cast<const WithStmt&>(stmt);
        push();
        for (const auto& [target, value] : w.assignments) {
          visit(value.get());
          assign_target(target);
        }
        walk(w.body);
        pop();
        break;
      }
      case StmtKind::Set: {
        const auto& s = static_cast<const SetStmt&>(stmt);
        visit(s.value.get());
        assign_target(s.target);
        break;
      }
      case StmtKind::SetBlock: {
        const auto& s = static_cast<const SetBlockStmt&>(stmt);
        visit(s.filter.get());
        walk_scoped(s.body);
        assign_target(s.target);
        break;
      }
      case StmtKind::FilterBlock: {
        const auto& f = static_cast<const FilterBlockStmt&>(stmt);
        visit(f.filter.get());
        walk_scoped(f.body);
        break;
      }
      case StmtKind::AutoEscape: {
        const auto& a = static_cast<const AutoEscapeStmt&>(stmt);
        visit(a.enabled.get());
        walk_scoped(a.body);
        break;
      }
      case StmtKind::Do:
        visit(static_cast<const DoStmt&>(stmt).call.get());
        break;
      case StmtKind::Wrapped:
        walk(*static_cast<const WrappedStmt&>(stmt).inner);
        break;
    }
  }

  void visit(const Expr* e) {
    if (e == nullptr || stop()) return;
    if (e->kind == ExprKind::Var) read(static_cast<const VarExpr*>(e)->name);
    for_each_operand(*e, [&](const Expr& operand) { visit(&operand); });
  }

  std::vector<std::unordered_set<std::string_view>> scopes_;
  std::unordered_map<std::string_view, std::size_t> bindings_;
  std::set<std::string> found_;
  StackLimit stack_ = StackLimit::current();
  bool exhausted_ = false;
  std::uint32_t line_ = 0;
};

}  // namespace

Result<std::set<std::string>, Error> undeclared_names(const Body& body) {
  Walker walker;
  walker.walk(body);
  if (walker.exhausted()) {
    Error too_deep(ErrorKind::SyntaxError, "template exceeds maximum recursion limits");
    too_deep.set_location("", walker.line());
    return err(std::move(too_deep));
  }
  return walker.take();
}

}  // namespace velloquin::jinja
