/*
 * Runs validate_in_python and its helpers in an embedded interpreter against models and error
 * sources from the Python suite's helper file. The fixture imports those helpers once per suite.
 * Each test then evaluates a model expression and optional data, validates it, and binds either
 * the JSON-mode dump as result or the raised exception as error for Python assertions. Cases cover
 * success from a class or an instance, pydantic rejections turned into PromptValidationError rows,
 * error items of odd shapes, exceptions that must pass through as the same object, and the dump
 * and path-part helpers.
 */
#include "python/prompt/validation.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "embedded_python.h"

namespace velloquin::python {
namespace {

using testing::bind;
using testing::eval;
using testing::run;

// Names defined by run persist in the interpreter, so the suite's imports and WITHHELD, the single
// row expected when error detail can't be read, are visible to every later test.
class ValidateInPython : public ::testing::Test {
 protected:
  // Puts the Python tests directory first on sys.path so validation_helpers can be imported.
  static void SetUpTestSuite() {
    // The models and error items are those of the Python suite, from its helper file.
    ASSERT_TRUE(
        run(std::string("import sys\nsys.path.insert(0, r'") + VELLOQUIN_PYTHON_TESTS_DIR + R"(')
import pydantic
from validation_helpers import (
    Basket, Location, StuckLocation, Unprintable, broken_items, errors_returning,
    raising_model, rows)

WITHHELD = [('', 'input validation failed (error detail withheld)')]
)"));
  }

  // Validates and binds the outcome as `result` or `error`.
  bool validate(const char* model, const char* data) {
    // A null data means the model expression is itself validated, as an instance, with null data
    // passed.
    OwnedRef model_object = eval(model);
    OwnedRef data_object = data != nullptr ? eval(data) : OwnedRef();
    if (!model_object || (data != nullptr && !data_object)) return false;
    auto validated = validate_in_python(model_object.get(), data_object.get());
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    if (validated) {
      bind("result", validated->get());
      return true;
    }
    // Also returns false, with nothing bound, when either expression fails to evaluate.
    bind("error", std::move(validated).error().exception());
    return false;
  }
};

// Basket supplies a default for when, so the dump has a field the data lacked, in JSON form.
TEST_F(ValidateInPython, AClassWithDataGivesTheJsonModeDump) {
  ASSERT_TRUE(validate("Basket", "{'items': [{'name': 'pear'}]}"));
  EXPECT_PYTHON("assert result == {'items': [{'name': 'pear'}], 'when': '2024-05-01'}, result");
}

// The instance is dumped and the dump passed to its own class's model_validate, which calls
// records.
TEST_F(ValidateInPython, AnInstanceIsValidatedByItsOwnClassFromItsDump) {
  ASSERT_TRUE(run(R"(
import typing
class Counting(pydantic.BaseModel):
    n: int
    calls: typing.ClassVar[list] = []
    @classmethod
    def model_validate(cls, payload):
        Counting.calls.append(payload)
        return super().model_validate(payload)
)"));
  ASSERT_TRUE(validate("Counting(n=3)", nullptr));
  EXPECT_PYTHON("assert result == {'n': 3} and Counting.calls == [{'n': 3}]");
}

// Each pydantic error item becomes one (field, "validation", message) row, and the message starts
// with the count and the first row.
TEST_F(ValidateInPython, APydanticRejectionGivesOneRowPerErrorItem) {
  ASSERT_FALSE(validate("Basket", "{'items': [{}, {'name': 3}]}"));
  EXPECT_PYTHON(R"(
assert type(error).__name__ == "PromptValidationError", type(error)
assert rows(error) == [
    ("items.0.name", "validation", "Field required"),
    ("items.1.name", "validation", "Input should be a valid string"),
], rows(error)
assert str(error).startswith("validation failed (2 error(s)); items.0.name: Field required")
)");
}

// items is Python source for what errors() returns, and rows is Python source for the expected
// (field, message) pairs.
struct RowCase {
  const char* items;
  const char* rows;
};

// Deriving from the fixture makes its suite setup and validate available to the table tests.
class ErrorItems : public ValidateInPython, public ::testing::WithParamInterface<RowCase> {};

// raising_model gives a model whose validation raises an error whose errors() returns the case's
// items.
TEST_P(ErrorItems, BecomeRowsFromLocationAndMessageOnly) {
  ASSERT_TRUE(
      run(std::string("model = raising_model(errors_returning(") + GetParam().items + "))"));
  ASSERT_FALSE(validate("model", nullptr));
  EXPECT_PYTHON(std::string("expected = ") + GetParam().rows + R"(
assert type(error).__name__ == "PromptValidationError", repr(error)
assert rows(error) == [(f, "validation", m) for f, m in expected], rows(error)
)");
}

// In these cases, a tuple loc is joined with dots, an empty or absent loc gives "", a str loc is
// split into characters ("ab" gives "a.b"), and an int loc prints as "7". A missing, non-str or
// unencodable msg becomes "validation error", an unprintable part leaves an empty segment
// ("1..2"), and input and ctx are dropped. When errors() raises, returns 42, or yields broken
// items, the result is WITHHELD.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorItems,
    ::testing::Values(
        RowCase{R"([{"loc": ("items", 0, "name"), "msg": "field required"}])",
                R"([("items.0.name", "field required")])"},
        RowCase{R"([{"loc": (), "msg": "m"}])", R"([("", "m")])"},
        RowCase{R"([{"msg": "no location"}])", R"([("", "no location")])"},
        RowCase{R"([{"loc": "ab", "msg": "m"}])", R"([("a.b", "m")])"},
        RowCase{R"([{"loc": 7, "msg": "m"}])", R"([("7", "m")])"},
        RowCase{R"([{"loc": ("a",), "msg": 5}])", R"([("a", "validation error")])"},
        RowCase{R"([{"loc": ("a",)}])", R"([("a", "validation error")])"},
        RowCase{R"([{"loc": ("a",), "msg": "\ud800"}])", R"([("a", "validation error")])"},
        RowCase{R"([{"loc": ("\ud800",), "msg": "m"}])", R"([("\ufffd" * 3, "m")])"},
        RowCase{R"([{"loc": (1, Unprintable(), 2), "msg": "m"}])", R"([("1..2", "m")])"},
        RowCase{R"([{"loc": Location(), "msg": "m"}])", R"([("a", "m")])"},
        RowCase{R"([{"loc": StuckLocation(), "msg": "m"}])", R"([("", "m")])"},
        RowCase{R"([{"loc": ("x",), "msg": "m", "input": "secret", "ctx": {}}])",
                R"([("x", "m")])"},
        RowCase{R"([{"loc": ("a",), "msg": "one"}, {"loc": ("b",), "msg": "two"}])",
                R"([("a", "one"), ("b", "two")])"},
        RowCase{"[]", "[]"}, RowCase{R"(RuntimeError("errors() failed"))", "WITHHELD"},
        RowCase{"42", "WITHHELD"}, RowCase{"broken_items()", "WITHHELD"}));

// With zero items the message has no "; field: message" tail, and errors is empty.
TEST_F(ValidateInPython, NoErrorItemsGiveAnEmptyRowList) {
  ASSERT_TRUE(run("model = raising_model(errors_returning([]))"));
  ASSERT_FALSE(validate("model", nullptr));
  EXPECT_PYTHON(R"(
assert str(error) == 'validation failed (0 error(s))' and error.errors == []
)");
}

// Exceptions other than a validation error reach the caller as the same object.
TEST_F(ValidateInPython, OtherExceptionsPassThroughUnchanged) {
  for (const char* raised : {"ValueError('plain')", "AttributeError('x')", "KeyError('k')"}) {
    ASSERT_TRUE(run(std::string("raised = ") + raised + "; model = raising_model(raised)"));
    ASSERT_FALSE(validate("model", nullptr));
    EXPECT_PYTHON("assert error is raised");
  }
}

TEST_F(ValidateInPython, AClassWithoutModelValidateRaisesItsAttributeError) {
  ASSERT_FALSE(validate("dict", "{}"));
  EXPECT_PYTHON("assert type(error) is AttributeError and 'model_validate' in str(error)");
}

// A plain dict has no model_dump, and a model_dump that raises LookupError passes its error
// through unchanged.
TEST_F(ValidateInPython, AFailingDumpIsReturnedUnchanged) {
  ASSERT_FALSE(validate("{'who': 'x'}", nullptr));
  EXPECT_PYTHON("assert type(error) is AttributeError and 'model_dump' in str(error)");
  ASSERT_TRUE(run(R"(
class BadDump(pydantic.BaseModel):
    def model_dump(self, **kwargs):
        raise LookupError("no dump")
)"));
  ASSERT_FALSE(validate("BadDump", "{}"));  // the validated model's dump
  EXPECT_PYTHON("assert type(error) is LookupError");
}

// Setting sys.modules["pydantic"] to None makes importing it fail, so the ValidationError cannot
// be recognised and passes as is.
TEST_F(ValidateInPython, WithoutPydanticAValidationErrorPassesUnchanged) {
  ASSERT_TRUE(run(R"(
raised = pydantic.ValidationError.from_exception_data(
    "M", [{"type": "missing", "loc": ("who",), "input": {}}])
model = raising_model(raised)
saved = sys.modules["pydantic"]
sys.modules["pydantic"] = None
)"));
  // pydantic is restored before asserting, because a failing ASSERT returns early and would leave
  // it broken for later tests.
  const bool validated = validate("model", nullptr);
  ASSERT_TRUE(run("sys.modules['pydantic'] = saved"));
  ASSERT_FALSE(validated);
  EXPECT_PYTHON("assert error is raised");
}

TEST_F(ValidateInPython, PydanticIsLookedUpAnewOnEveryFailure) {
  ASSERT_TRUE(run(R"(
class Other(Exception):
    pass
raised = Other("not pydantic's")
model = raising_model(raised)
saved = sys.modules["pydantic"]
sys.modules["pydantic"] = type(sys)("pydantic")
sys.modules["pydantic"].ValidationError = Other
)"));
  const bool validated = validate("model", nullptr);
  ASSERT_TRUE(run("sys.modules['pydantic'] = saved"));
  ASSERT_FALSE(validated);
  EXPECT_PYTHON("assert type(error).__name__ == 'PromptValidationError', repr(error)");
}

// model_dump is called with no positional arguments and only mode='json'.
TEST(DumpJson, AsksForJsonModeOnly) {
  ASSERT_TRUE(run(R"(
class Recorder:
    def model_dump(self, *args, **kwargs):
        return {"args": list(args), "kwargs": kwargs}
)"));
  OwnedRef recorder = eval("Recorder()");
  auto dumped = dump_json(recorder.get());
  ASSERT_TRUE(dumped);
  bind("result", dumped->get());
  EXPECT_PYTHON("assert result == {'args': [], 'kwargs': {'mode': 'json'}}, result");
}

// Each part becomes text with no error left pending: ints print as digits, None as "None", and a
// part whose str raises becomes "".
TEST(PartToString, TurnsAnyPartIntoText) {
  struct Case {
    const char* part;
    std::string text;
  };
  for (const Case& c : {Case{"'name'", "name"}, Case{"0", "0"}, Case{"-12", "-12"},
                        Case{"'\\ud800x'", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx"},
                        Case{"Unprintable()", ""}, Case{"None", "None"}}) {
    ASSERT_TRUE(run("class Unprintable:\n  def __str__(self): raise RuntimeError()"));
    OwnedRef part = eval(c.part);
    ASSERT_TRUE(part);
    EXPECT_EQ(part_to_string(part.get()), c.text) << c.part;
    EXPECT_EQ(PyErr_Occurred(), nullptr) << c.part;
  }
}

}  // namespace
}  // namespace velloquin::python
