#include "core/guard/guarded_outputs.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string_view>
#include <utility>

#include "jinja/syntax/ast_walk.h"

namespace velloquin::core {
namespace {

using jinja::Body;
using jinja::Expr;
using jinja::ExprKind;
using jinja::Stmt;
using jinja::StmtKind;
using jinja::Target;

using Names = std::vector<std::string_view>;
using NameSet = std::set<std::string_view, std::less<>>;

// One statement giving `targets` a value computed from `sources`. The value may hold the objects
// of `holders`: the sources except the names of called variables, whose results are new values.
// A mutation sets an attribute of the targets' objects instead of rebinding them.
struct Binding {
  Names targets;
  Names sources;
  Names holders;
  bool mutation = false;
};

// An output statement and the names its printed value is computed from.
struct Output {
  const Stmt* stmt = nullptr;
  Names names;
};

// Reads the tree once: every binding and every output statement, with the names they mention.
class Collector {
 public:
  std::vector<Binding> bindings;
  std::vector<Output> outputs;

  void walk(const Body& body) {
    for (const auto& stmt : body) walk(*stmt);
  }

 private:
  // The bindings of the loops around the statement being read, innermost last: `loop(...)`
  // feeds the targets of the innermost one.
  std::vector<std::size_t> loops_;

  void walk(const Stmt& stmt) {
    switch (stmt.kind) {
      case StmtKind::Emit:
        output(stmt, static_cast<const jinja::EmitStmt&>(stmt).expr.get());
        break;
      case StmtKind::FilterBlock:
        output(stmt, static_cast<const jinja::FilterBlockStmt&>(stmt).filter.get());
        break;
      case StmtKind::For: {
        const auto& f = static_cast<const jinja::ForStmt&>(stmt);
        Binding from;
        read(f.iter.get(), from.sources, from.holders);
        ignore(f.filter.get());
        from.targets.emplace_back("loop");
        const std::size_t index = bind(f.target, std::move(from));
        loops_.push_back(index);
        walk(f.body);
        loops_.pop_back();
        walk(f.else_body);
        return;
      }
      case StmtKind::If:
        for (const auto& branch : static_cast<const jinja::IfStmt&>(stmt).branches) {
          ignore(branch.cond.get());
        }
        break;
      case StmtKind::With:
        for (const auto& [target, value] : static_cast<const jinja::WithStmt&>(stmt).assignments) {
          Binding from;
          read(value.get(), from.sources, from.holders);
          bind(target, std::move(from));
        }
        break;
      case StmtKind::Set: {
        const auto& s = static_cast<const jinja::SetStmt&>(stmt);
        Binding from;
        read(s.value.get(), from.sources, from.holders);
        bind(s.target, std::move(from));
        break;
      }
      case StmtKind::SetBlock: {
        // The body's output is fenced where it stands; the filter can add an untrusted value.
        const auto& s = static_cast<const jinja::SetBlockStmt&>(stmt);
        Binding from;
        read(s.filter.get(), from.sources, from.holders);
        bind(s.target, std::move(from));
        break;
      }
      case StmtKind::AutoEscape:
        ignore(static_cast<const jinja::AutoEscapeStmt&>(stmt).enabled.get());
        break;
      case StmtKind::Do:
        ignore(static_cast<const jinja::DoStmt&>(stmt).call.get());
        break;
      case StmtKind::Text:
      case StmtKind::Wrapped:
        break;
    }
    jinja::for_each_body(stmt, [&](const Body& body) { walk(body); });
  }

  void output(const Stmt& stmt, const Expr* expr) {
    Output out{&stmt, {}};
    Names holders;
    read(expr, out.names, holders);
    outputs.push_back(std::move(out));
  }

  // An expression whose value goes nowhere, read for the `loop(...)` calls it may hold.
  void ignore(const Expr* expr) {
    Names sources, holders;
    read(expr, sources, holders);
  }

