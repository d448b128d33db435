/*
 * Compiles a kernel template: each KernelTemplate owns a fresh strict environment holding the
 * source under the kernel template name, and engine errors become KernelError. With untrusted
 * names, the guard filter is registered, and an output wrap lets guarded_outputs choose, from the
 * parsed body, the output statements the filter fences.
 */
#include "core/kernel_environment.h"

#include <utility>

#include "base/try.h"
#include "core/engine_error.h"
#include "core/guard/guard.h"
#include "core/guard/guard_filter.h"
#include "core/guard/guarded_outputs.h"
#include "jinja/runtime/environment.h"
#include "jinja/runtime/template.h"

namespace velloquin::core {

void make_strict(jinja::Environment& environment) {
  environment.set_undefined_behavior(jinja::UndefinedBehavior::Strict);
}

Result<const jinja::Template*, KernelError> compile_kernel_template(jinja::Environment& environment,
                                                                    std::string source,
                                                                    const jinja::OutputWrap* wrap) {
  // Adds the template, then fetches it back; the returned pointer lives in the environment, so it
  // stays valid only while that environment does.
  auto added = environment.add_template(std::string(kKernelTemplateName), std::move(source), wrap);
  if (!added) return err(map_engine_error(std::move(added).error()));
  auto fetched = environment.get_template(kKernelTemplateName);
  if (!fetched) return err(map_engine_error(std::move(fetched).error()));
  return *fetched;
}

KernelTemplate::KernelTemplate() = default;
KernelTemplate::KernelTemplate(KernelTemplate&&) noexcept = default;
KernelTemplate& KernelTemplate::operator=(KernelTemplate&&) noexcept = default;
KernelTemplate::~KernelTemplate() = default;

Result<KernelTemplate, KernelError> compile_kernel(std::string source,
                                                   const std::set<std::string>& untrusted) {
  // The environment is heap-held, so moving `made` out keeps `compiled` pointing at the same live
  // object.
  KernelTemplate made;
  made.environment = std::make_unique<jinja::Environment>();
  make_strict(*made.environment);
  // With no untrusted names, neither filter nor wrap is installed: the unguarded form CompiledArms
  // builds with an empty set.
  if (untrusted.empty()) {
    VQ_TRY(made.compiled, compile_kernel_template(*made.environment, std::move(source)));
    return made;
  }
  register_guard_filter(*made.environment);
  // The wrap's callback holds `untrusted` by reference.
  const jinja::OutputWrap guard{std::string(kGuardFilterName), [&](const jinja::Body& body) {
                                  return guarded_outputs(body, untrusted);
                                }};
  VQ_TRY(made.compiled, compile_kernel_template(*made.environment, std::move(source), &guard));
  return made;
}

}  // namespace velloquin::core
