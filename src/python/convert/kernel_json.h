// Validated Python data on its way to the template engine.
#pragma once

#include <Python.h>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "python/convert/conversion_error.h"

namespace velloquin::python {

// The value a render receives for its template's variables. Carried as the JSON tree (objects
// with their keys in ascending byte order) until it is handed to the engine.
using KernelJson = nlohmann::json;

// Python data (the JSON-mode dump of a validated model) to the kernel's value. A value that
// cannot be converted is ConsumerError::Load "could not marshal Python value: {}" with the
// conversion's own text; an exception that passes through is kept whole instead. Leaves no
// Python error set.
Result<KernelJson, ConversionError> to_kernel_json(PyObject* object);

}  // namespace velloquin::python
