/*
 * Checks, when a prompt is built, that the validators class declares in its model_fields every
 * variable the definition marks validation_required. required_names collects those names;
 * check_validator_coverage fails on the first one that is missing or when no usable class was
 * given. Each failure is a single validation row naming the field. An exception that passes
 * through, as take_if_passing reports it, is returned in place of a row.
 */
#include "python/prompt/validator_coverage.h"

#include <string>
#include <utility>
#include <vector>

#include "base/try.h"
#include "library/error.h"
#include "python/errors/error_reporting.h"
#include "python/errors/passing_exception.h"
#include "python/support/py_ref.h"
#include "python/support/py_text.h"

namespace velloquin::python {
namespace {

PendingError coverage_failure(std::string field, std::string message) {
  std::vector<FieldError> rows;
  rows.push_back({std::move(field), std::string(error::code::kValidation), std::move(message)});
  return consumer_error_to_pyerr(ConsumerError::Validation{std::move(rows)});
}

// Names come in the iteration order of definition.variables, which decides which missing name is
// reported first.
std::vector<std::string> required_names(const core::PromptDefinition& definition) {
  std::vector<std::string> names;
  for (const auto& [name, variable] : definition.variables) {
    if (variable.validation_required) names.push_back(name);
  }
  return names;
}

// `name in model_fields`; an ordinary error raised by the test counts as not declared.
Result<bool, PendingError> declares(PyObject* model_fields, const std::string& name) {
  OwnedRef key = text_object(name);
  // If the key str cannot be made, found is -1, just as if the membership test had raised.
  const int found = key ? PySequence_Contains(model_fields, key.get()) : -1;
  // take_if_passing takes the pending error. Only an exception that passes through is returned; an
  // ordinary one leaves found at -1.
  if (found < 0) {
    if (auto raised = take_if_passing()) return err(std::move(*raised));
  }
  // -1 is not 1, so a test that raised an ordinary error reads as "not declared".
  return found == 1;
}

}  // namespace

Result<void, PendingError> check_validator_coverage(const core::PromptDefinition& definition,
                                                    PyObject* validators) {
  const std::vector<std::string> names = required_names(definition);
  // With no required variables, nothing on validators is read, so even a class without
  // model_fields is accepted.
  if (names.empty()) return {};
  if (validators == nullptr) {
    // Only the first required name is reported, even when several are uncovered.
    return err(coverage_failure(names.front(), "variable `" + names.front() +
                                                   "` has `validation_required = true` but no "
                                                   "validators were supplied at construction"));
  }
  OwnedRef model_fields = OwnedRef::steal(PyObject_GetAttrString(validators, "model_fields"));
  if (!model_fields) {
    if (auto raised = take_if_passing()) return err(std::move(*raised));
    // The field is empty because this failure concerns the class, not any one variable.
    return err(coverage_failure(
        "", "validators must be a Pydantic model class (must have `model_fields`)"));
  }
  for (const std::string& name : names) {
    VQ_TRY(const bool declared, declares(model_fields.get(), name));
    if (!declared) {
      return err(coverage_failure(
          name, "variable `" + name +
                    "` has `validation_required = true` but the supplied validators model does "
                    "not declare this field (introspected via `model_fields`)"));
    }
  }
  return {};
}

}  // namespace velloquin::python
