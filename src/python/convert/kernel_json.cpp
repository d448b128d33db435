/*
 * Converts Python data to the kernel's JSON value with to_json, wrapping any marshal failure as a
 * conversion error under the marshal prefix.
 */
#include "python/convert/kernel_json.h"

#include <string>
#include <utility>

#include "python/convert/marshal.h"

namespace velloquin::python {

Result<KernelJson, ConversionError> to_kernel_json(PyObject* object) {
  auto converted = to_json(object);
  if (!converted) return err(conversion_failure(std::move(converted).error(), kMarshalPrefix));
  return std::move(converted).value();
}

}  // namespace velloquin::python
