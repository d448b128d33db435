#include "core/render.h"

#include <optional>
#include <set>
#include <string>
#include <utility>

#include "base/try.h"
#include "core/compiled_arms.h"
#include "core/engine_error.h"
#include "core/guard/guard.h"
#include "core/hashing.h"
#include "core/kernel_environment.h"
#include "core/variant.h"
#include "jinja/runtime/template.h"

namespace velloquin::core {
namespace {

// The untrusted set is computed only when the guard is enabled; an empty set guards nothing, so a
// disabled guard never costs a look at the tree.
std::set<std::string> guarded_names(const PromptDefinition& definition, const GuardConfig& guard) {
  return guard.enabled ? untrusted_fields(definition) : std::set<std::string>();
}

// Both entry points: `compiled`, when given, was built from `definition`; an arm it holds is
// rendered as it stands, any other is compiled here as it always was.
Result<RenderResult, KernelError> render_arm(const PromptDefinition& definition,
                                             const CompiledArms* compiled,
                                             std::optional<std::string_view> variant,
                                             jinja::Value context, const GuardConfig& guard,
                                             jinja::Interruption* interruption) {
  VQ_TRY(auto arm, resolve_variant(definition, variant));
  // The override is judged before compiling, so a bad override wins over a bad template.
  VQ_TRY(auto advisory, build_guard_text(definition, guard));

  const jinja::Template* kernel_template = nullptr;
  if (compiled != nullptr) {
    const KernelTemplate* held = compiled->find(arm.label, guard.enabled && compiled->guard_acts());
    if (held != nullptr) kernel_template = held->compiled;
  }
  KernelTemplate fresh;
  if (kernel_template == nullptr) {
    VQ_TRY(fresh, compile_kernel(std::string(arm.source), guarded_names(definition, guard)));
    kernel_template = fresh.compiled;
  }
  auto text = kernel_template->render(std::move(context), interruption);
  if (!text) return err(map_engine_error(std::move(text).error()));

  RenderResult result;
  result.text = std::move(text).value();
  result.name = definition.name.str();
  result.variant = std::move(arm.label);
  const std::string* known_hash = compiled ? compiled->template_hash(result.variant) : nullptr;
  result.template_hash = known_hash ? *known_hash : sha256_hex(arm.source);
  result.guard = std::move(advisory);
  return result;
}

}  // namespace

Result<RenderResult, KernelError> render(const PromptDefinition& definition,
                                         std::optional<std::string_view> variant,
                                         jinja::Value context, const GuardConfig& guard,
                                         jinja::Interruption* interruption) {
  return render_arm(definition, nullptr, variant, std::move(context), guard, interruption);
}

Result<RenderResult, KernelError> render(const PromptDefinition& definition,
                                         const CompiledArms& compiled,
                                         std::optional<std::string_view> variant,
                                         jinja::Value context, const GuardConfig& guard,
                                         jinja::Interruption* interruption) {
  return render_arm(definition, &compiled, variant, std::move(context), guard, interruption);
}

Result<RenderResult, KernelError> render(const PromptDefinition& definition,
                                         std::optional<std::string_view> variant,
                                         const nlohmann::json& context, const GuardConfig& guard) {
  return render(definition, variant, jinja::Value::from_json(context), guard);
}

}  // namespace velloquin::core
