#include "python/convert/kernel_value.h"

#include <string>
#include <utility>

#include "python/convert/marshal.h"

namespace velloquin::python {

Result<KernelValue, ConversionError> to_kernel_value(PyObject* object) {
  auto converted = to_json(object);
  if (!converted) return err(conversion_failure(std::move(converted).error(), kMarshalPrefix));
  return std::move(converted).value();
}

}  // namespace velloquin::python
