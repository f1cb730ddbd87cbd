#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/json/json_reader.hpp"

namespace tessel::codec::json {

// How a record field behaves when its member is absent: required fields fail the read, defaulted ones keep
// the default the caller put in place (and may be left off the end of the array form), optional ones are
// none (and must still be given, as null, in the array form).
enum class Presence : std::uint8_t { Required, Defaulted, Optional };

struct FieldSpec {
  std::string_view name;
  Presence presence = Presence::Required;
};

// Walks one record given as an object or as the array of its field values in declaration order. `next`
// answers the index of the field whose value the reader now stands at, the caller reads it, and so on until
// none. Unknown members are skipped whole; a repeated field, a missing required field, a short or long array
// and any other value fail with the shared texts.
class RecordCursor {
 public:
  // `struct_name` as the texts name it ("struct SchemaDefinition").
  static JsonResult<RecordCursor> open(JsonReader& reader, std::string_view struct_name,
                                       std::span<const FieldSpec> fields);

  JsonResult<std::optional<std::size_t>> next();

 private:
  RecordCursor(JsonReader& reader, std::string_view struct_name, std::span<const FieldSpec> fields, bool array)
      : reader_(&reader), struct_name_(struct_name), fields_(fields), array_(array) {}

  JsonReader* reader_;
  std::string_view struct_name_;
  std::span<const FieldSpec> fields_;
  bool array_ = false;
  std::size_t index_ = 0;
  std::uint64_t seen_ = 0;
};

// Reads a whole record: `read_field(index)` reads the value of the field at that index.
template <typename ReadField>
JsonResult<void> read_record(JsonReader& reader, std::string_view struct_name, std::span<const FieldSpec> fields,
                             ReadField&& read_field) {
  auto cursor = RecordCursor::open(reader, struct_name, fields);
  if (!cursor) return std::unexpected(cursor.error());
  while (true) {
    auto index = cursor->next();
    if (!index) return std::unexpected(index.error());
    if (!*index) return {};
    if (auto done = read_field(**index); !done) return done;
  }
}

// Reads an object member by member: `read_entry(key)` reads the value after each member name.
template <typename ReadEntry>
JsonResult<void> read_map(JsonReader& reader, ReadEntry&& read_entry) {
  if (auto begun = reader.begin_object("a map"); !begun) return begun;
  while (true) {
    auto key = reader.next_key();
    if (!key) return std::unexpected(key.error());
    if (!*key) return {};
    if (auto done = read_entry(std::move(**key)); !done) return done;
  }
}

// Reads an array element by element: `read_element()` reads each value.
template <typename ReadElement>
JsonResult<void> read_sequence(JsonReader& reader, ReadElement&& read_element) {
  if (auto begun = reader.begin_array("a sequence"); !begun) return begun;
  while (true) {
    auto more = reader.next_element();
    if (!more) return std::unexpected(more.error());
    if (!*more) return {};
    if (auto done = read_element(); !done) return done;
  }
}

// Moves a successful read into `target`; an error passes through.
template <typename T, typename U>
JsonResult<void> assign_read(JsonResult<T> read, U& target) {
  if (!read) return std::unexpected(std::move(read.error()));
  target = std::move(*read);
  return {};
}

// null gives none; otherwise `read(reader)` reads the value.
template <typename T, typename Read>
JsonResult<std::optional<T>> read_nullable(JsonReader& reader, Read&& read) {
  auto null = reader.take_null();
  if (!null) return std::unexpected(null.error());
  if (*null) return std::optional<T>();
  return map_ok(read(reader), [](T value) { return std::optional<T>(std::move(value)); });
}

// A pair is an array of exactly two items: a text, then whatever `read_second` reads.
template <typename ReadSecond>
JsonResult<void> read_pair(JsonReader& reader, std::string& first, ReadSecond&& read_second) {
  if (auto begun = reader.begin_array("a tuple of size 2"); !begun) return begun;
  for (std::size_t index = 0; index < 2; ++index) {
    auto more = reader.next_element();
    if (!more) return std::unexpected(more.error());
    if (!*more) {
      return std::unexpected(reader.error("invalid length " + std::to_string(index) + ", expected a tuple of size 2"));
    }
    if (index == 0) {
      auto text = reader.read_string();
      if (!text) return std::unexpected(text.error());
      first = std::move(*text);
    } else if (auto second = read_second(); !second) {
      return second;
    }
  }
  auto end = reader.next_element();
  if (!end) return std::unexpected(end.error());
  if (*end) return std::unexpected(reader.error_here("trailing characters"));
  return {};
}

// A pair of two texts.
JsonResult<std::pair<std::string, std::string>> read_string_pair(JsonReader& reader);

// The common value shapes of the records: a list of texts, an optional text (null: none), an optional
// boolean, and an object of text members (a repeated member keeps the later value).
JsonResult<std::vector<std::string>> read_string_list(JsonReader& reader);
JsonResult<std::optional<std::string>> read_optional_string(JsonReader& reader);
JsonResult<std::optional<bool>> read_optional_bool(JsonReader& reader);
JsonResult<std::map<std::string, std::string, std::less<>>> read_string_map(JsonReader& reader);

// A tagged choice without payload: the variant's name in a string, or an object whose one member names it
// (its value must then be null). `names` lists the variants in ordinal order; the answer is the ordinal.
JsonResult<std::size_t> read_unit_variant(JsonReader& reader, std::string_view enum_name,
                                          std::span<const std::string_view> names);
// "unknown variant `<name>`, expected one of `a`, `b`, `c`" (one name: "expected `a`"; two: "`a` or `b`").
JsonError unknown_variant(const JsonReader& reader, std::string_view name, std::span<const std::string_view> names);
// The same, as the enumeration whose ordinals follow `names`.
template <typename Enum, std::size_t N>
JsonResult<Enum> read_enum(JsonReader& reader, std::string_view enum_name, const std::array<std::string_view, N>& names) {
  return map_ok(read_unit_variant(reader, enum_name, names), [](std::size_t ordinal) { return static_cast<Enum>(ordinal); });
}

}  // namespace tessel::codec::json
