// The failure of a conversion of Python data.
#pragma once

#include <string>

#include "python/support/py_ref.h"

namespace velloquin::python {

// "dict keys must have type str", "unsupported type {}", "JSON number out of range", or the
// text form of an exception that Python raised during the conversion. An exception that must
// reach the caller unchanged (passes_through) is kept in `raised` instead, with no text.
struct MarshalError {
  std::string text;
  OwnedRef raised;
};

}  // namespace velloquin::python
