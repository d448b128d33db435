/*
 * Adapts parsed nlohmann::json values to the format-neutral ValueReader interface, so the shared
 * record readers can build prompt definitions from JSON. Each entry point wraps its json in a
 * JsonValue and passes it to a record reader. That reader calls back into JsonValue, which
 * descends into objects through JsonObjectEntries and into arrays through JsonArrayElements,
 * handing out a fresh JsonValue for each child. Strings and metadata objects are moved out of the
 * tree rather than copied, so each value must be requested at most once. Errors keep only their
 * message once they leave read_with.
 */
#include "definition/json/json_value_reader.h"

#include <utility>

#include "base/try.h"
#include "definition/nesting_limits.h"
#include "definition/read_messages.h"
#include "definition/record_reader.h"

namespace velloquin::core {
namespace {

using Json = nlohmann::json;
using Unit = Result<void, ReadError>;

// A `type` value nested deeper than a document may nest can match no variable type; the copy
// stops there so that a hostile value cannot make the copy recurse without bound.
constexpr int kContentDepth = static_cast<int>(kMaxDocumentNesting);

// Copies a JSON value into a Content tree so a decision can be made after the whole value is seen.
// A collection at depth d keeps its children only while d < kContentDepth. With the root at 0, a
// collection 128 levels down becomes an empty seq or map. Null and every kind without a case here
// become Content::null().
Content content_of(const Json& value, int depth) {
  switch (value.type()) {
    case Json::value_t::boolean:
      return Content::of_bool(value.get<bool>());
    // nlohmann's parser stores non-negative integers as number_unsigned, so `3` arrives as U64 and
    // only negative integers take the I64 branch.
    case Json::value_t::number_unsigned:
      return Content::of_u64(value.get<std::uint64_t>());
    case Json::value_t::number_integer:
      return Content::of_i64(value.get<std::int64_t>());
    case Json::value_t::number_float:
      return Content::of_f64(value.get<double>());
    case Json::value_t::string:
      return Content::of_string(value.get_ref<const std::string&>());
    case Json::value_t::array: {
      std::vector<Content> items;
      if (depth < kContentDepth) {
        items.reserve(value.size());
        for (const Json& item : value) items.push_back(content_of(item, depth + 1));
      }
      return Content::of_seq(std::move(items));
    }
    case Json::value_t::object: {
      std::vector<std::pair<Content, Content>> entries;
      if (depth < kContentDepth) {
        for (const auto& [key, item] : value.items()) {
          entries.emplace_back(Content::of_string(key), content_of(item, depth + 1));
        }
      }
      return Content::of_map(std::move(entries));
    }
    default:
      return Content::null();
  }
}

// Builds the shared invalid-type error, using describe_json's text for the value that was found.
ReadError wrong_kind(const Json& value, std::string_view expected) {
  return read_error(invalid_type(describe_json(value), expected));
}

// Presents an object's members in the object's own order, which for nlohmann::json's std::map
// storage is sorted by key; `{"x":1,"a":2}` on a record therefore reports the unknown field `a`
// first. next_key only reads the current member and next_value advances past it, so each true
// next_key must be followed by exactly one next_value.
class JsonObjectEntries final : public EntryReader {
 public:
  explicit JsonObjectEntries(Json::object_t& object) : it_(object.begin()), end_(object.end()) {}

  // JSON keys are always text, so the expected key kind goes unused.
  Result<bool, ReadError> next_key(std::string_view, KeyVisitor visit) override {
    if (it_ == end_) return false;
    VQ_CHECK(visit(it_->first));
    return true;
  }

  Result<void, ReadError> next_value(ValueVisitor visit) override;

 private:
  Json::object_t::iterator it_;
  Json::object_t::iterator end_;
};

class JsonArrayElements final : public ElementReader {
 public:
  explicit JsonArrayElements(Json::array_t& array) : it_(array.begin()), end_(array.end()) {}

  Result<bool, ReadError> next_element(ValueVisitor visit) override;
  bool exhausted() const { return it_ == end_; }

 private:
  Json::array_t::iterator it_;
  Json::array_t::iterator end_;
};

class JsonValue final : public ValueReader {
 public:
  explicit JsonValue(Json& value) : value_(value) {}

  Unit read_record(const RecordShape& shape, RecordVisitor& visitor) override {
    if (value_.is_object()) {
      JsonObjectEntries entries(*value_.get_ptr<Json::object_t*>());
      return visitor.visit_entries(entries);
    }
    // An array is the positional form. Its length is taken before the visitor runs, and elements
    // left over afterwards mean the array outran the record's fields: a three-element array for
    // the two-field PromptVariant fails with invalid length 3 after both fields were read.
    if (value_.is_array()) {
      auto& array = *value_.get_ptr<Json::array_t*>();
      const std::size_t length = array.size();
      JsonArrayElements elements(array);
      VQ_CHECK(visitor.visit_elements(elements));
      if (!elements.exhausted()) {
        return err(read_error(invalid_length(length, "fewer elements in array")));
      }
      return {};
    }
    return err(wrong_kind(value_, shape.expecting));
  }

