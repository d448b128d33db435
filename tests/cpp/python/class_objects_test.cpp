// The classes whose objects only C++ makes: CheckReport, Finding, RenderResult, and the
// MergeStrategy members.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "embedded_python.h"
#include "python/types/check_report.h"
#include "python/types/merge_strategy.h"
#include "python/types/render_result.h"

namespace velloquin::python {
namespace {

using testing::bind;
using testing::eval;
using testing::run;

// Whether running `statement` raises `exception`.
bool raises(const std::string& statement, const std::string& exception) {
  // Wraps the statement in a try block, so catching the named exception passes and finishing
  // without it raises AssertionError and makes run report failure; only the first line of a
  // multi-line statement would be indented, so statements here are single lines.
  return run("try:\n    " + statement + "\nexcept " + exception +
             ":\n    pass\nelse:\n    raise AssertionError('no " + exception + "')");
}

// One finding has no variant and one has a variant, so both variant forms are checked: None in
// Python, and variant=None or variant=Some("...") in the repr, plus quotes, a newline and a tab
// that the repr must escape.
TEST(CheckReport, WithFindings) {
  std::vector<FindingRecord> findings = {
      {"say \"hi\"", "untrusted_without_guard", "variable `a` is untrusted", std::nullopt},
      {"p", "untrusted_without_guard", "line\none", std::string("v\t1")},
  };
  // steal takes over the reference new_check_report returns, and the assertion below catches a
  // null result.
  OwnedRef report = OwnedRef::steal(new_check_report(findings));
  ASSERT_TRUE(report);
  bind("report", report.get());
  EXPECT_PYTHON(R"py(
assert type(report).__name__ == "CheckReport"
assert len(report) == 2 and bool(report) is True
assert report.passed() is False and report.is_empty() is False
assert repr(report) == "CheckReport(findings=2)" and str(report) == repr(report)
first, second = report.findings
assert (first.prompt, first.variant, first.kind, first.detail) == (
    'say "hi"', None, "untrusted_without_guard", "variable `a` is untrusted")
assert second.variant == "v\t1"
assert repr(first) == (
    'Finding(prompt="say \\"hi\\"", variant=None, '
    'kind="untrusted_without_guard", detail="variable `a` is untrusted")'), repr(first)
assert repr(second) == (
    'Finding(prompt="p", variant=Some("v\\t1"), '
    'kind="untrusted_without_guard", detail="line\\none")'), repr(second)
)py");
  // The report has a length and a truth value but cannot be iterated or indexed, passed() takes no
  // arguments, and neither findings nor a Finding's fields can be assigned.
  EXPECT_TRUE(raises("iter(report)", "TypeError"));
  EXPECT_TRUE(raises("report[0]", "TypeError"));
  EXPECT_TRUE(raises("report.passed(1)", "TypeError"));
  EXPECT_TRUE(raises("report.findings = []", "AttributeError"));
  EXPECT_TRUE(raises("report.findings[0].kind = 'x'", "AttributeError"));
}

// Each read of findings builds a new list of new Finding objects, so changing one read leaves the
// report as it was, and two reads are never the same object.
TEST(CheckReport, FindingsAreNewCopiesOnEveryRead) {
  OwnedRef report =
      OwnedRef::steal(new_check_report({{"p", "untrusted_without_guard", "d", std::nullopt}}));
  ASSERT_TRUE(report);
  bind("report", report.get());
  EXPECT_PYTHON(R"(
findings = report.findings
findings.append("extra")
assert len(report.findings) == 1 and len(report) == 1
assert report.findings is not report.findings
assert report.findings[0] is not report.findings[0]
assert report.findings[0] != report.findings[0]  # compared by identity
)");
}

// With no findings, the report is falsy, passed() is True and is_empty() is True.
TEST(CheckReport, WithoutFindingsItPassed) {
  OwnedRef report = OwnedRef::steal(new_check_report({}));
  ASSERT_TRUE(report);
  bind("report", report.get());
  EXPECT_PYTHON(R"py(
assert report.findings == [] and len(report) == 0 and not report
assert report.passed() is True and report.is_empty() is True
assert repr(report) == "CheckReport(findings=0)"
)py");
}

// Fields are given in the order text, name, variant, template hash and guard. The template hash is
// passed through as given, and the render hash is the SHA-256 hex of the text, checked against
// hashlib. provenance_attributes returns a new four-key dict in a fixed order on each call.
TEST(RenderResult, GettersReprAndProvenance) {
  core::RenderResult result{"Hello \"Ada\" – café", "greet\n", "default", std::string(64, 'a'),
                            std::string("be careful")};
  OwnedRef object = OwnedRef::steal(new_render_result(result));
  ASSERT_TRUE(object);
  bind("result", object.get());
  EXPECT_PYTHON(R"(
import hashlib
digest = hashlib.sha256('Hello "Ada" – café'.encode()).hexdigest()
assert (result.text, result.name, result.variant) == ('Hello "Ada" – café', "greet\n", "default")
# The render hash is read first through the repr and the provenance, then by its getter.
assert repr(result) == ('RenderResult(name="greet\\n", variant="default", template_hash="'
                        + "a" * 64 + '", render_hash="' + digest + '")')
attributes = result.provenance_attributes()
assert list(attributes.items()) == [
    ("velloquin.prompt.name", "greet\n"),
    ("velloquin.prompt.variant", "default"),
    ("velloquin.prompt.template_hash", "a" * 64),
    ("velloquin.prompt.render_hash", digest),
]
assert (result.template_hash, result.render_hash) == ("a" * 64, digest)
assert result.guard == "be careful"
attributes["extra"] = 1
assert len(result.provenance_attributes()) == 4
assert result.provenance_attributes() is not result.provenance_attributes()
)");
  // Result fields are read-only, and provenance_attributes takes no arguments.
  EXPECT_TRUE(raises("result.text = 'x'", "AttributeError"));
  EXPECT_TRUE(raises("result.provenance_attributes(1)", "TypeError"));
}

// An empty guard is read in Python as None.
TEST(RenderResult, WithoutGuardTheAdvisoryIsNone) {
  OwnedRef object = OwnedRef::steal(new_render_result({"t", "n", "v", "h", std::nullopt}));
  ASSERT_TRUE(object);
  bind("result", object.get());
  EXPECT_PYTHON("assert result.guard is None");
}

// merge_strategy_of maps an object back to its member by identity, so ints, None and even the text
// 'MERGE' give nullopt, while the type's MERGE attribute is the very object merge_strategy_member
// returned.
TEST(MergeStrategy, MembersAreKnownByIdentity) {
  PyObject* merge = merge_strategy_member(MergeStrategyValue::Merge);
  PyObject* replace = merge_strategy_member(MergeStrategyValue::Replace);
  ASSERT_NE(merge, nullptr);
  ASSERT_NE(replace, nullptr);
  EXPECT_EQ(merge_strategy_of(merge), MergeStrategyValue::Merge);
  EXPECT_EQ(merge_strategy_of(replace), MergeStrategyValue::Replace);
  // borrow adds a reference of its own, so the type object is not released when this handle goes
  // away.
  OwnedRef type = OwnedRef::borrow(reinterpret_cast<PyObject*>(merge_strategy_type()));
  // PyObject_GetAttrString returns a new reference, which steal then owns.
  OwnedRef attribute = OwnedRef::steal(PyObject_GetAttrString(type.get(), "MERGE"));
  EXPECT_EQ(attribute.get(), merge);
  for (const char* other : {"1", "0", "None", "'MERGE'"}) {
    OwnedRef object = eval(other);
    EXPECT_EQ(merge_strategy_of(object.get()), std::nullopt) << other;
  }
}

}  // namespace
}  // namespace velloquin::python
