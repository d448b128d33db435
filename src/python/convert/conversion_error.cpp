/*
 * Turns a conversion failure into one exception: a caller's exception that passes through stays as
 * it was raised, and any other failure becomes a load error.
 */
#include "python/convert/conversion_error.h"

#include <string>
#include <utility>

#include "python/errors/error_reporting.h"

namespace velloquin::python {

PendingError ConversionError::into_exception() && {
  if (auto* raised = std::get_if<PendingError>(&failure_)) return std::move(*raised);
  return consumer_error_to_pyerr(std::get<ConsumerError>(std::move(failure_)));
}

ConversionError conversion_failure(MarshalError error, std::string_view prefix) {
  // A set raised field takes precedence over the text.
  if (error.raised) return PendingError(std::move(error.raised));
  return ConsumerError(ConsumerError::Load{std::string(prefix) + std::move(error.text)});
}

}  // namespace velloquin::python