  // Adds the variable names `expr` reads to `sources`, and those but called ones to `holders`.
  void read(const Expr* expr, Names& sources, Names& holders) {
    if (expr == nullptr) return;
    if (expr->kind == ExprKind::Var) {
      const std::string_view name = static_cast<const jinja::VarExpr*>(expr)->name;
      sources.push_back(name);
      holders.push_back(name);
      return;
    }
    if (expr->kind == ExprKind::Call) {
      const auto& call = static_cast<const jinja::CallExpr&>(*expr);
      if (call.callee->kind == ExprKind::Var) {
        const std::string_view callee = static_cast<const jinja::VarExpr&>(*call.callee).name;
        sources.push_back(callee);
        const std::size_t first_source = sources.size(), first_holder = holders.size();
        for (const auto& arg : call.args) read(arg.value.get(), sources, holders);
        // A recursive loop walks the call's argument with its own targets.
        if (callee == "loop" && !loops_.empty()) {
          Binding& loop = bindings[loops_.back()];
          loop.sources.insert(loop.sources.end(), sources.begin() + first_source, sources.end());
          loop.holders.insert(loop.holders.end(), holders.begin() + first_holder, holders.end());
        }
        return;
      }
    }
    jinja::for_each_operand(*expr, [&](const Expr& operand) { read(&operand, sources, holders); });
  }

  // Records `from` with the names `target` binds, and a mutation for each namespace attribute
  // it sets. Returns the index of the binding.
  std::size_t bind(const Target& target, Binding from) {
    add_targets(target, from);
    bindings.push_back(std::move(from));
    return bindings.size() - 1;
  }

  void add_targets(const Target& target, Binding& from) {
    switch (target.kind) {
      case Target::Kind::Name:
        from.targets.push_back(target.name);
        break;
      case Target::Kind::Tuple:
        for (const Target& item : target.items) add_targets(item, from);
        break;
      case Target::Kind::Attr: {
        Binding mutation{{}, from.sources, from.holders, true};
        Names ignored;
        read(target.object.get(), mutation.targets, ignored);
        bindings.push_back(std::move(mutation));
        break;
      }
    }
  }
};

bool any_in(const Names& names, const NameSet& set) {
  for (std::string_view name : names) {
    if (set.count(name) != 0) return true;
  }
  return false;
}

// Follows the bindings from the untrusted names: a binding from a tainted name taints its targets;
// a mutated object taints the names that may hold it, followed back through their bindings. Each
// binding fires at most once each way, so the walk is linear in the bindings however they chain.
class Taint {
 public:
  explicit Taint(const std::vector<Binding>& bindings)
      : bindings_(bindings), forward_done_(bindings.size()), back_done_(bindings.size()) {
    for (std::size_t i = 0; i < bindings.size(); ++i) {
      for (std::string_view name : bindings[i].sources) reading_[name].push_back(i);
      if (bindings[i].mutation) continue;
      for (std::string_view name : bindings[i].targets) binding_[name].push_back(i);
    }
  }

  NameSet run(const std::set<std::string>& untrusted) {
    for (const std::string& name : untrusted) taint(name);
    while (!work_.empty()) {
      const auto [name, mutated] = work_.back();
      work_.pop_back();
      mutated ? follow_back(name) : follow(name);
    }
    return std::move(tainted_);
  }

 private:
  void taint(std::string_view name) {
    if (tainted_.insert(name).second) work_.emplace_back(name, false);
  }
  void mutate(std::string_view name) {
    taint(name);
    if (mutated_.insert(name).second) work_.emplace_back(name, true);
  }

  void follow(std::string_view name) {
    const auto found = reading_.find(name);
    if (found == reading_.end()) return;
    for (std::size_t i : found->second) {
      if (forward_done_[i]) continue;
      forward_done_[i] = true;
      for (std::string_view target : bindings_[i].targets) {
        bindings_[i].mutation ? mutate(target) : taint(target);
      }
    }
  }

  void follow_back(std::string_view name) {
    const auto found = binding_.find(name);
    if (found == binding_.end()) return;
    for (std::size_t i : found->second) {
      if (back_done_[i]) continue;
      back_done_[i] = true;
      for (std::string_view holder : bindings_[i].holders) mutate(holder);
    }
  }

  const std::vector<Binding>& bindings_;
  std::vector<bool> forward_done_, back_done_;
  std::map<std::string_view, std::vector<std::size_t>, std::less<>> reading_;  // by source
  std::map<std::string_view, std::vector<std::size_t>, std::less<>> binding_;  // by target
  NameSet tainted_, mutated_;
  std::vector<std::pair<std::string_view, bool>> work_;  // a name newly tainted, or mutated
};

}  // namespace

std::vector<const jinja::Stmt*> guarded_outputs(const jinja::Body& body,
                                                const std::set<std::string>& untrusted) {
  Collector collector;
  collector.walk(body);
  const NameSet tainted = Taint(collector.bindings).run(untrusted);
  std::vector<const Stmt*> chosen;
  for (const Output& output : collector.outputs) {
    if (any_in(output.names, tainted)) chosen.push_back(output.stmt);
  }
  return chosen;
}

}  // namespace velloquin::core
