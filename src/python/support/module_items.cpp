/*
 * Publishes objects on a module under their own __name__ and adds that name to the module's
 * __all__. all_list creates __all__ as an empty list when it is missing. add_function builds a
 * function bound to the module and then goes through add_item. Each public function returns 0 on
 * success and -1 with a Python error set.
 */
#include "python/support/module_items.h"

#include <string>

#include "python/support/error_text.h"
#include "python/support/internal_fault.h"
#include "python/support/py_ref.h"

namespace velloquin::python {
namespace {

// The module's __all__ (a new reference), created as an empty list when the module has none.
OwnedRef all_list(PyObject* module) {
  OwnedRef all = OwnedRef::steal(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    // Only a missing attribute is recovered; any other lookup error is passed on to the caller.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return {};
    PyErr_Clear();
    all = OwnedRef::steal(PyList_New(0));
    if (!all || PyObject_SetAttrString(module, "__all__", all.get()) < 0) return {};
    return all;
  }
  // A tuple or any other non-list __all__ is refused, because PyList_Append needs a list.
  if (!PyList_Check(all.get())) {
    PyErr_Format(PyExc_TypeError, "'%s' object cannot be converted to 'list'",
                 type_name(all.get()).c_str());
    return {};
  }
  return all;
}

}  // namespace

int add_item(PyObject* module, PyObject* object) {
  OwnedRef name = OwnedRef::steal(PyObject_GetAttrString(object, "__name__"));
  if (!name) return -1;
  OwnedRef all = all_list(module);
  if (!all) return -1;
  if (PyList_Append(all.get(), name.get()) < 0) {
    // A failed append is raised as an internal fault, and the text of the exception that caused it
    // goes into the message.
    raise_internal_fault("could not append __name__ to __all__: " + take_exception_text());
    return -1;
  }
  return PyObject_SetAttr(module, name.get(), object);
}

int add_function(PyObject* module, PyMethodDef* definition) {
  OwnedRef module_name = OwnedRef::steal(PyModule_GetNameObject(module));
  if (!module_name) return -1;
  // The module becomes the function's self, and its name becomes the function's __module__.
  OwnedRef function = OwnedRef::steal(PyCFunction_NewEx(definition, module, module_name.get()));
  if (!function) return -1;
  return add_item(module, function.get());
}

}  // namespace velloquin::python
