/*
 * Builds an entry: vars goes through validate_in_python, the validated object is converted to
 * kernel JSON, and OwnedRef::borrow keeps the prompt; a conversion failure becomes the exception
 * to raise.
 */
#include "python/composition/composition_entry.h"

#include <utility>

#include "base/try.h"
#include "python/errors/error_reporting.h"
#include "python/prompt/validation.h"

namespace velloquin::python {

Result<CompositionEntry, PendingError> make_entry(PyObject* prompt, PyObject* vars,
                                                  std::optional<std::string> variant) {
  VQ_TRY(auto validated, validate_in_python(vars, nullptr));
  auto value = to_kernel_json(validated.get());
  if (!value) return err(std::move(value).error().into_exception());
  return CompositionEntry{std::move(variant), std::move(value).value(), OwnedRef::borrow(prompt)};
}

}  // namespace velloquin::python
