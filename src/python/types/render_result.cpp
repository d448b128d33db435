/*
 * Defines the read-only RenderResult class over a HeldResult, which pairs the kernel's
 * core::RenderResult with a render hash filled in when it is first read. The text getters read the
 * result directly. render_hash, provenance_attributes and repr all go through lazy_render_hash, so
 * whichever of them runs first computes the hash and the others reuse it. Objects come only from
 * new_render_result, which starts the hash empty, and calling the class from Python raises
 * TypeError.
 */
#include "python/types/render_result.h"

#include <array>
#include <string>
#include <utility>

#include "base/debug_quote.h"
#include "python/support/cpp_class.h"
#include "python/support/internal_fault.h"
#include "python/support/once_cell.h"
#include "python/support/py_ref.h"
#include "python/support/py_text.h"

namespace velloquin::python {
namespace {

// The kernel's result and its render hash, which is computed when it is first read: a caller
// that only wants the text never pays for hashing it. Filled in once, with the interpreter lock
// held, and the same value from then on.
struct HeldResult {
  core::RenderResult result;
  std::string render_hash;  // empty until first read

  // An empty string is the not-yet-computed mark: the first call stores result.render_hash(), and
  // later calls return the stored text.
  const std::string& lazy_render_hash() {
    if (render_hash.empty()) render_hash = result.render_hash();
    return render_hash;
  }
};

HeldResult& held_of(PyObject* self) {
  return value_of<HeldResult>(self);
}

const core::RenderResult& result_of(PyObject* self) {
  return held_of(self).result;
}

// One getter serves each std::string member of core::RenderResult, chosen by the member pointer
// given in kGetSet.
template <std::string core::RenderResult::*member>
PyObject* get_text(PyObject* self, void*) {
  return guard_entry<PyObject*>(nullptr,
                                [&] { return text_object(result_of(self).*member).release(); });
}

PyObject* get_render_hash(PyObject* self, void*) {
  return guard_entry<PyObject*>(
      nullptr, [&] { return text_object(held_of(self).lazy_render_hash()).release(); });
}

// The guard is optional: it reads as None when no advisory sentence was produced.
PyObject* get_guard(PyObject* self, void*) {
  return guard_entry<PyObject*>(
      nullptr, [&] { return optional_text_object(result_of(self).guard).release(); });
}

// The values in the order they are inserted; the rendered text and the advisory never belong to
// the provenance, which describes where a text came from, not the text.
std::array<std::pair<const char*, const std::string*>, 4> provenance_of(HeldResult& held) {
  // Building this array may compute the render hash. The pointers refer into `held`, which must
  // outlive the array.
  return {{
      {"velloquin.prompt.name", &held.result.name},
      {"velloquin.prompt.variant", &held.result.variant},
      {"velloquin.prompt.template_hash", &held.result.template_hash},
      {"velloquin.prompt.render_hash", &held.lazy_render_hash()},
  }};
}

PyObject* provenance_attributes(PyObject* self, PyObject*) {
  return guard_entry<PyObject*>(nullptr, [&]() -> PyObject* {
    OwnedRef dict = OwnedRef::steal(PyDict_New());
    if (!dict) return nullptr;
    // Keys are inserted in the array's order, and the dict keeps that order.
    for (const auto& [key, text] : provenance_of(held_of(self))) {
      OwnedRef value = text_object(*text);
      // On any failure the partly filled dict is released through OwnedRef, and nullptr is
      // returned with the error set.
      if (!value || PyDict_SetItemString(dict.get(), key, value.get()) < 0) return nullptr;
    }
    return dict.release();
  });
}

PyObject* repr(PyObject* self) {
  return guard_entry<PyObject*>(nullptr, [&] {
    HeldResult& held = held_of(self);
    const core::RenderResult& result = held.result;
    // The printed form lists only the four provenance fields, leaving out text and guard, for
    // example RenderResult(name="p", variant="default", template_hash="...", render_hash="...").
    std::string text = "RenderResult(name=";
    text += jinja::debug_quote(result.name);
    text += ", variant=";
    text += jinja::debug_quote(result.variant);
    text += ", template_hash=";
    text += jinja::debug_quote(result.template_hash);
    text += ", render_hash=";
    text += jinja::debug_quote(held.lazy_render_hash());
    text += ')';
    return text_object(text).release();
  });
}

// Null setters make all six attributes read-only.
PyGetSetDef kGetSet[] = {
    {"text", get_text<&core::RenderResult::text>, nullptr, "The rendered text.", nullptr},
    {"name", get_text<&core::RenderResult::name>, nullptr, "The prompt's name.", nullptr},
    {"variant", get_text<&core::RenderResult::variant>, nullptr,
     "The variant rendered: its key, or \"default\" for the root body.", nullptr},
    {"template_hash", get_text<&core::RenderResult::template_hash>, nullptr,
     "SHA-256 of the template source, 64 lower-case hexadecimal characters.", nullptr},
    {"render_hash", get_render_hash, nullptr,
     "SHA-256 of the rendered text, 64 lower-case hexadecimal characters.", nullptr},
    {"guard", get_guard, nullptr,
     "The advisory sentence for the model when the guard acted, else None. Never part of "
     "`text`.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// With METH_NOARGS the method receives a null second argument, which provenance_attributes
// ignores.
PyMethodDef kMethods[] = {
    {"provenance_attributes", provenance_attributes, METH_NOARGS,
     "provenance_attributes($self)\n--\n\n"
     "A new dict of the four provenance strings: \"velloquin.prompt.name\", "
     "\"velloquin.prompt.variant\", \"velloquin.prompt.template_hash\" and "
     "\"velloquin.prompt.render_hash\", in that order."},
    {nullptr, nullptr, 0, nullptr},
};

constexpr const char* kDoc =
    "The result of one render: the text with its content-addressed provenance (the prompt's "
    "name, the variant, the SHA-256 of the template source and of the rendered text) and the "
    "guard's advisory sentence. Read-only; made only by Prompt.render, never constructed from "
    "Python.";

OnceCell type_cell;

}  // namespace

PyTypeObject* render_result_type() {
  // No construct part is passed, so calling velloquin.RenderResult from Python raises TypeError.
  return cpp_class<HeldResult>(type_cell,
                               {"velloquin.RenderResult", kDoc, kGetSet, kMethods, repr});
}

PyObject* new_render_result(core::RenderResult result) {
  // The render hash starts empty and is computed on its first read.
  return new_cpp_object(render_result_type(), HeldResult{std::move(result), {}});
}

}  // namespace velloquin::python
