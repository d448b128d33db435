/*
 * Sorts Python exceptions into those a conversion may fold or drop and those that must reach the
 * caller untouched.
 */
#include "python/errors/passing_exception.h"

namespace velloquin::python {

bool passes_through(PyObject* exception) {
  return !PyErr_GivenExceptionMatches(exception, PyExc_Exception) ||
         PyErr_GivenExceptionMatches(exception, PyExc_MemoryError);
}

std::optional<PendingError> take_if_passing() {
  PendingError current = PendingError::take_current();
  if (passes_through(current.exception())) return current;
  return std::nullopt;
}

}  // namespace velloquin::python
