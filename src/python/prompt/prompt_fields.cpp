// Reading a Prompt from Python: its fields, a variant's source and its printed form. Every read
// builds new objects from the held definition.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "definition/prompt_definition.h"
#include "python/convert/definition_data.h"
#include "python/errors/error_reporting.h"
#include "python/prompt/prompt_methods.h"
#include "python/prompt/prompt_object.h"
#include "python/support/arguments.h"
#include "python/support/internal_fault.h"
#include "python/support/py_text.h"
#include "python/support/record_repr.h"

namespace velloquin::python {
namespace {

// Returns a reference into the object's held state rather than a copy, so every reader below
// builds its Python object straight from the stored definition.
const core::PromptDefinition& definition_of(PyObject* self) {
  return prompt_state_of(self).inner.definition();
}

// Shared body of the read-only properties: `read` builds an owning reference from the definition,
// and release() hands that new reference to Python. nullptr, the CPython result that signals a
// raised exception, is the value given to guard_entry.
template <class Read>
PyObject* getter(PyObject* self, Read read) {
  return guard_entry<PyObject*>(nullptr, [&] { return read(definition_of(self)).release(); });
}

// The single parameter is optional and keyword-only, so bind_arguments counts zero positional
// slots: get_source("x") fails with "get_source() takes 0 positional arguments but 1 was given",
// while get_source(variant="x") reaches the lookup.
constexpr std::array<Parameter, 1> kSourceParameters = {{
    {"variant", /*required=*/false, /*keyword_only=*/true},
}};

PyObject* get_source(PyObject* self, PyObject* args, PyObject* kwargs) {
  std::array<PyObject*, kSourceParameters.size()> bound{};
  if (!bind_arguments("get_source", kSourceParameters, args, kwargs, bound)) return nullptr;
  // Stays nullopt when the argument is omitted or None. Otherwise it views the str's UTF-8, which
  // the argument tuple or dict keeps alive for this call.
  std::optional<std::string_view> variant;
  if (!extract_optional_str("get_source", "variant", bound[0], variant)) return nullptr;
  auto source = prompt_state_of(self).inner.get_source(variant);
  // A failed lookup, such as a name that is not a variant, becomes a Python exception through
  // consumer_error_to_pyerr, and raise() supplies this function's result.
  if (!source) return consumer_error_to_pyerr(std::move(source).error()).raise();
  return text_object(*source).release();
}

}  // namespace

PyObject* prompt_get_name(PyObject* self, void*) {
  return getter(self, [](const core::PromptDefinition& d) { return text_object(d.name.str()); });
}

PyObject* prompt_get_role(PyObject* self, void*) {
  return getter(self,
                [](const core::PromptDefinition& d) { return text_object(to_string(d.role)); });
}

PyObject* prompt_get_body(PyObject* self, void*) {
  return getter(self, [](const core::PromptDefinition& d) { return text_object(d.body); });
}

PyObject* prompt_get_output_model(PyObject* self, void*) {
  return getter(
      self, [](const core::PromptDefinition& d) { return optional_text_object(d.output_model); });
}

PyObject* prompt_get_variables(PyObject* self, void*) {
  // variables_dict is passed as the read function itself. It takes the definition and returns an
  // owning reference, just as the lambdas do.
  return getter(self, variables_dict);
}

PyObject* prompt_get_variants(PyObject* self, void*) {
  return getter(self, variants_dict);
}

PyObject* prompt_get_metadata(PyObject* self, void*) {
  return getter(self, metadata_dict);
}

// Not routed through getter, because arguments must be bound and checked before anything is read.
PyObject* prompt_get_source(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guard_entry<PyObject*>(nullptr, [&] { return get_source(self, args, kwargs); });
}

PyObject* prompt_repr(PyObject* self) {
  return guard_entry<PyObject*>(nullptr, [&] {
    const core::PromptDefinition& definition = definition_of(self);
    // Only the name and the role appear in the repr, each quoted by repr_text; the body, variables
    // and metadata are left out.
    return repr_object("Prompt", {{"name", repr_text(definition.name.str())},
                                  {"role", repr_text(to_string(definition.role))}});
  });
}

}  // namespace velloquin::python
