/*
 * Defines GuardConfig, a Python class over core::GuardConfig that can be constructed from Python.
 * construct binds the two arguments, converts each one that was given, and moves the finished
 * config into a new object of the class being called. The getters and repr read the config back,
 * and guard_config_of hands the held value to C++ callers. The class is made once and kept in
 * type_cell.
 */
#include "python/types/guard_config.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "python/support/arguments.h"
#include "python/support/cpp_class.h"
#include "python/support/internal_fault.h"
#include "python/support/once_cell.h"
#include "python/support/py_text.h"
#include "python/support/record_repr.h"

namespace velloquin::python {
namespace {

constexpr const char* kName = "GuardConfig";

// The order here fixes the slots of `bound`: index 0 holds enabled and index 1 holds advisory.
constexpr std::array<Parameter, 2> kParameters = {{
    {"enabled", /*required=*/false, /*keyword_only=*/true},
    {"advisory", /*required=*/false, /*keyword_only=*/true},
}};

PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // A slot stays nullptr when its argument is not given.
  std::array<PyObject*, kParameters.size()> bound{};
  if (!bind_arguments(kName, kParameters, args, kwargs, bound)) return nullptr;
  core::GuardConfig config;
  // When enabled is omitted, core::GuardConfig keeps its own default.
  if (bound[0] != nullptr) {
    const std::optional<bool> enabled = extract_bool(kName, "enabled", bound[0]);
    // extract_bool gives nullopt for a value it refuses, and construction then stops with nullptr.
    if (!enabled) return nullptr;
    config.enabled = *enabled;
  }
  std::optional<std::string_view> advisory;
  // bound[1] is passed even when it is null; only an advisory that ends up set replaces the
  // config's default sentence.
  if (!extract_optional_str(kName, "advisory", bound[1], advisory)) return nullptr;
  // The view is copied into an owned std::string before the config is stored in the object.
  if (advisory) config.advisory = std::string(*advisory);
  // The object is built with `type`, the class actually being called, rather than with
  // guard_config_type().
  return new_cpp_object(type, std::move(config));
}

PyObject* construct_entry_point(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // Wraps construct so that a C++ exception becomes the internal fault together with a nullptr
  // result.
  return guard_entry<PyObject*>(nullptr, [&] { return construct(type, args, kwargs); });
}

PyObject* get_enabled(PyObject* self, void*) {
  return guard_entry<PyObject*>(
      nullptr, [&] { return PyBool_FromLong(value_of<core::GuardConfig>(self).enabled ? 1 : 0); });
}

PyObject* get_advisory(PyObject* self, void*) {
  return guard_entry<PyObject*>(nullptr, [&] {
    return optional_text_object(value_of<core::GuardConfig>(self).advisory).release();
  });
}

PyObject* repr(PyObject* self) {
  return guard_entry<PyObject*>(nullptr, [&] {
    const core::GuardConfig& config = value_of<core::GuardConfig>(self);
    // For example: GuardConfig(enabled=True, advisory=None) or GuardConfig(enabled=False,
    // advisory=Some("...")).
    return repr_object("GuardConfig", {{"enabled", config.enabled ? "True" : "False"},
                                       {"advisory", repr_optional_text(config.advisory)}});
  });
}

PyGetSetDef kGetSet[] = {
    {"enabled", get_enabled, nullptr, "Whether the guard wraps untrusted values.", nullptr},
    {"advisory", get_advisory, nullptr,
     "The advisory sentence that replaces the default one, or None for the default.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

constexpr const char* kDoc =
    "GuardConfig(*, enabled=False, advisory=None)\n--\n\n"
    "The guard setting of one render: with `enabled`, every value of a variable declared "
    "untrusted is wrapped in <untrusted> ... </untrusted> with its markup escaped, and an "
    "advisory sentence for the model is returned beside the text. `advisory` overrides the "
    "default sentence. Read-only.";

OnceCell type_cell;

}  // namespace

PyTypeObject* guard_config_type() {
  // construct_entry_point is passed as the constructor part, which is what makes the class
  // callable; methods and length are left null.
  return cpp_class<core::GuardConfig>(type_cell, {"velloquin.GuardConfig", kDoc, kGetSet, nullptr,
                                                  repr, nullptr, construct_entry_point});
}

const core::GuardConfig& guard_config_of(PyObject* object) {
  // object must be a GuardConfig instance, since value_of reinterprets it without checking its
  // type.
  return value_of<core::GuardConfig>(object);
}

}  // namespace velloquin::python
