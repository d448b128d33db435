#include "python/convert/definition_json.h"

#include <gtest/gtest.h>

#include "embedded_python.h"
#include "python/convert/marshal.h"

namespace velloquin::python {
namespace {

using testing::eval;

// Plain data is written as its JSON tree's compact dump, byte for byte (the loader's error
// positions count in this text): every escape, control characters, non-ASCII text, the number
// kinds and nesting.
TEST(DefinitionToJson, WritesPlainDataAsTheCompactDump) {
  const char* cases[] = {
      "{}",
      "{'b': [], 'a': {}, '': ''}",
      "{'t': 'quote \" backslash \\\\ slash / \\b\\t\\n\\f\\r'}",
      "{'c': ''.join(chr(i) for i in range(0x20)) + '\\x7f'}",
      "{'\\u00e9\\u2028': ['\\U0001f642', 'caf\\u00e9']}",
      "{'n': [0, -1, 2**63 - 1, -2**63, 2**64 - 1, 1.5, -0.0, 1e300, 0.1, float('nan')]}",
      "{'k': [None, True, False, {'z': {'y': [[]]}}]}",
  };
  for (const char* expression : cases) {
    OwnedRef object = eval(expression);
    ASSERT_TRUE(object) << expression;
    auto tree = to_json(object.get());
    ASSERT_TRUE(tree.ok()) << expression;
    auto text = definition_to_json(object.get());
    ASSERT_TRUE(text.ok()) << expression;
    EXPECT_EQ(*text, tree->dump()) << expression;
  }
}

}  // namespace
}  // namespace velloquin::python
