// The heap contents behind sequence and iterator values (internal to the engine).
#pragma once

#include <string>
#include <vector>

#include "jinja/error.h"
#include "jinja/value/value.h"

namespace velloquin::jinja {

struct SeqData : HeapData {
  explicit SeqData(std::vector<Value> i) : items(std::move(i)) {}
  std::vector<Value> items;
};

// An iterator: either computed items (sized or not) or an arithmetic range.
struct IterData : HeapData {
  std::vector<Value> items;
  bool sized = true;
  bool is_range = false;
  Value::RangeSpec range{0, 1, 0};
};

}  // namespace velloquin::jinja
