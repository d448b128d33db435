/*
 * Checks how guard_entry turns a C++ exception thrown in an entry point's body into a null result
 * with a pending Python exception, one case per exception kind.
 */
#include "python/support/internal_fault.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "embedded_python.h"

namespace velloquin::python {
namespace {

using testing::bind;

// What an exception escaping an entry point becomes: running out of memory is Python's
// MemoryError, anything else the internal fault.
TEST(GuardEntry, AllocationFailuresAreMemoryErrorsOtherExceptionsInternalFaults) {
  struct Case {
    void (*thrower)();
    const char* check;
  };
  // length_error counts as running out of memory like bad_alloc. runtime_error becomes
  // InternalFault with its what() text, and that class derives straight from BaseException.
  const Case cases[] = {
      {[] { throw std::bad_alloc(); }, "assert type(raised) is MemoryError, raised"},
      {[] { throw std::length_error("vector::reserve"); },
       "assert type(raised) is MemoryError, raised"},
      {[] { throw std::runtime_error("broken"); },
       "assert type(raised).__name__ == 'InternalFault' and raised.args == ('broken',)\n"
       "assert type(raised).__bases__ == (BaseException,), type(raised).__mro__"},
  };
  for (const Case& c : cases) {
    PyObject* result = guard_entry<PyObject*>(nullptr, [&]() -> PyObject* {
      c.thrower();
      return nullptr;
    });
    EXPECT_EQ(result, nullptr);
    // Taking the raised exception also clears it, so each case starts with no error pending.
    OwnedRef raised = OwnedRef::steal(PyErr_GetRaisedException());
    ASSERT_TRUE(raised);
    bind("raised", raised.get());
    EXPECT_PYTHON(c.check);
  }
}

}  // namespace
}  // namespace velloquin::python
