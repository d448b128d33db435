/*
 * Defines the Python Prompt class and hands its method table, read-only properties, docstring and
 * cycle-collection hooks to cpp_class, which builds the type on first use and keeps it in
 * type_cell. Each Prompt wraps a PromptState holding the library prompt and an optional reference
 * to a validators class. The loading, field and render functions supply the table entries and
 * reach that state through prompt_state_of. new_prompt is how a finished library prompt and its
 * validators become a Python object.
 */
#include "python/prompt/prompt_object.h"

#include <utility>

#include "python/prompt/prompt_methods.h"
#include "python/support/cpp_class.h"
#include "python/support/once_cell.h"

namespace velloquin::python {
namespace {

// The bound validators class can lead back to the prompt (a class attribute holding it).
int traverse(PyObject* self, visitproc visit, void* arg) {
  // Instances of a heap type hold a reference to their type, so the type is visited too. Together
  // with the validators, this lets the collector find a cycle that runs through a class attribute.
  Py_VISIT(Py_TYPE(self));
  // get() is nullptr when no validators were bound; Py_VISIT skips a null pointer.
  Py_VISIT(prompt_state_of(self).validators.get());
  return 0;
}

// Breaks a cycle by dropping only the validators; the library prompt stays until the object itself
// is freed.
int clear(PyObject* self) {
  // Moved out first: releasing the class can run Python code that looks at this object.
  OwnedRef validators = std::move(prompt_state_of(self).validators);
  // The local reference is released as the function returns. By then the state's slot is already
  // empty, so any code run by that release sees no validators.
  return 0;
}

// Entries with METH_KEYWORDS take three parameters, not PyCFunction's two. The cast through a
// plain function pointer type stores them in the table's PyCFunction slot.
template <class Function>
PyCFunction as_cfunction(Function function) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

// The flags tell CPython how to call each entry. METH_STATIC loaders receive no instance,
// METH_KEYWORDS entries receive the tuple and the dict, and check, with METH_NOARGS, receives only
// self and needs no cast. The text before "--" becomes the signature that introspection shows. The
// all-null entry ends the table.
PyMethodDef kMethods[] = {
    {"from_json", as_cfunction(prompt_from_json), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "from_json(text, *, validators=None)\n--\n\n"
     "A new Prompt from JSON definition text, with `validators` (a Pydantic model class) bound "
     "to it. Raises LoadError for text that does not parse or does not fit the definition's "
     "shape, PromptRenderError when a template fails the construction checks, and "
     "PromptValidationError when `validators` does not declare every variable marked "
     "`validation_required`."},
    {"from_toml", as_cfunction(prompt_from_toml), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "from_toml(text, *, validators=None)\n--\n\n"
     "A new Prompt from TOML definition text; otherwise as from_json."},
    {"from_yaml", as_cfunction(prompt_from_yaml), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "from_yaml(text, *, validators=None)\n--\n\n"
     "A new Prompt from YAML definition text (exactly one document); otherwise as from_json."},
    {"get_source", as_cfunction(prompt_get_source), METH_VARARGS | METH_KEYWORDS,
     "get_source($self, *, variant=None)\n--\n\n"
     "The unrendered template source of `variant` (None or \"default\": the root body). Raises "
     "PromptRenderError (code \"unknown_variant\") for a name that is not a variant."},
    {"render", as_cfunction(prompt_render), METH_VARARGS | METH_KEYWORDS,
     "render($self, model=None, *, data=None, variant=None, guard=None, "
     "unsafe_reveal_render_detail=False)\n--\n\n"
     "Validates the values in Python and renders the prompt, returning a RenderResult.\n\n"
     "With `data`, `model` is the Pydantic model class that validates it; without, `model` is "
     "a model instance, validated by its own class. Without `model`, the validators bound at "
     "construction validate `data`. `variant` picks a named variant (None: the root body); "
     "`guard` is a GuardConfig; `unsafe_reveal_render_detail=True` lets the engine's own text "
     "of a render failure reach the error row, which can echo the values.\n\n"
     "Raises PromptValidationError when validation fails (other exceptions of the model pass "
     "unchanged), LoadError when the validated data cannot be converted, and PromptRenderError "
     "when rendering fails."},
    {"derive", as_cfunction(prompt_derive), METH_VARARGS | METH_KEYWORDS,
     "derive($self, overlay, *, validators=None, strategy=None)\n--\n\n"
     "A new Prompt with the dict `overlay` (any of name, role, body, variables, variants, "
     "output_model, metadata) laid over this prompt's definition; this prompt is unchanged. "
     "`strategy` is a MergeStrategy (None: MergeStrategy.REPLACE). `validators` (None: keep the "
     "ones bound to this prompt) are bound to the new prompt.\n\n"
     "Raises TypeError for a `strategy` that is not a MergeStrategy, LoadError for an overlay "
     "that is not a dict or whose fields do not fit, PromptRenderError when the derived "
     "definition fails the construction checks, and PromptValidationError when the validators "
     "do not declare every variable marked `validation_required`."},
    {"check", prompt_check, METH_NOARGS,
     "check($self)\n--\n\n"
     "Runs the advisory check and returns a new CheckReport. Never raises."},
    {nullptr, nullptr, 0, nullptr},
};

// Every setter is null, so assigning any of these properties raises. Each read builds a fresh
// object, so mutating a returned dict leaves the prompt unchanged.
PyGetSetDef kGetSet[] = {
    {"name", prompt_get_name, nullptr, "The prompt's name.", nullptr},
    {"role", prompt_get_role, nullptr, "\"system\", \"user\" or \"assistant\".", nullptr},
    {"body", prompt_get_body, nullptr, "The root body's template source.", nullptr},
    {"variables", prompt_get_variables, nullptr,
     "A new dict of the declared variables, keys sorted.", nullptr},
    {"variants", prompt_get_variants, nullptr, "A new dict of the named variants, keys sorted.",
     nullptr},
    {"output_model", prompt_get_output_model, nullptr,
     "The output model's name, or None. Carried as data only.", nullptr},
    {"metadata", prompt_get_metadata, nullptr, "A new dict of the metadata, keys sorted.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The same "signature, --, blank line" layout gives the class itself a signature for
// introspection.
constexpr const char* kDoc =
    "Prompt(shape, *, validators=None)\n--\n\n"
    "An immutable, fully validated prompt definition.\n\n"
    "`shape` is a Pydantic model instance (read through its model_dump_json) or plain data "
    "(dicts, lists, str, numbers, bool, None). `validators` is the Pydantic model class that "
    "validates render values; it must declare every variable marked `validation_required`. "
    "Raises LoadError, PromptRenderError or PromptValidationError as from_json does.";

// Holds the created type, so later prompt_type calls reuse the same class.
OnceCell type_cell;

}  // namespace

PyTypeObject* prompt_type() {
  // The first call creates the class; every later call returns the one held in type_cell.
  return cpp_class<PromptState>(type_cell, {.name = "velloquin.Prompt",
                                            .doc = kDoc,
                                            .getset = kGetSet,
                                            .methods = kMethods,
                                            .repr = prompt_repr,
                                            .construct = prompt_new,
                                            .traverse = traverse,
                                            .clear = clear});
}

// Every getter, method and hook here reaches the prompt's state through this call.
PromptState& prompt_state_of(PyObject* object) {
  return value_of<PromptState>(object);
}

PyObject* new_prompt(velloquin::Prompt inner, OwnedRef validators) {
  // The leading {} default-builds the state's first member. The library prompt and the validators
  // reference are moved in rather than copied.
  return new_cpp_object(prompt_type(), PromptState{{}, std::move(inner), std::move(validators)});
}

}  // namespace velloquin::python
