// Prompt.derive: a new prompt from a dict overlay under a merge strategy.
#include <array>
#include <optional>
#include <utility>

#include "python/convert/conversion_error.h"
#include "python/convert/marshal.h"
#include "python/convert/overlay_reader.h"
#include "python/errors/error_reporting.h"
#include "python/prompt/prompt_methods.h"
#include "python/prompt/prompt_object.h"
#include "python/prompt/validator_coverage.h"
#include "python/support/arguments.h"
#include "python/support/internal_fault.h"
#include "python/types/merge_strategy.h"

namespace velloquin::python {
namespace {

// Only overlay may be positional; the two keyword-only parameters are optional, so their slots
// stay nullptr when they are not given.
constexpr std::array<Parameter, 3> kParameters = {{
    {"overlay", /*required=*/true, /*keyword_only=*/false},
    {"validators", /*required=*/false, /*keyword_only=*/true},
    {"strategy", /*required=*/false, /*keyword_only=*/true},
}};

// Absent or None is REPLACE; an int is refused although members compare equal to ints.
std::optional<MergeStrategy> strategy_argument(PyObject* value) {
  // Example: MergeStrategy.MERGE gives Merge, while a plain 1 is refused even though that member
  // compares equal to it.
  if (value == nullptr || value == Py_None) return MergeStrategy::Replace;
  const std::optional<MergeStrategyValue> member = merge_strategy_of(value);
  if (!member) {
    // nullopt tells the caller that a Python error is now set.
    raise_not_an_instance("strategy", value, "MergeStrategy");
    return std::nullopt;
  }
  return *member == MergeStrategyValue::Merge ? MergeStrategy::Merge : MergeStrategy::Replace;
}

// Two stages: Python data into JSON, then JSON into an overlay; a failure in either stage comes
// back as a ConversionError.
Result<PromptOverlay, ConversionError> overlay_argument(PyObject* value) {
  auto converted = to_json(value);
  if (!converted) return err(conversion_failure(std::move(converted).error(), ""));
  auto overlay = read_overlay(std::move(converted).value());
  if (!overlay) return err(ConversionError(std::move(overlay).error()));
  return std::move(overlay).value();
}

PyObject* derive(PyObject* self, PyObject* args, PyObject* kwargs) {
  std::array<PyObject*, kParameters.size()> bound{};
  if (!bind_arguments("derive", kParameters, args, kwargs, bound)) return nullptr;
  // The strategy is checked before the overlay is converted, so a bad strategy is reported even
  // when the overlay is also bad.
  const std::optional<MergeStrategy> strategy = strategy_argument(bound[2]);
  if (!strategy) return nullptr;
  auto overlay = overlay_argument(bound[0]);
  if (!overlay) return std::move(overlay).error().into_exception().raise();

  const PromptState& state = prompt_state_of(self);
  // The new prompt comes from derive_with; this prompt's state is only read, so self stays
  // unchanged.
  auto derived = state.inner.derive_with(std::move(overlay).value(), *strategy);
  if (!derived) return consumer_error_to_pyerr(std::move(derived).error()).raise();

  // There is no way to unbind validators through derive: None keeps the prompt's own.
  OwnedRef validators = (bound[1] != nullptr && bound[1] != Py_None)
                            ? OwnedRef::borrow(bound[1])
                            : OwnedRef::borrow(state.validators.get());
  // Coverage is checked against the derived definition, not this prompt's, before the new prompt
  // is built.
  auto covered = check_validator_coverage(derived->definition(), validators.get());
  if (!covered) return std::move(covered).error().raise();
  return new_prompt(std::move(derived).value(), std::move(validators));
}

}  // namespace

// Entry point for Prompt.derive; all argument checks and errors come from derive above.
PyObject* prompt_derive(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guard_entry<PyObject*>(nullptr, [&] { return derive(self, args, kwargs); });
}

}  // namespace velloquin::python
