/*
 * Turns a prompt definition and its parts into nlohmann::json values, with word enums written as
 * their fixed lower-case names and optional or empty parts left out as absent keys. The definition
 * writer calls the variables and variants writers, and those two share one template that writes
 * each record under its name.
 */
#include "definition/definition_writer.h"

#include <string>

namespace velloquin::core {

std::string_view to_string(PromptVariableTypeString word) {
  switch (word) {
    case PromptVariableTypeString::String:
      return "string";
    case PromptVariableTypeString::Integer:
      return "integer";
    case PromptVariableTypeString::Number:
      return "number";
    case PromptVariableTypeString::Boolean:
      return "boolean";
    case PromptVariableTypeString::Array:
      return "array";
    case PromptVariableTypeString::Object:
      return "object";
  }
  // Reached only by a value outside the listed enumerators, which is written as "string".
  return "string";
}

std::string_view to_string(PromptVariableTypeArrayItem word) {
  if (word == PromptVariableTypeArrayItem::Null) return "null";
  // Every other word is cast by value to PromptVariableTypeString and named by that overload, so
  // its non-null enumerators must hold the same values as that enum's.
  return to_string(static_cast<PromptVariableTypeString>(word));
}

nlohmann::json to_json(PromptDefinitionRole role) {
  return std::string(to_string(role));
}

nlohmann::json to_json(PromptVariableTypeArrayItem word) {
  return std::string(to_string(word));
}

nlohmann::json to_json(const PromptVariableType& type) {
  if (const auto* word = std::get_if<PromptVariableTypeString>(&type)) {
    return std::string(to_string(*word));
  }
  nlohmann::json words = nlohmann::json::array();
  // Not a single word, so the variant holds its second alternative, the list, which is written
  // item by item in stored order.
  for (PromptVariableTypeArrayItem item : std::get<1>(type)) words.push_back(to_json(item));
  return words;
}

nlohmann::json to_json(const PromptVariable& variable) {
  // The default nlohmann::json object keeps its keys sorted, so keys come out in byte order
  // whatever order they are set in.
  nlohmann::json out = nlohmann::json::object();
  if (variable.description) out["description"] = *variable.description;
  out["trusted"] = variable.trusted;
  out["type"] = to_json(variable.type);
  out["validation_required"] = variable.validation_required;
  return out;
}

nlohmann::json to_json(const PromptVariant& variant) {
  nlohmann::json out = nlohmann::json::object();
  out["body"] = variant.body;
  if (!variant.metadata.empty()) out["metadata"] = variant.metadata;
  return out;
}

namespace {

// Works for any map from name to record that has a to_json overload; an empty map gives an empty
// object, and the map's own iteration order does not matter because the object sorts its keys.
template <class Records>
nlohmann::json named_records_json(const Records& records) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [name, record] : records) out[name] = to_json(record);
  return out;
}

}  // namespace

nlohmann::json to_json(const PromptDefinition& definition) {
  nlohmann::json out = nlohmann::json::object();
  out["body"] = definition.body;
  if (!definition.metadata.empty()) out["metadata"] = definition.metadata;
  out["name"] = definition.name.str();
  if (definition.output_model) out["output_model"] = *definition.output_model;
  out["role"] = to_json(definition.role);
  if (!definition.variables.empty()) out["variables"] = to_json(definition.variables);
  if (!definition.variants.empty()) out["variants"] = to_json(definition.variants);
  return out;
}

nlohmann::json to_json(const PromptVariables& variables) {
  return named_records_json(variables);
}

nlohmann::json to_json(const PromptVariants& variants) {
  return named_records_json(variants);
}

}  // namespace velloquin::core
