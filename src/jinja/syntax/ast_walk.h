// The children of a tree node, for passes that treat most kinds alike.
#pragma once

#include <type_traits>

#include "jinja/syntax/ast.h"

namespace velloquin::jinja {

// Calls visit(const Expr&) on each operand of `e` that is present, in the order they are
// evaluated: source order, except that `a if b else c` reads its condition first. The parser's
// nesting heights, the evaluator's error lines, the analysis of undeclared names and the guard
// all walk operands through this one function.
template <class Visit>
void for_each_operand(const Expr& e, Visit&& visit) {
  auto one = [&](const ExprPtr& operand) {
    if (operand) visit(static_cast<const Expr&>(*operand));
  };
  auto args = [&](const std::vector<Arg>& list) {
    for (const Arg& arg : list) one(arg.value);
  };
  switch (e.kind) {
    case ExprKind::Const:
    case ExprKind::Var:
      break;
    case ExprKind::List:
      for (const auto& item : static_cast<const ListExpr&>(e).items) one(item);
      break;
    case ExprKind::Map: {
      const auto& m = static_cast<const MapExpr&>(e);
      for (std::size_t i = 0; i < m.keys.size(); ++i) {
        one(m.keys[i]);
        one(m.values[i]);
      }
      break;
    }
    case ExprKind::Neg:
    case ExprKind::Not:
      one(static_cast<const UnaryExpr&>(e).operand);
      break;
    case ExprKind::Arith:
      one(static_cast<const ArithExpr&>(e).left);
      one(static_cast<const ArithExpr&>(e).right);
      break;
    case ExprKind::And:
    case ExprKind::Or:
      one(static_cast<const LogicExpr&>(e).left);
      one(static_cast<const LogicExpr&>(e).right);
      break;
    case ExprKind::Compare: {
      const auto& c = static_cast<const CompareExpr&>(e);
      one(c.first);
      for (const auto& [op, operand] : c.rest) one(operand);
      break;
    }
    case ExprKind::Cond: {
      const auto& c = static_cast<const CondExpr&>(e);
      one(c.cond);
      one(c.then);
      one(c.otherwise);
      break;
    }
    case ExprKind::GetAttr:
      one(static_cast<const GetAttrExpr&>(e).object);
      break;
    case ExprKind::GetItem:
      one(static_cast<const GetItemExpr&>(e).object);
      one(static_cast<const GetItemExpr&>(e).index);
      break;
    case ExprKind::Slice: {
      const auto& s = static_cast<const SliceExpr&>(e);
      one(s.object);
      one(s.start);
      one(s.stop);
      one(s.step);
      break;
    }
    case ExprKind::Call:
      one(static_cast<const CallExpr&>(e).callee);
      args(static_cast<const CallExpr&>(e).args);
      break;
    case ExprKind::Filter:
      one(static_cast<const FilterExpr&>(e).object);
      args(static_cast<const FilterExpr&>(e).args);
      break;
    case ExprKind::Test:
      one(static_cast<const TestExpr&>(e).object);
      args(static_cast<const TestExpr&>(e).args);
      break;
  }
}

// `stmt` as the statement type T, const when `stmt` is.
template <class T, class S>
auto& stmt_as(S& stmt) {
  if constexpr (std::is_const_v<S>) {
    return static_cast<const T&>(stmt);
  } else {
    return static_cast<T&>(stmt);
  }
}

// Calls visit(Body&) on each statement list nested directly in `stmt` (const when `stmt` is):
// loop and else bodies, every branch, the bodies of blocks. A wrapped statement holds a
// statement, not a list.
template <class S, class Visit>
requires std::is_same_v<std::remove_const_t<S>, Stmt>
void for_each_body(S& stmt, Visit&& visit) {
  switch (stmt.kind) {
    case StmtKind::Text:
    case StmtKind::Emit:
    case StmtKind::Set:
    case StmtKind::Do:
    case StmtKind::Wrapped:
      break;
    case StmtKind::For:
      visit(stmt_as<ForStmt>(stmt).body);
      visit(stmt_as<ForStmt>(stmt).else_body);
      break;
    case StmtKind::If:
      for (auto& branch : stmt_as<IfStmt>(stmt).branches) visit(branch.body);
      visit(stmt_as<IfStmt>(stmt).else_body);
      break;
    case StmtKind::With:
      visit(stmt_as<WithStmt>(stmt).body);
      break;
    case StmtKind::SetBlock:
      visit(stmt_as<SetBlockStmt>(stmt).body);
      break;
    case StmtKind::FilterBlock:
      visit(stmt_as<FilterBlockStmt>(stmt).body);
      break;
    case StmtKind::AutoEscape:
      visit(stmt_as<AutoEscapeStmt>(stmt).body);
      break;
  }
}

}  // namespace velloquin::jinja
