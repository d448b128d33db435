/*
 * Defines the read-only Python class Finding over a FindingRecord, with four getters, a repr and
 * no constructor, so its objects come only from new_finding. The class is built once through
 * cpp_class and kept in type_cell. new_finding moves a record into a new object of that class.
 */
#include "python/types/finding.h"

#include <utility>

#include "python/support/cpp_class.h"
#include "python/support/internal_fault.h"
#include "python/support/once_cell.h"
#include "python/support/py_text.h"
#include "python/support/record_repr.h"

namespace velloquin::python {
namespace {

const FindingRecord& record_of(PyObject* self) {
  return value_of<FindingRecord>(self);
}

PyObject* get_variant(PyObject* self, void*) {
  // The variant is optional: when it is absent the attribute reads as None.
  return guard_entry<PyObject*>(
      nullptr, [&] { return optional_text_object(record_of(self).variant).release(); });
}

PyObject* repr(PyObject* self) {
  return guard_entry<PyObject*>(nullptr, [&] {
    const FindingRecord& record = record_of(self);
    // Fields print in the same order as the getters, for example Finding(prompt="p", variant=None,
    // kind="k", detail="d").
    return repr_object("Finding", {{"prompt", repr_text(record.prompt)},
                                   {"variant", repr_optional_text(record.variant)},
                                   {"kind", repr_text(record.kind)},
                                   {"detail", repr_text(record.detail)}});
  });
}

// Every entry has a null setter, which keeps the attributes read-only; the all-null entry ends the
// table.
PyGetSetDef kGetSet[] = {
    {"prompt", get_text_member<FindingRecord, &FindingRecord::prompt>, nullptr,
     "The prompt's name.", nullptr},
    {"variant", get_variant, nullptr,
     "The variant the finding concerns, or None for a finding about the whole prompt.", nullptr},
    {"kind", get_text_member<FindingRecord, &FindingRecord::kind>, nullptr,
     "The finding kind, a snake-case word such as \"untrusted_without_guard\".", nullptr},
    {"detail", get_text_member<FindingRecord, &FindingRecord::detail>, nullptr,
     "A human-readable explanation.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

constexpr const char* kDoc =
    "One finding of the advisory check (Prompt.check). Read-only; never constructed from "
    "Python.";

OnceCell type_cell;

}  // namespace

PyTypeObject* finding_type() {
  // No construct part is passed, so calling velloquin.Finding from Python raises TypeError.
  return cpp_class<FindingRecord>(type_cell, {"velloquin.Finding", kDoc, kGetSet, nullptr, repr});
}

PyObject* new_finding(FindingRecord record) {
  // Returns nullptr when the class cannot be made, because new_cpp_object checks for a null type.
  return new_cpp_object(finding_type(), std::move(record));
}

}  // namespace velloquin::python
