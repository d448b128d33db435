// Every way a Python caller obtains a new Prompt: the constructor and the three static loaders.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "python/convert/definition_json.h"
#include "python/errors/error_reporting.h"
#include "python/prompt/prompt_methods.h"
#include "python/prompt/prompt_object.h"
#include "python/prompt/validator_coverage.h"
#include "python/support/arguments.h"
#include "python/support/internal_fault.h"

namespace velloquin::python {
namespace {

using Loader = Result<velloquin::Prompt, ConsumerError> (*)(std::string_view);

// None and omission both mean no validators.
OwnedRef validators_argument(PyObject* value) {
  // bind_arguments leaves an omitted slot as nullptr. An empty OwnedRef then means "no validators"
  // through finish, the coverage check and new_prompt.
  if (value == nullptr || value == Py_None) return {};
  // The argument is only borrowed from args or kwargs, so this call takes its own reference. That
  // reference can then be kept by the new prompt.
  return OwnedRef::borrow(value);
}

// The last steps every path shares: the coverage check, then the object. A failure leaves
// nothing behind; the library prompt is dropped with the result.
PyObject* finish(Result<velloquin::Prompt, ConsumerError> built, OwnedRef validators) {
  // A parse or shape error from the loader is raised before validators are looked at, so text that
  // fails to load never reaches the coverage check.
  if (!built) return consumer_error_to_pyerr(std::move(built).error()).raise();
  // validators.get() is nullptr when none were given. The check then fails only if some variable
  // is marked validation_required.
  auto covered = check_validator_coverage(built->definition(), validators.get());
  if (!covered) return std::move(covered).error().raise();
  // The library prompt and the validators reference are both moved into the new Python object.
  return new_prompt(std::move(built).value(), std::move(validators));
}

// shape is required and may be passed by position or keyword; validators is keyword-only. So
// Prompt(d, V) fails with "Prompt() takes 1 positional argument but 2 were given".
constexpr std::array<Parameter, 2> kShapeParameters = {{
    {"shape", /*required=*/true, /*keyword_only=*/false},
    {"validators", /*required=*/false, /*keyword_only=*/true},
}};

PyObject* construct(PyObject* args, PyObject* kwargs) {
  std::array<PyObject*, kShapeParameters.size()> bound{};
  if (!bind_arguments("Prompt", kShapeParameters, args, kwargs, bound)) return nullptr;
  OwnedRef validators = validators_argument(bound[1]);
  // Any shape, whether a model instance or plain data, is first turned into JSON text and then
  // loaded through from_json, so the constructor and from_json share one parsing path.
  auto text = definition_to_json(bound[0]);
  if (!text) return std::move(text).error().into_exception().raise();
  return finish(velloquin::Prompt::from_json(*text), std::move(validators));
}

constexpr std::array<Parameter, 2> kTextParameters = {{
    {"text", /*required=*/true, /*keyword_only=*/false},
    {"validators", /*required=*/false, /*keyword_only=*/true},
}};

// `function` names the caller in TypeError messages, for example "from_toml() argument 'text' must
// be str, not bytes".
PyObject* load(const char* function, Loader loader, PyObject* args, PyObject* kwargs) {
  std::array<PyObject*, kTextParameters.size()> bound{};
  if (!bind_arguments(function, kTextParameters, args, kwargs, bound)) return nullptr;
  // The view points into the str's UTF-8 buffer, which args or kwargs keep alive until the loader
  // has returned.
  const std::optional<std::string_view> text = extract_str(function, "text", bound[0]);
  if (!text) return nullptr;
  // Validators are read only after the text has passed its type check, so a bad text is reported
  // first.
  OwnedRef validators = validators_argument(bound[1]);
  return finish(loader(*text), std::move(validators));
}

}  // namespace

// The type argument is ignored; each Prompt is built by new_prompt on prompt_type().
PyObject* prompt_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return guard_entry<PyObject*>(nullptr, [&] { return construct(args, kwargs); });
}

// The three loaders differ only in the name used in error text and the parsing function handed to
// load.
PyObject* prompt_from_json(PyObject*, PyObject* args, PyObject* kwargs) {
  return guard_entry<PyObject*>(
      nullptr, [&] { return load("from_json", velloquin::Prompt::from_json, args, kwargs); });
}

PyObject* prompt_from_toml(PyObject*, PyObject* args, PyObject* kwargs) {
  return guard_entry<PyObject*>(
      nullptr, [&] { return load("from_toml", velloquin::Prompt::from_toml, args, kwargs); });
}

PyObject* prompt_from_yaml(PyObject*, PyObject* args, PyObject* kwargs) {
  return guard_entry<PyObject*>(
      nullptr, [&] { return load("from_yaml", velloquin::Prompt::from_yaml, args, kwargs); });
}

}  // namespace velloquin::python
