/*
 * Writes a PromptOverlay as a JSON object that holds only the fields the overlay sets, so an
 * absent field stays out of the object.
 */
#include "library/overlay.h"

#include "definition/definition_writer.h"

namespace velloquin::prompt {

nlohmann::json to_json(const PromptOverlay& overlay) {
  nlohmann::json out = nlohmann::json::object();
  if (overlay.name) out["name"] = overlay.name->str();
  if (overlay.role) out["role"] = core::to_json(*overlay.role);
  if (overlay.body) out["body"] = *overlay.body;
  if (overlay.variables) out["variables"] = core::to_json(*overlay.variables);
  if (overlay.variants) out["variants"] = core::to_json(*overlay.variants);
  // A cleared output model is written as null and a text as itself; any other alternative leaves
  // the key out.
  if (std::holds_alternative<ClearOutputModel>(overlay.output_model)) {
    out["output_model"] = nullptr;
  } else if (const auto* text = std::get_if<std::string>(&overlay.output_model)) {
    out["output_model"] = *text;
  }
  if (overlay.metadata) out["metadata"] = *overlay.metadata;
  return out;
}

}  // namespace velloquin::prompt
