/*
 * Implements the shape rules of prompt definitions once, over the ValueReader interface, so a
 * document format only supplies readers for its values. An entry point creates a visitor for its
 * record and asks the value to read a record. The format calls back visit_entries for a mapping or
 * visit_elements for a sequence, and the visitor fills one optional slot per field while rejecting
 * unknown, repeated and missing fields. take() then assembles the finished struct, filling in
 * defaults. Maps of variables and variants go through read_record_map, and a variable's type is
 * decided from a Content copy of the whole value.
 */
#include "definition/record_reader.h"

#include <array>
#include <bitset>
#include <optional>
#include <utility>

#include "base/try.h"
#include "definition/read_messages.h"

namespace velloquin::core {
namespace {

using Unit = Result<void, ReadError>;

// Each field list's order fixes the indices used by the visitors' switch statements, the positions
// of the sequence form and the bits of the seen set. The role and type word lists are cast by
// index to their enumerations, so their order must match those enumerations' order.
constexpr std::array<std::string_view, 7> kDefinitionFields = {
    "body", "metadata", "name", "output_model", "role", "variables", "variants"};
constexpr std::array<std::string_view, 4> kVariableFields = {"description", "trusted", "type",
                                                             "validation_required"};
constexpr std::array<std::string_view, 2> kVariantFields = {"body", "metadata"};
constexpr std::array<std::string_view, 3> kRoleWords = {"system", "user", "assistant"};
constexpr std::array<std::string_view, 6> kTypeWords = {"string",  "integer", "number",
                                                        "boolean", "array",   "object"};
constexpr std::array<std::string_view, 7> kTypeItemWords = {
    "string", "integer", "number", "boolean", "array", "object", "null"};

const RecordShape kDefinitionShape{"PromptDefinition", "struct PromptDefinition",
                                   kDefinitionFields};
const RecordShape kVariableShape{"PromptVariable", "struct PromptVariable", kVariableFields};
const RecordShape kVariantShape{"PromptVariant", "struct PromptVariant", kVariantFields};
const EnumShape kRoleShape{"PromptDefinitionRole", "enum PromptDefinitionRole", kRoleWords};

constexpr std::string_view kUntaggedTypeMismatch =
    "data did not match any variant of untagged enum PromptVariableType";

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`": how a list of accepted names is written.
std::string one_of(std::span<const std::string_view> names) {
  std::string out;
  if (names.size() == 1) return "`" + std::string(names[0]) + "`";
  if (names.size() == 2) {
    return "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
  }
  out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += "`";
    out += names[i];
    out += "`";
  }
  return out;
}

std::optional<std::size_t> index_of(std::span<const std::string_view> names,
                                    std::string_view word) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == word) return i;
  }
  return std::nullopt;
}

// Passes the key's field index out through `field`. A key not in the shape fails at the key: `bdy`
// on a variant gives "unknown field `bdy`, expected `body` or `metadata`".
Unit match_field(const RecordShape& shape, std::string_view key, std::size_t& field) {
  if (auto index = index_of(shape.fields, key)) {
    field = *index;
    return {};
  }
  return err(
      read_error("unknown field `" + std::string(key) + "`, expected " + one_of(shape.fields)));
}

ReadError missing_field(std::string_view field) {
  return read_error("missing field `" + std::string(field) + "`");
}

// `position` is the index of the first required field the sequence did not reach; an empty array
// for a PromptVariant gives "invalid length 0, expected struct PromptVariant with 2 elements".
ReadError too_short(const RecordShape& shape, std::size_t position) {
  return read_error(invalid_length(
      position,
      std::string(shape.expecting) + " with " + std::to_string(shape.fields.size()) + " elements"));
}

// Reads the value of the key just read into `slot` with `read`.
template <class T, class Read>
Unit read_value(EntryReader& entries, std::optional<T>& slot, Read read) {
  // An error leaves through the callback, so it belongs to the value, and `slot` stays empty.
  return entries.next_value([&](ValueReader& value) -> Unit {
    VQ_TRY(slot, read(value));
    return {};
  });
}

// Reads the next element into `slot`; false when the sequence has ended before it.
template <class T, class Read>
Result<bool, ReadError> read_element(ElementReader& elements, std::optional<T>& slot, Read read) {
  return elements.next_element([&](ValueReader& value) -> Unit {
    VQ_TRY(slot, read(value));
    return {};
  });
}

