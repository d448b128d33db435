// Filters, tests and global functions as the environment keeps them: callables in tables of
// names, the builtins shared and static, the environment's own additions beside them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "jinja/error.h"
#include "jinja/value/args.h"
#include "jinja/value/value.h"
#include "jinja/value/value_ops.h"

namespace velloquin::jinja {

class State;  // state.h

using Function = std::function<ValueResult(State&, const Args&)>;
using TestFunction = std::function<velloquin::Result<bool, Error>(State&, const Args&)>;

// A table of named callables: the builtins (shared, static) plus the environment's own
// additions, which shadow builtins of the same name.
template <class F>
class FunctionTable {
 public:
  using Entry = std::pair<std::string_view, F>;

  // Sorted by name; the span must outlive the table (builtins use static storage).
  void set_builtins(std::span<const Entry> sorted) { builtins_ = sorted; }
  void add(std::string name, F function) {
    for (auto& e : added_) {
      if (e.first == name) {
        e.second = std::move(function);
        return;
      }
    }
    added_.emplace_back(std::move(name), std::move(function));
  }
  const F* find(std::string_view name) const {
    if (const F* added = find_added(name)) return added;
    return find_builtin(name);
  }
  // The environment's own callable of that name, if any.
  const F* find_added(std::string_view name) const {
    for (const auto& e : added_)
      if (e.first == name) return &e.second;
    return nullptr;
  }
  // The builtin of that name, if any: static storage, so the pointer stays valid for good.
  const F* find_builtin(std::string_view name) const {
    std::size_t lo = 0, hi = builtins_.size();
    while (lo < hi) {
      std::size_t mid = (lo + hi) / 2;
      int c = builtins_[mid].first.compare(name);
      if (c == 0) return &builtins_[mid].second;
      if (c < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    return nullptr;
  }
  // Every name, sorted and without duplicates.
  std::vector<std::string> names() const;

 private:
  std::span<const Entry> builtins_;
  std::vector<std::pair<std::string, F>> added_;
};

template <class F>
std::vector<std::string> FunctionTable<F>::names() const {
  std::vector<std::string> out;
  out.reserve(builtins_.size() + added_.size());
  for (const auto& e : builtins_) out.emplace_back(e.first);
  for (const auto& e : added_) out.push_back(e.first);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

using FilterTable = FunctionTable<Function>;
using TestTable = FunctionTable<TestFunction>;
using GlobalTable = FunctionTable<Value>;

}  // namespace velloquin::jinja