  Unit read_map(EntriesVisitor visit) override {
    if (!value_.is_object()) return err(wrong_kind(value_, "a map"));
    JsonObjectEntries entries(*value_.get_ptr<Json::object_t*>());
    return visit(entries);
  }

  Result<JsonObject, ReadError> read_json_map() override {
    if (!value_.is_object()) return err(wrong_kind(value_, "a map"));
    // Moves the object out and leaves this node emptied, which relies on each value being
    // requested only once.
    return std::move(*value_.get_ptr<Json::object_t*>());
  }

  Result<std::string, ReadError> read_string() override {
    if (!value_.is_string()) return err(wrong_kind(value_, "a string"));
    return std::move(*value_.get_ptr<std::string*>());
  }

  Result<std::optional<std::string>, ReadError> read_optional_string() override {
    // Null maps to none; any other non-string value falls through to read_string's "a string"
    // error.
    if (value_.is_null()) return std::optional<std::string>{};
    VQ_TRY(auto text, read_string());
    return std::optional<std::string>(std::move(text));
  }

  Result<bool, ReadError> read_bool() override {
    if (!value_.is_boolean()) return err(wrong_kind(value_, "a boolean"));
    return value_.get<bool>();
  }

  // Accepts a bare word or a one-member object {word: null}. The word is visited before the
  // payload is checked, so an unknown word is reported ahead of a non-null payload.
  Unit read_unit_enum(const EnumShape&, KeyVisitor visit) override {
    if (value_.is_string()) return visit(value_.get_ref<const std::string&>());
    if (!value_.is_object()) return err(wrong_kind(value_, "string or map"));
    if (value_.size() != 1) {
      return err(read_error(invalid_value("map", "map with a single key")));
    }
    auto& [word, payload] = *value_.get_ptr<Json::object_t*>()->begin();
    VQ_CHECK(visit(word));
    if (!payload.is_null()) return err(wrong_kind(payload, "unit"));
    return {};
  }

  Result<Content, ReadError> read_content() override { return content_of(value_, 0); }

 private:
  Json& value_;
};

// Precondition: next_key has just returned true, so it_ points at a member. The iterator advances
// before the visit, so it is past this member whether or not the visit fails.
Result<void, ReadError> JsonObjectEntries::next_value(ValueVisitor visit) {
  JsonValue value(it_->second);
  ++it_;
  return visit(value);
}

Result<bool, ReadError> JsonArrayElements::next_element(ValueVisitor visit) {
  if (it_ == end_) return false;
  JsonValue value(*it_);
  ++it_;
  VQ_CHECK(visit(value));
  return true;
}

// Runs one record reader over the given json and keeps only the error's message; any position
// attached to the ReadError is dropped.
template <class T>
Result<T, JsonValueError> read_with(Json& value, Result<T, ReadError> (*read)(ValueReader&)) {
  JsonValue reader(value);
  auto result = read(reader);
  if (!result) return err(JsonValueError{std::move(result.error().message)});
  return std::move(result).value();
}

}  // namespace

std::string describe_json(const nlohmann::json& value) {
  switch (value.type()) {
    case Json::value_t::boolean:
      return describe_bool(value.get<bool>());
    case Json::value_t::number_unsigned:
      return describe_integer(value.get<std::uint64_t>());
    case Json::value_t::number_integer:
      return describe_integer(value.get<std::int64_t>());
    case Json::value_t::number_float:
      return describe_json_float(value.get<double>());
    case Json::value_t::string:
      return describe_string(value.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::binary:
      return "byte array";
    default:
      return "null";
  }
}

// Each entry point takes its json by value, so the strings and objects moved out during the read
// come from this parameter.
Result<PromptDefinition, JsonValueError> read_definition_from_json(nlohmann::json value) {
  return read_with<PromptDefinition>(value, read_definition);
}

Result<PromptVariables, JsonValueError> read_variables_from_json(nlohmann::json value) {
  return read_with<PromptVariables>(value, read_variables);
}

Result<PromptVariants, JsonValueError> read_variants_from_json(nlohmann::json value) {
  return read_with<PromptVariants>(value, read_variants);
}

Result<PromptDefinitionName, JsonValueError> read_name_from_json(nlohmann::json value) {
  return read_with<PromptDefinitionName>(value, read_name);
}

Result<PromptDefinitionRole, JsonValueError> read_role_from_json(nlohmann::json value) {
  return read_with<PromptDefinitionRole>(value, read_role);
}

}  // namespace velloquin::core
