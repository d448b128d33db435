// The arms of one definition compiled ahead of rendering, so a render does not compile again.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/kernel_environment.h"
#include "definition/prompt_definition.h"

namespace velloquin::core {

// Top-level context names, searchable by string_view.
using ContextReads = std::set<std::string, std::less<>>;

// Each arm is compiled exactly as a render compiles it (a strict environment; the guard filter
// and the fenced output only in its guarded form), so rendering from here gives the same text
// and the same errors as compiling afresh. Immutable once built: any number of threads may render
// from it at once.
class CompiledArms {
 public:
  // The root body and every variant, unguarded, and guarded as well when some variable is
  // untrusted. An arm that does not compile is left out; a render then compiles it afresh and
  // fails as it always does.
  static std::shared_ptr<const CompiledArms> build(const PromptDefinition& definition);

  // Whether the guard, once enabled, fences anything: some variable is untrusted.
  bool guard_acts() const { return guard_acts_; }

  // The arm compiled, or nullptr when it is not held.
  const KernelTemplate* find(std::string_view label, bool guarded) const;
  // The digest of the arm's stored source, or nullptr for an unknown label.
  const std::string* template_hash(std::string_view label) const;
  // The top-level names the arm chosen by `variant` (absent or "default": the root body) can
  // read from its context, or nullptr when it may see the whole context or is not held.
  const ContextReads* context_reads(std::optional<std::string_view> variant) const;

 private:
  struct Arm {
    std::string label;
    std::string template_hash;
    KernelTemplate unguarded;
    KernelTemplate guarded;
    std::optional<ContextReads> reads;
  };

  const Arm* arm(std::string_view label) const;

  std::vector<Arm> arms_;
  bool guard_acts_ = false;
};

}  // namespace velloquin::core
