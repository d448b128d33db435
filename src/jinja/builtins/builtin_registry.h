// The builtin filters, tests and global functions, as the environment's tables take them.
#pragma once

#include "jinja/value/function_table.h"

namespace velloquin::jinja {

// Called by the Environment constructor: cheap (they point the table at static builtins).
void register_builtin_filters(FilterTable& table);
void register_builtin_tests(TestTable& table);
void register_builtin_globals(GlobalTable& table);

}  // namespace velloquin::jinja
