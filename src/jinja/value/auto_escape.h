// How printed values are escaped, and the mode a template's name selects.
#pragma once

#include <cstdint>
#include <string_view>

namespace velloquin::jinja {

enum class AutoEscape : std::uint8_t { None, Html, Json };

// The escaping mode a template name selects, after removing one `.j2`, `.jinja2` or `.jinja`:
// `.html`, `.htm`, `.xml` HTML; `.json`, `.json5`, `.js`, `.yaml`, `.yml` JSON; else none.
AutoEscape auto_escape_for_name(std::string_view name);

}  // namespace velloquin::jinja
