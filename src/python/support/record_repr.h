// The printed form of the module's read-only records: "Name(field=value, ...)", with texts
// quoted and escaped and an optional text shown as Some("...") or None.
#pragma once

#include <Python.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace velloquin::python {

// One field of a printed form: its name and its value as printed.
struct ReprField {
  std::string_view name;
  std::string value;
};

// A text as printed forms show it: in double quotes, escaped (debug_quote).
std::string repr_text(std::string_view text);

// An optional text as printed forms show it: Some("...") when present, None when absent.
std::string repr_optional_text(const std::optional<std::string>& text);

// A new str "Name(field=value, ...)" of the fields in order; nullptr with a Python error set on
// failure.
PyObject* repr_object(std::string_view name, std::initializer_list<ReprField> fields);

}  // namespace velloquin::python
