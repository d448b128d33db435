/*
 * Formats printed forms by joining field values that were printed beforehand; only repr_text and
 * repr_optional_text do the quoting, through debug_quote.
 */
#include "python/support/record_repr.h"

#include "base/debug_quote.h"
#include "python/support/py_text.h"

namespace velloquin::python {

std::string repr_text(std::string_view text) {
  return jinja::debug_quote(text);
}

std::string repr_optional_text(const std::optional<std::string>& text) {
  if (!text) return "None";
  return "Some(" + jinja::debug_quote(*text) + ")";
}

PyObject* repr_object(std::string_view name, std::initializer_list<ReprField> fields) {
  std::string text(name);
  text += '(';
  // Empty before the first field, so ", " comes only between fields: two fields give "Name(a=1,
  // b=2)", and no fields give "Name()".
  const char* separator = "";
  for (const ReprField& field : fields) {
    text += separator;
    text += field.name;
    text += '=';
    text += field.value;
    separator = ", ";
  }
  text += ')';
  return text_object(text).release();
}

}  // namespace velloquin::python
