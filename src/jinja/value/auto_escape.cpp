/*
 * Picks the escaping mode from a template name after stripping at most one template suffix:
 * page.html.j2 becomes page.html and selects HTML, while data.j2.j2 keeps one .j2 and selects
 * none.
 */
#include "jinja/value/auto_escape.h"

#include <initializer_list>

namespace velloquin::jinja {

AutoEscape auto_escape_for_name(std::string_view name) {
  for (const std::string_view suffix : {".j2", ".jinja2", ".jinja"}) {
    if (name.ends_with(suffix)) {
      name.remove_suffix(suffix.size());
      break;
    }
  }
  for (const std::string_view suffix : {".html", ".htm", ".xml"}) {
    if (name.ends_with(suffix)) return AutoEscape::Html;
  }
  for (const std::string_view suffix : {".json", ".json5", ".js", ".yaml", ".yml"}) {
    if (name.ends_with(suffix)) return AutoEscape::Json;
  }
  return AutoEscape::None;
}

}  // namespace velloquin::jinja
