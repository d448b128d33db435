#include "core/guard/guard.h"

#include "base/markup_escape.h"

namespace velloquin::core {
namespace {

// ---- advisory override ----------------------------------------------------------------------

constexpr std::string_view kMissingPrefix =
    "a guard advisory override must reference the delimiter contract; missing: ";

bool contains(std::string_view text, std::string_view needle) {
  return text.find(needle) != std::string_view::npos;
}

bool mentions_escaping(std::string_view text) {
  return contains(text, "&amp;") || contains(text, "&lt;") || contains(text, "&gt;") ||
         contains(text, "escap");
}

bool has_untrusted_variable(const PromptDefinition& definition) {
  for (const auto& [name, variable] : definition.variables) {
    if (!variable.trusted) return true;
  }
  return false;
}

}  // namespace

std::set<std::string> untrusted_fields(const PromptDefinition& definition) {
  std::set<std::string> names;
  for (const auto& [name, variable] : definition.variables) {
    if (!variable.trusted) names.insert(name);
  }
  return names;
}

Result<std::optional<std::string>, KernelError> build_guard_text(const PromptDefinition& definition,
                                                                 const GuardConfig& guard) {
  if (!guard.enabled || !has_untrusted_variable(definition)) {
    return std::optional<std::string>();
  }
  if (!guard.advisory) return std::optional<std::string>(std::string(kDefaultGuardAdvisory));

  const std::string& advisory = *guard.advisory;
  std::string missing;
  auto miss = [&](std::string_view item) {
    if (!missing.empty()) missing += ", ";
    missing += item;
  };
  if (!contains(advisory, kUntrustedOpenTag)) miss("opening tag `<untrusted>`");
  if (!contains(advisory, kUntrustedCloseTag)) miss("closing tag `</untrusted>`");
  if (!mentions_escaping(advisory)) miss("escape indication (`&amp;`/`&lt;`/`&gt;` or \"escap\")");
  if (!missing.empty()) {
    return err(KernelError{KernelError::Kind::InvalidGuardAdvisory,
                           std::string(kMissingPrefix) + missing});
  }
  return std::optional<std::string>(advisory);
}

std::string guard_wrap_text(std::string_view text) {
  std::string out;
  out.reserve(kUntrustedOpenTag.size() + text.size() + kUntrustedCloseTag.size());
  out += kUntrustedOpenTag;
  append_markup_escaped<MarkupEscape::Text>(out, text);
  out += kUntrustedCloseTag;
  return out;
}

}  // namespace velloquin::core
