// The names one scope binds, in the order they were first bound.
#pragma once

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "jinja/value/value.h"

namespace velloquin::jinja {

// Most scopes bind a handful of names, found fastest by a scan; a scope that binds many (a
// template of thousands of `set` statements) is indexed, so binding and reading stay constant
// time however many names it holds.
class FrameLocals {
 public:
  using Entry = std::pair<std::string_view, Value>;

  const Value* find(std::string_view name) const {
    const std::size_t at = position(name);
    return at == kAbsent ? nullptr : &entries_[at].second;
  }

  void set(std::string_view name, Value value) {
    if (const std::size_t at = position(name); at != kAbsent) {
      entries_[at].second = std::move(value);
      return;
    }
    entries_.emplace_back(name, std::move(value));
    if (!index_.empty()) {
      index_.emplace(name, entries_.size() - 1);
    } else if (entries_.size() > kScanned) {
      for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
    }
  }

  void clear() {
    entries_.clear();
    index_.clear();
  }

  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  static constexpr std::size_t kScanned = 16;
  static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);

  std::size_t position(std::string_view name) const {
    if (!index_.empty()) {
      auto at = index_.find(name);
      return at == index_.end() ? kAbsent : at->second;
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].first == name) return i;
    }
    return kAbsent;
  }

  std::vector<Entry> entries_;
  std::unordered_map<std::string_view, std::size_t> index_;
};

}  // namespace velloquin::jinja
