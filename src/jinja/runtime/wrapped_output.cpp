// Output the host asked to pass through a filter (OutputWrap); kept apart from the evaluator's
// hot paths, which never meet it unless asked.
#include <string>
#include <utility>

#include "base/try.h"
#include "jinja/runtime/evaluator.h"

namespace velloquin::jinja {

// The statement prints into its own buffer, so an undefined value, a failing filter and every
// other error are what they are unwrapped; the filter's result is printed as it stands, the
// statement's own text being escaped already where escaping is on.
Result<void, Error> Evaluator::render_wrapped(const WrappedStmt& stmt, std::string& out) {
  std::string printed;
  VQ_CHECK(render_stmt(*stmt.inner, printed));
  const Function* filter = find_filter(stmt.filter);
  if (filter == nullptr) {
    return err(Error(ErrorKind::UnknownFilter, "filter " + stmt.filter + " is unknown"));
  }
  Args args;
  args.positional.emplace_back(std::move(printed));
  VQ_TRY(Value wrapped, (*filter)(*this, args));
  wrapped.display(out);
  return {};
}

}  // namespace velloquin::jinja
