// Validated Python data straight into the template engine's value, for a single render.
#pragma once

#include <Python.h>

#include <functional>
#include <memory>
#include <memory_resource>
#include <set>
#include <string>
#include <vector>

#include "base/result.h"
#include "jinja/value/value.h"
#include "python/convert/conversion_error.h"
#include "python/support/py_ref.h"

namespace velloquin::python {

// Python data as an engine value that reads long texts where the Python str objects keep them,
// without copying them, and whose contents are placed together in one arena. The value, and
// every copy of it, must be gone before this object is destroyed (a render's context is
// released when the render returns); the strs are released with it, so the interpreter lock
// must then be held.
struct TemplateValue {
  // Holds the value's contents; declared first, so that it goes last.
  std::unique_ptr<std::pmr::monotonic_buffer_resource> arena;
  std::vector<OwnedRef> text_owners;
  jinja::Value value;
};

// The same conversion as to_kernel_json, with the same accepted data and failure texts
// ("could not marshal Python value: {}"), building the engine's value without the JSON tree in
// between. Maps iterate in ascending byte order of their keys. Leaves no Python error set.
// With `reads`, an entry of the outermost dict whose key is not among them is left out of the
// value, but still checked, so the same data fails alike.
Result<TemplateValue, ConversionError> to_template_value(
    PyObject* object, const std::set<std::string, std::less<>>* reads = nullptr);

}  // namespace velloquin::python
