// The one way the kernel sets up the template engine: a fresh environment per operation, strict
// about undefined values, holding one template named "kernel".
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "base/result.h"
#include "core/kernel_error.h"

namespace velloquin::jinja {
class Environment;
class Template;
struct OutputWrap;
}  // namespace velloquin::jinja

namespace velloquin::core {

// The name of the one template every kernel environment holds; engine texts end in
// " (in kernel:N)".
inline constexpr std::string_view kKernelTemplateName = "kernel";

// Everything but undefined handling stays at the engine's defaults: the template name has no
// suffix, so nothing is auto-escaped, and there is no loader to include from.
void make_strict(jinja::Environment& environment);

// Compiles `source` as the template "kernel" and fetches it back; engine failures of either step
// are classified into kernel error kinds. `wrap`, when given, passes chosen output through a
// filter.
Result<const jinja::Template*, KernelError> compile_kernel_template(
    jinja::Environment& environment, std::string source, const jinja::OutputWrap* wrap = nullptr);

// A kernel environment with its one compiled template, which lives as long as the environment.
struct KernelTemplate {
  std::unique_ptr<jinja::Environment> environment;
  const jinja::Template* compiled = nullptr;

  KernelTemplate();
  KernelTemplate(KernelTemplate&&) noexcept;
  KernelTemplate& operator=(KernelTemplate&&) noexcept;
  ~KernelTemplate();
};

// `source` compiled in a fresh strict environment. With untrusted names it is the guarded form:
// the environment has the guard filter, and every output an untrusted value can reach prints
// through it (guarded_outputs); the source itself is compiled as it stands.
Result<KernelTemplate, KernelError> compile_kernel(std::string source,
                                                   const std::set<std::string>& untrusted = {});

}  // namespace velloquin::core