// The key loop shared by every record: unknown keys fail at the key, repeated keys before
// their value is read. `read_field(index)` reads the value of field `index`.
template <class ReadField>
Unit visit_record_entries(const RecordShape& shape, EntryReader& entries, ReadField read_field) {
  // One bit per field index; eight bits cover the seven fields of the largest shape, so a shape
  // with more fields needs a wider set.
  std::bitset<8> seen;
  for (;;) {
    std::size_t field = 0;
    VQ_TRY(auto more, entries.next_key("field identifier", [&](std::string_view key) {
      return match_field(shape, key, field);
    }));
    if (!more) return {};
    // The duplicate check comes after the key has matched but before its value is read, so a
    // repeated key fails even when its second value is malformed.
    if (seen[field]) {
      return err(read_error("duplicate field `" + std::string(shape.fields[field]) + "`"));
    }
    seen[field] = true;
    VQ_CHECK(read_field(field));
  }
}

// Reads the positional form: element i is field i. A required field the sequence does not
// reach fails; the others keep their defaults.
template <class ReadElement, class Required>
Unit visit_record_elements(const RecordShape& shape, ReadElement read_element_at,
                           Required required) {
  // Calls read_element_at for every field, even after the sequence has ended; past the end each
  // call returns false without reading, so the later optional fields stay unset.
  for (std::size_t field = 0; field < shape.fields.size(); ++field) {
    VQ_TRY(auto present, read_element_at(field));
    if (!present && required(field)) return err(too_short(shape, field));
  }
  return {};
}

Result<std::string, ReadError> read_text(ValueReader& value) {
  return value.read_string();
}
Result<std::optional<std::string>, ReadError> read_optional_text(ValueReader& value) {
  return value.read_optional_string();
}
Result<bool, ReadError> read_boolean(ValueReader& value) {
  return value.read_bool();
}
Result<JsonObject, ReadError> read_metadata(ValueReader& value) {
  return value.read_json_map();
}

// Fills `body_` and `metadata_` from either form; the `field == 0` test relies on kVariantFields
// listing `body` first.
class VariantVisitor final : public RecordVisitor {
 public:
  Unit visit_entries(EntryReader& entries) override {
    VQ_CHECK(visit_record_entries(kVariantShape, entries, [&](std::size_t field) {
      return field == 0 ? read_value(entries, body_, read_text)
                        : read_value(entries, metadata_, read_metadata);
    }));
    // Required fields are checked only after every key has been read, so an unknown or duplicate
    // key is reported before a missing body.
    if (!body_) return err(missing_field("body"));
    return {};
  }

  Unit visit_elements(ElementReader& elements) override {
    return visit_record_elements(
        kVariantShape,
        [&](std::size_t field) {
          return field == 0 ? read_element(elements, body_, read_text)
                            : read_element(elements, metadata_, read_metadata);
        },
        [](std::size_t field) { return field == 0; });
  }

  // Valid only after a visit succeeded, since body_ is dereferenced unchecked; a missing metadata
  // becomes an empty object.
  PromptVariant take() && {
    return PromptVariant{std::move(*body_), metadata_ ? std::move(*metadata_) : JsonObject{}};
  }

 private:
  std::optional<std::string> body_;
  std::optional<JsonObject> metadata_;
};

class VariableVisitor final : public RecordVisitor {
 public:
  Unit visit_entries(EntryReader& entries) override {
    VQ_CHECK(visit_record_entries(kVariableShape, entries, [&](std::size_t field) {
      switch (field) {
        case 0:
          return read_value(entries, description_, read_optional_text);
        case 1:
          return read_value(entries, trusted_, read_boolean);
        case 2:
          return read_value(entries, type_, read_variable_type);
        default:
          return read_value(entries, validation_required_, read_boolean);
      }
    }));
    // When both fields are missing, `trusted` is reported.
    if (!trusted_) return err(missing_field("trusted"));
    if (!type_) return err(missing_field("type"));
    return {};
  }

  Unit visit_elements(ElementReader& elements) override {
    return visit_record_elements(
        kVariableShape,
        [&](std::size_t field) {
          switch (field) {
            case 0:
              return read_element(elements, description_, read_optional_text);
            case 1:
              return read_element(elements, trusted_, read_boolean);
            case 2:
              return read_element(elements, type_, read_variable_type);
            default:
              return read_element(elements, validation_required_, read_boolean);
          }
        },
        [](std::size_t field) { return field == 1 || field == 2; });
  }

  // description_ separates an absent key (outer empty) from an explicit null (inner empty); both
  // end as no description. validation_required defaults to false.
  PromptVariable take() && {
    return PromptVariable{description_ ? std::move(*description_) : std::nullopt, *trusted_,
                          std::move(*type_), validation_required_.value_or(false)};
  }

