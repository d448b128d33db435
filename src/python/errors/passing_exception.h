// Which Python exceptions a conversion may fold into an error of its own, and which reach the
// caller exactly as they were raised.
#pragma once

#include <Python.h>

#include <optional>

#include "python/support/pending_error.h"

namespace velloquin::python {

// Whether `exception` must reach the caller unchanged: an interrupt or an exit (anything that
// is not an Exception: KeyboardInterrupt, SystemExit, GeneratorExit) and MemoryError. Only
// ordinary errors become a conversion's error or are dropped where an answer can do without.
bool passes_through(PyObject* exception);

// For the places that drop or fold an ordinary error: the current exception (one must be set),
// taken, when it passes through; otherwise it is cleared and nullopt returned.
std::optional<PendingError> take_if_passing();

}  // namespace velloquin::python
