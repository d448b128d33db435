// Unicode case conversion and character classes that the string filters and tests need.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velloquin::jinja {

// Asked by the mappings below every 64 Ki characters, with a count of the work done so far
// that only grows: a long text takes a while, and false stops the mapping (its result is then
// incomplete).
struct Progress {
  bool (*go_on)(void* context, std::size_t done) = nullptr;
  void* context = nullptr;
  bool operator()(std::size_t done) const { return go_on == nullptr || go_on(context, done); }
};

// Full case mappings (may expand: "ß" upper-cases to "SS"); lower-casing applies the final
// sigma rule. Invalid UTF-8 bytes are kept as they are.
std::string to_upper(std::string_view text, Progress progress = {});
std::string to_lower(std::string_view text, Progress progress = {});
void append_upper(std::string& out, char32_t c);
void append_lower(std::string& out, char32_t c);
// Characters that have a case and are in that case.
bool is_lower_char(char32_t c);
bool is_upper_char(char32_t c);

}  // namespace velloquin::jinja