 private:
  std::optional<std::optional<std::string>> description_;
  std::optional<bool> trusted_;
  std::optional<PromptVariableType> type_;
  std::optional<bool> validation_required_;
};

class DefinitionVisitor final : public RecordVisitor {
 public:
  Unit visit_entries(EntryReader& entries) override {
    VQ_CHECK(visit_record_entries(kDefinitionShape, entries, [&](std::size_t field) {
      return read_field_value(entries, field);
    }));
    // Checked in field order, so `{}` reports "missing field `body`".
    if (!body_) return err(missing_field("body"));
    if (!name_) return err(missing_field("name"));
    if (!role_) return err(missing_field("role"));
    return {};
  }

  Unit visit_elements(ElementReader& elements) override {
    // Positions 0, 2 and 4 (body, name, role) are required. `["text"]` fills body, skips the
    // optional metadata, then fails at position 2 with "invalid length 2, expected struct
    // PromptDefinition with 7 elements".
    return visit_record_elements(
        kDefinitionShape, [&](std::size_t field) { return read_field_element(elements, field); },
        [](std::size_t field) { return field == 0 || field == 2 || field == 4; });
  }

  // Absent optional fields take defaults: empty metadata, no output model, and empty variable and
  // variant maps.
  PromptDefinition take() && {
    return PromptDefinition{std::move(*body_),
                            metadata_ ? std::move(*metadata_) : JsonObject{},
                            std::move(*name_),
                            output_model_ ? std::move(*output_model_) : std::nullopt,
                            *role_,
                            variables_ ? std::move(*variables_) : PromptVariables{},
                            variants_ ? std::move(*variants_) : PromptVariants{}};
  }

 private:
  // Case numbers are indices into kDefinitionFields; the default case is `variants`, index 6.
  Unit read_field_value(EntryReader& entries, std::size_t field) {
    switch (field) {
      case 0:
        return read_value(entries, body_, read_text);
      case 1:
        return read_value(entries, metadata_, read_metadata);
      case 2:
        return read_value(entries, name_, read_name);
      case 3:
        return read_value(entries, output_model_, read_optional_text);
      case 4:
        return read_value(entries, role_, read_role);
      case 5:
        return read_value(entries, variables_, read_variables);
      default:
        return read_value(entries, variants_, read_variants);
    }
  }

  Result<bool, ReadError> read_field_element(ElementReader& elements, std::size_t field) {
    switch (field) {
      case 0:
        return read_element(elements, body_, read_text);
      case 1:
        return read_element(elements, metadata_, read_metadata);
      case 2:
        return read_element(elements, name_, read_name);
      case 3:
        return read_element(elements, output_model_, read_optional_text);
      case 4:
        return read_element(elements, role_, read_role);
      case 5:
        return read_element(elements, variables_, read_variables);
      default:
        return read_element(elements, variants_, read_variants);
    }
  }

  std::optional<std::string> body_;
  std::optional<JsonObject> metadata_;
  std::optional<PromptDefinitionName> name_;
  // The outer optional records whether the key was present; the inner one records the format's
  // null.
  std::optional<std::optional<std::string>> output_model_;
  std::optional<PromptDefinitionRole> role_;
  std::optional<PromptVariables> variables_;
  std::optional<PromptVariants> variants_;
};

// A map from text keys to records; a repeated key replaces the earlier record.
template <class Record, class ReadRecord>
Result<std::map<std::string, Record>, ReadError> read_record_map(ValueReader& value,
                                                                 ReadRecord read_record) {
  // std::map keeps the records sorted by key, whatever order the format presented them in.
  std::map<std::string, Record> records;
  VQ_CHECK(value.read_map([&](EntryReader& entries) -> Unit {
    for (;;) {
      std::string key;
      VQ_TRY(auto more, entries.next_key("a string", [&](std::string_view text) -> Unit {
        key = std::string(text);
        return {};
      }));
      if (!more) return {};
      std::optional<Record> record;
      VQ_CHECK(read_value(entries, record, read_record));
      // `record` is set here, because read_value returned without error.
      records.insert_or_assign(std::move(key), std::move(*record));
    }
  }));
  return records;
}

