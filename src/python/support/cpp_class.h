// The class of a Python object whose whole state is one C++ value (cpp_object.h): its slots and
// spec in one place, and the getter of a text member.
#pragma once

#include <Python.h>

#include <array>
#include <cstddef>
#include <string>

#include "python/support/cpp_object.h"
#include "python/support/internal_fault.h"
#include "python/support/once_cell.h"
#include "python/support/py_text.h"

namespace velloquin::python {

// What a class of CppObject<T> is made of; the parts left null are not set.
struct CppClassParts {
  const char* name;
  const char* doc;
  PyGetSetDef* getset = nullptr;
  PyMethodDef* methods = nullptr;
  reprfunc repr = nullptr;
  lenfunc length = nullptr;
  // Without a constructor, calling the class is a TypeError.
  newfunc construct = nullptr;
  // A value that holds Python objects which can lead back to its own object needs the garbage
  // collector: `traverse` visits the type and those objects, `clear` drops them. Both or none.
  traverseproc traverse = nullptr;
  inquiry clear = nullptr;
};

// The class, made on first use and kept in `cell`. No BASETYPE: never subclassable.
template <class T>
PyTypeObject* cpp_class(OnceCell& cell, const CppClassParts& parts) {
  return reinterpret_cast<PyTypeObject*>(cell.get([&] {
    std::array<PyType_Slot, 10> slots{};  // the unused rest ends the list
    std::size_t count = 0;
    auto add = [&](int slot, void* value) {
      if (value != nullptr) slots[count++] = {slot, value};
    };
    add(Py_tp_doc, const_cast<char*>(parts.doc));
    add(Py_tp_new, reinterpret_cast<void*>(parts.construct));
    add(Py_tp_getset, parts.getset);
    add(Py_tp_methods, parts.methods);
    add(Py_sq_length, reinterpret_cast<void*>(parts.length));
    add(Py_tp_repr, reinterpret_cast<void*>(parts.repr));
    add(Py_tp_traverse, reinterpret_cast<void*>(parts.traverse));
    add(Py_tp_clear, reinterpret_cast<void*>(parts.clear));
    const bool collected = parts.traverse != nullptr;
    add(Py_tp_dealloc, reinterpret_cast<void*>(collected ? dealloc_cpp_object<T, true>
                                                         : dealloc_cpp_object<T, false>));
    unsigned int flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE;
    if (parts.construct == nullptr) flags |= Py_TPFLAGS_DISALLOW_INSTANTIATION;
    if (collected) flags |= Py_TPFLAGS_HAVE_GC;
    PyType_Spec spec = {parts.name, static_cast<int>(sizeof(CppObject<T>)), 0, flags, slots.data()};
    return PyType_FromSpec(&spec);
  }));
}

// A getter of one text member of the held value.
template <class T, std::string T::*member>
PyObject* get_text_member(PyObject* self, void*) {
  return guard_entry<PyObject*>(nullptr,
                                [&] { return text_object(value_of<T>(self).*member).release(); });
}

}  // namespace velloquin::python
