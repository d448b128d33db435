// How deeply a definition document may nest, for every reader. The readers keep the recursion
// limit of the serde readers whose messages they reproduce: a document deeper than this fails
// with "recursion limit exceeded" at the bracket (JSON, YAML) or key (TOML) that goes too far,
// and no reader recurses further than this, whatever the text.
#pragma once

#include <cstddef>

namespace velloquin::core {

inline constexpr std::size_t kMaxDocumentNesting = 128;

// Loading stops at the first collection nested deeper than this. The reader allows fewer
// levels, so it fails at a shallower collection before it could reach the cut, and libyaml's
// cost per event grows with the nesting depth, so a deeply nested text would otherwise take
// quadratic time.
inline constexpr std::size_t kYamlLoadDepthLimit = kMaxDocumentNesting + 2;

}  // namespace velloquin::core