// A unit enumeration value held in a content buffer: a word, a variant index as a map key, or a
// one-entry map from either to null. An empty map is a payload, not the absence of one, so a
// format without null (TOML) has no mapping form of a type at all.
std::optional<std::size_t> enum_from_content(const Content& content,
                                             std::span<const std::string_view> words) {
  // A key names a word by its text or, for formats with integer keys, by its index: U64 key 1
  // names `integer` in kTypeWords, and an index past the list matches nothing.
  auto word_of = [&](const Content& key) -> std::optional<std::size_t> {
    if (key.kind == Content::Kind::String) return index_of(words, key.text);
    if (key.kind == Content::Kind::U64 && key.u64 < words.size()) {
      return static_cast<std::size_t>(key.u64);
    }
    return std::nullopt;
  };
  if (content.kind == Content::Kind::String) return index_of(words, content.text);
  // Only a single-entry map can stand for a unit variant; an empty map, or one with two keys,
  // matches nothing.
  if (content.kind != Content::Kind::Map || content.entries.size() != 1) return std::nullopt;
  const auto& [key, payload] = content.entries.front();
  auto word = word_of(key);
  if (!word) return std::nullopt;
  if (payload.kind != Content::Kind::Null) return std::nullopt;
  return word;
}

std::optional<PromptVariableType> variable_type_from_content(const Content& content) {
  // A single word is tried first against the six scalar words. Only then is a sequence read as
  // array items, each of which may also be `null`, as in `["string", "null"]`. One unmatched item
  // rejects the whole type, and an empty sequence yields an empty item list.
  if (auto word = enum_from_content(content, kTypeWords)) {
    return PromptVariableType{static_cast<PromptVariableTypeString>(*word)};
  }
  if (content.kind != Content::Kind::Seq) return std::nullopt;
  std::vector<PromptVariableTypeArrayItem> items;
  items.reserve(content.items.size());
  for (const Content& item : content.items) {
    auto word = enum_from_content(item, kTypeItemWords);
    if (!word) return std::nullopt;
    items.push_back(static_cast<PromptVariableTypeArrayItem>(*word));
  }
  return PromptVariableType{std::move(items)};
}

}  // namespace

// take() is reached only after read_record succeeded, which makes its unchecked dereferences of
// the required slots valid.
Result<PromptDefinition, ReadError> read_definition(ValueReader& value) {
  DefinitionVisitor visitor;
  VQ_CHECK(value.read_record(kDefinitionShape, visitor));
  return std::move(visitor).take();
}

Result<PromptVariable, ReadError> read_variable(ValueReader& value) {
  VariableVisitor visitor;
  VQ_CHECK(value.read_record(kVariableShape, visitor));
  return std::move(visitor).take();
}

Result<PromptVariant, ReadError> read_variant(ValueReader& value) {
  VariantVisitor visitor;
  VQ_CHECK(value.read_record(kVariantShape, visitor));
  return std::move(visitor).take();
}

Result<PromptVariables, ReadError> read_variables(ValueReader& value) {
  return read_record_map<PromptVariable>(value, read_variable);
}

Result<PromptVariants, ReadError> read_variants(ValueReader& value) {
  return read_record_map<PromptVariant>(value, read_variant);
}

// The value must first be text; then from_str checks it, and its display text becomes the message,
// belonging to the value as a whole.
Result<PromptDefinitionName, ReadError> read_name(ValueReader& value) {
  VQ_TRY(auto text, value.read_string());
  auto name = PromptDefinitionName::from_str(text);
  if (!name) return err(read_error(std::string(name.error().display())));
  return std::move(name).value();
}

Result<PromptDefinitionRole, ReadError> read_role(ValueReader& value) {
  // System is only a placeholder; this relies on the format calling the visitor, which overwrites
  // it, before read_unit_enum succeeds.
  PromptDefinitionRole role = PromptDefinitionRole::System;
  VQ_CHECK(value.read_unit_enum(kRoleShape, [&](std::string_view word) -> Unit {
    auto index = index_of(kRoleWords, word);
    if (!index) {
      return err(read_error("unknown variant `" + std::string(word) + "`, expected " +
                            one_of(kRoleWords)));
    }
    role = static_cast<PromptDefinitionRole>(*index);
    return {};
  }));
  return role;
}

Result<PromptVariableType, ReadError> read_variable_type(ValueReader& value) {
  // The whole value is copied before the decision, because a type may be a word, a one-entry map
  // or a sequence. Any mismatch gives the single untagged-enum message, with no detail of which
  // part failed.
  VQ_TRY(auto content, value.read_content());
  if (auto type = variable_type_from_content(content)) return std::move(*type);
  return err(read_error(std::string(kUntaggedTypeMismatch)));
}

}  // namespace velloquin::core
