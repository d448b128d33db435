// The module's exception hierarchy (VelloquinError and its four direct subclasses), the module
// function make_prompt_load_error, and the registration of the error items.
#pragma once

#include <Python.h>

#include <cstdint>

namespace velloquin::python {

enum class ExceptionClass : std::uint8_t {
  VelloquinError,
  PromptValidationError,
  PromptRenderError,
  LoadError,
  PromptLoadError,
};

// The class (borrowed; it lives for the whole process), created on first use. A class that
// the interpreter cannot create is an internal fault: nullptr is returned with the
// internal-fault exception set.
PyObject* exception_type(ExceptionClass which);

// Adds, in order, FieldError, VelloquinError, PromptValidationError, PromptRenderError,
// LoadError, PromptLoadError and make_prompt_load_error; stops at the first failure.
// Returns 0, or -1 with a Python error set.
int register_error_items(PyObject* module);

}  // namespace velloquin::python
