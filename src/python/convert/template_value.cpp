#include "python/convert/template_value.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python/convert/marshal_walk.h"

namespace velloquin::python {
namespace {

// An engine value under construction: engine containers are immutable, so a sequence or a map
// gathers its items here and becomes a value once it is complete.
struct Node {
  enum class Kind : std::uint8_t { Scalar, Seq, Map };
  Kind kind = Kind::Scalar;
  jinja::Value scalar;
  std::vector<jinja::Value> items;
  jinja::MapEntries entries;
  // A map with more keys than the shared-key cache holds: its keys are taken as they come.
  bool wide = false;

  // Maps are sorted by key (byte order for text keys), as the JSON tree would have them.
  jinja::Value seal(std::pmr::memory_resource* arena) && {
    switch (kind) {
      case Kind::Seq:
        return jinja::Value::seq(std::move(items), arena);
      case Kind::Map:
        return jinja::Value::map(std::move(entries), arena);
      case Kind::Scalar:
        break;
    }
    return std::move(scalar);
  }
};

// Makes what Value::from_json would make of the JSON tree of the same data: the same number
// kinds, non-finite floats as none.
struct TemplateValueBuilder {
  using Value = Node;

  // Where the values are placed, all released together when the render is over. First, so that
  // the values the builder still holds (cached keys) go before it.
  static constexpr std::size_t kArenaBlock = 16 * 1024;
  std::unique_ptr<std::pmr::monotonic_buffer_resource> arena =
      std::make_unique<std::pmr::monotonic_buffer_resource>(kArenaBlock);

  static Node scalar(jinja::Value value) {
    return Node{Node::Kind::Scalar, std::move(value), {}, {}};
  }

  Node null() { return scalar(jinja::Value::none()); }
  Node boolean(bool value) { return scalar(jinja::Value(value)); }
  Node signed_integer(std::int64_t value) {
    return scalar(jinja::Value(static_cast<long long>(value)));
  }
  Node unsigned_integer(std::uint64_t value) {
    return scalar(jinja::Value(static_cast<jinja::UInt128>(value)));
  }
  Node real(double value) {
    return scalar(std::isfinite(value) ? jinja::Value(value) : jinja::Value::none());
  }
  Node string_of(PyObject* str, std::string_view utf8) { return scalar(text_value(str, utf8)); }
  Node array() { return Node{Node::Kind::Seq, {}, {}, {}}; }
  void append(Node& array, Node item) { array.items.push_back(std::move(item).seal(arena.get())); }
  Node object() { return Node{Node::Kind::Map, {}, {}, {}}; }
  void reserve(Node& container, std::size_t count) {
    if (container.kind == Node::Kind::Seq)
      container.items.reserve(count);
    else
      container.entries.reserve(count);
    container.wide = count > kKeyCacheSize;
  }
  void append_text(Node& array, PyObject* str, std::string_view utf8) {
    array.items.push_back(text_value(str, utf8));
  }
  void insert_text(Node& object, PyObject* key, std::string_view text, PyObject* str,
                   std::string_view utf8) {
    object.entries.emplace_back(map_key(object, key, text), text_value(str, utf8));
  }

  // A str's text: a long one is read where the str keeps it (the str is held in
  // `text_owners`), a short one is copied, which costs no more than holding the str. Either
  // way the string knows its length in characters, which the str knows already.
  jinja::Value text_value(PyObject* str, std::string_view utf8) {
    const auto chars = static_cast<std::size_t>(PyUnicode_GetLength(str));
    if (utf8.size() < kBorrowFrom) return jinja::Value::counted_string(utf8, chars, arena.get());
    text_owners.push_back(OwnedRef::borrow(str));
    return jinja::Value::borrowed_string(utf8, chars, arena.get());
  }
  void insert_keyed(Node& object, PyObject* key, std::string_view text, Node item) {
    object.entries.emplace_back(map_key(object, key, text), std::move(item).seal(arena.get()));
  }

  // Only the outermost dict is filtered: its keys are the template's root names.
  bool skips(std::string_view key) const {
    return reads != nullptr && depth == 1 && !reads->contains(key);
  }

  jinja::Value map_key(const Node& object, PyObject* key, std::string_view text) {
    return object.wide ? key_text_value(key, text) : key_value(key, text);
  }

  jinja::Value key_text_value(PyObject* key, std::string_view text) {
    return jinja::Value::counted_string(text, static_cast<std::size_t>(PyUnicode_GetLength(key)),
                                        arena.get());
  }

  // Lists of records repeat the same few keys, usually as the very same str objects; each
  // distinct key becomes one shared engine string instead of one per record. A key is found by
  // identity first (the cache holds a reference, so the object cannot be replaced by another at
  // the same address), then by text. Records repeat their keys in the same order, so each
  // cached key remembers which key was asked for after it, and that one is tried first.
  jinja::Value key_value(PyObject* key, std::string_view text) {
    const std::size_t guess = last_key < keys.size() ? keys[last_key].next : kNone;
    std::size_t found = kNone;
    if (guess < keys.size() && keys[guess].object.get() == key) {
      found = guess;
    } else {
      found = find_key(key, text);
      if (found == kNone) {
        jinja::Value value = key_text_value(key, text);
        if (keys.size() == kKeyCacheSize) return value;
        found = keys.size();
        keys.push_back({OwnedRef::borrow(key), std::move(value), kNone});
      }
      if (last_key < keys.size()) keys[last_key].next = found;
    }
    last_key = found;
    return keys[found].value;
  }

  std::size_t find_key(PyObject* key, std::string_view text) const {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i].object.get() == key) return i;
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i].value.str() == text) return i;
    }
    return kNone;
  }

  struct CachedKey {
    OwnedRef object;
    jinja::Value value;
    std::size_t next;  // the key asked for after this one last time, or kNone
  };
  static constexpr std::size_t kBorrowFrom = 64;  // bytes
  std::vector<OwnedRef> text_owners;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  static constexpr std::size_t kKeyCacheSize = 32;
  std::vector<CachedKey> keys;
  std::size_t last_key = kNone;
  const std::set<std::string, std::less<>>* reads = nullptr;
  int depth = 0;
};

}  // namespace

Result<TemplateValue, ConversionError> to_template_value(
    PyObject* object, const std::set<std::string, std::less<>>* reads) {
  TemplateValueBuilder builder;
  builder.reads = reads;
  auto converted = marshal_detail::walk(builder, object);
  if (!converted) {
    return err(conversion_failure(marshal_detail::to_marshal_error(std::move(converted).error()),
                                  kMarshalPrefix));
  }
  jinja::Value value = std::move(converted).value().seal(builder.arena.get());
  return TemplateValue{std::move(builder.arena), std::move(builder.text_owners), std::move(value)};
}

}  // namespace velloquin::python
