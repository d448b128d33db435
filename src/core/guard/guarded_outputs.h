// Which output statements of a parsed template an untrusted value can reach.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "jinja/syntax/ast.h"

namespace velloquin::core {

// The output statements the guard fences: every `{{ ... }}` that mentions an untrusted variable
// or a name bound from one, and every filter block whose filter does.
//
// A name is bound from an untrusted value when a `for` (its targets and `loop`; for a recursive
// loop also the arguments of `loop(...)` inside it), a `set` (a set block through its filter), or
// a `with` binds it from an expression that mentions an untrusted or already bound name. Setting
// an attribute of a namespace from such an expression binds the namespace, and every name that
// may hold it (the names it was bound from, followed back). Bindings are followed through the
// whole template, wherever they stand: a name is fenced a little longer than it lives, never
// less.
std::vector<const jinja::Stmt*> guarded_outputs(const jinja::Body& body,
                                                const std::set<std::string>& untrusted);

}  // namespace velloquin::core
