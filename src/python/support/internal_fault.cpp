/*
 * Creates the InternalFault exception class on first use, raises it with a message, and turns a
 * C++ exception caught by guard_entry into MemoryError or into that fault. Any failure while
 * raising ends the process through abort_at_boundary, so the noexcept functions never let an
 * exception out. is_internal_fault only peeks at the cell, so before any fault has been raised it
 * answers false.
 */
#include "python/support/internal_fault.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include "python/support/once_cell.h"
#include "python/support/py_ref.h"
#include "python/support/py_text.h"

namespace velloquin::python {
namespace {

constexpr const char* kQualifiedName = "velloquin_runtime.InternalFault";
constexpr const char* kDoc =
    "An internal fault of the velloquin extension module: a bug, not a usage error.\n\n"
    "Derives directly from BaseException, so that neither `except Exception` nor "
    "`except VelloquinError` catches it. Its single argument is the fault's message.";
constexpr std::string_view kNoMessage = "internal fault without a message";

OnceCell internal_fault_cell;

// Made on the first call and kept in internal_fault_cell; nullptr when PyErr_NewExceptionWithDoc
// fails.
PyObject* internal_fault_type() {
  return internal_fault_cell.get(
      [] { return PyErr_NewExceptionWithDoc(kQualifiedName, kDoc, PyExc_BaseException, nullptr); });
}

void raise_or_abort(std::string_view message) {
  PyObject* type = internal_fault_type();
  // Without the class there is nothing to raise, so the process ends.
  if (type == nullptr) abort_at_boundary();
  // Faults may quote arbitrary bytes: text_object replaces bad UTF-8 rather than failing again.
  OwnedRef text = text_object(message.empty() ? kNoMessage : message);
  if (!text) abort_at_boundary();
  // With a str as the value, PyErr_SetObject makes that text the exception's single argument.
  PyErr_SetObject(type, text.get());
}

}  // namespace

// Anything thrown while raising, for example by text_object, ends the process instead of leaving
// this noexcept function.
void raise_internal_fault(std::string_view message) noexcept {
  try {
    raise_or_abort(message);
  } catch (...) {
    abort_at_boundary();
  }
}

bool is_internal_fault(PyObject* exception) {
  // peek does not create the class: before the first fault nothing can be an instance of it.
  PyObject* type = internal_fault_cell.peek();
  return type != nullptr && exception != nullptr &&
         PyObject_TypeCheck(exception, reinterpret_cast<PyTypeObject*>(type));
}

void abort_at_boundary() noexcept {
  std::fputs("uncaught panic at ffi boundary\n", stderr);
  std::fflush(stderr);
  std::abort();
}

namespace detail {

// Must be called from inside a catch handler, since the bare throw rethrows the exception being
// handled.
void raise_fault_from_current_exception() noexcept {
  try {
    try {
      throw;
    } catch (const std::bad_alloc&) {
      // Running out of memory is no fault of the module's: Python's own exception says so.
      PyErr_NoMemory();
    } catch (const std::length_error&) {
      // length_error is reported as memory exhaustion as well, just like bad_alloc.
      PyErr_NoMemory();
    } catch (const std::exception& fault) {
      raise_internal_fault(fault.what());
    } catch (...) {
      // An exception that does not derive from std::exception has no text, so the empty message
      // becomes kNoMessage.
      raise_internal_fault({});
    }
  } catch (...) {
    // A throw from any of the handlers above ends the process.
    abort_at_boundary();
  }
}

}  // namespace detail
}  // namespace velloquin::python
