// The caller's guard setting and the result of one render.
#pragma once

#include <optional>
#include <string>

#include "core/hashing.h"

namespace velloquin::core {

// The default value, guard off and no override, is what callers pass when the user asked for no
// guard. The override is checked only when the guard acts, never when the value is built.
struct GuardConfig {
  std::optional<std::string> advisory;
  bool enabled = false;

  bool operator==(const GuardConfig&) const = default;
};

// Owns every text it reports. `template_hash` covers the arm source as stored in the definition,
// so turning the guard on never changes it; `guard` holds the advisory sentence whenever the
// guard acted, and is never part of `text`.
struct RenderResult {
  std::string text;
  std::string name;
  std::string variant;
  std::string template_hash;
  std::optional<std::string> guard;

  // The digest of `text`, computed on each call: most renders are only read for their text, and
  // hashing a large one costs more than rendering it. A holder that reports it keeps the value.
  std::string render_hash() const { return sha256_hex(text); }

  bool operator==(const RenderResult&) const = default;
};

}  // namespace velloquin::core
