/*
 * Turns JSON values from a JsonReader into records, lists, maps, optionals and enum ordinals, and
 * hands the first failure straight back as a JsonError. RecordCursor::open settles whether a
 * record came as an object or an array, and next then gives out one field index at a time; the
 * caller must read that field's value before calling next again, because both move the same
 * reader. The list, pair and map readers pass a lambda to the header's templates, which drive the
 * loop. read_unit_variant takes a variant name in either of two forms and resolves it to its
 * position in the name list.
 */
#include "codec/json/record_reader.hpp"

#include <string>

namespace tessel::codec::json {

// The cursor keeps a pointer to the reader and views of the name and the field list, so all three
// must outlive it.
JsonResult<RecordCursor> RecordCursor::open(JsonReader& reader, std::string_view struct_name,
                                            std::span<const FieldSpec> fields) {
  const JsonToken token = reader.peek();
  if (token == JsonToken::Object) {
    if (auto begun = reader.begin_object(struct_name); !begun) return std::unexpected(begun.error());
    return RecordCursor(reader, struct_name, fields, false);
  }
  if (token == JsonToken::Array) {
    if (auto begun = reader.begin_array(struct_name); !begun) return std::unexpected(begun.error());
    return RecordCursor(reader, struct_name, fields, true);
  }
  return std::unexpected(reader.invalid_type(struct_name));
}

JsonResult<std::optional<std::size_t>> RecordCursor::next() {
  if (array_) {
    auto more = reader_->next_element();
    if (!more) return std::unexpected(more.error());
    // In the array form the position alone identifies the field, so with three fields a fourth
    // element is refused before its value is read.
    if (*more) {
      if (index_ >= fields_.size()) return std::unexpected(reader_->error_here("trailing characters"));
      return std::optional<std::size_t>(index_++);
    }
    // The array ended early: defaulted fields take their defaults, the first other one is missing.
    for (std::size_t i = index_; i < fields_.size(); ++i) {
      // Unlike in the object form, an Optional field fails here too. The number reported is the
      // index of the first field that may not be left off, not the count of elements read: with
      // Required, Defaulted and Optional fields, a one-element array gives "invalid length 2".
      if (fields_[i].presence != Presence::Defaulted) {
        return std::unexpected(reader_->error("invalid length " + std::to_string(i) + ", expected " +
                                              std::string(struct_name_) + " with " + std::to_string(fields_.size()) +
                                              (fields_.size() == 1 ? " element" : " elements")));
      }
    }
    return std::optional<std::size_t>();
  }
  // Members may come in any order; each pass looks the name up in the field list and returns only
  // for a known one.
  while (true) {
    auto key = reader_->next_key();
    if (!key) return std::unexpected(key.error());
    if (!*key) break;
    std::size_t i = 0;
    while (i < fields_.size() && fields_[i].name != **key) ++i;
    if (i == fields_.size()) {
      // The value has to be consumed here, since the next pass expects the reader to stand at a
      // member name or at the end of the object.
      if (auto skipped = reader_->skip_value(); !skipped) return std::unexpected(skipped.error());
      continue;
    }
    // seen_ holds one bit per field index, so a record read as an object can have at most 64
    // fields.
    const std::uint64_t bit = std::uint64_t{1} << i;
    if ((seen_ & bit) != 0) {
      return std::unexpected(reader_->error("duplicate field `" + std::string(fields_[i].name) + "`"));
    }
    seen_ |= bit;
    return std::optional<std::size_t>(i);
  }
  // Only Required fields are checked; an absent Defaulted or Optional one leaves the caller's
  // value untouched. The first gap in declaration order is the one reported.
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].presence == Presence::Required && (seen_ & (std::uint64_t{1} << i)) == 0) {
      return std::unexpected(reader_->error("missing field `" + std::string(fields_[i].name) + "`"));
    }
  }
  return std::optional<std::size_t>();
}

JsonResult<std::vector<std::string>> read_string_list(JsonReader& reader) {
  std::vector<std::string> out;
  auto done = read_sequence(reader, [&]() -> JsonResult<void> {
    auto text = reader.read_string();
    if (!text) return std::unexpected(text.error());
    out.push_back(std::move(*text));
    return {};
  });
  // A failing element discards the texts gathered so far; the caller gets the whole list or an
  // error.
  if (!done) return std::unexpected(done.error());
  return out;
}

JsonResult<std::pair<std::string, std::string>> read_string_pair(JsonReader& reader) {
  std::pair<std::string, std::string> out;
  // read_pair stores the first text directly in the pair, and the lambda runs only for the second
  // item.
  auto done = read_pair(reader, out.first, [&]() -> JsonResult<void> {
    return map_ok(reader.read_string(), [&](std::string second) { out.second = std::move(second); });
  });
  if (!done) return std::unexpected(done.error());
  return out;
}

JsonResult<std::optional<std::string>> read_optional_string(JsonReader& reader) {
  auto null = reader.take_null();
  if (!null) return std::unexpected(null.error());
  // null gives an empty optional while "" gives an optional holding an empty text, so callers can
  // tell the two apart.
  if (*null) return std::optional<std::string>();
  return map_ok(reader.read_string(), [](std::string s) { return std::optional<std::string>(std::move(s)); });
}

JsonResult<std::optional<bool>> read_optional_bool(JsonReader& reader) {
  auto null = reader.take_null();
  if (!null) return std::unexpected(null.error());
  // Three outcomes stay distinct: none for null, and an optional holding true or false.
  if (*null) return std::optional<bool>();
  return map_ok(reader.read_bool(), [](bool b) { return std::optional<bool>(b); });
}

JsonResult<std::map<std::string, std::string, std::less<>>> read_string_map(JsonReader& reader) {
  std::map<std::string, std::string, std::less<>> out;
  auto done = read_map(reader, [&](std::string key) -> JsonResult<void> {
    auto text = reader.read_string();
    if (!text) return std::unexpected(text.error());
    // insert would keep the earlier value of a repeated member; with this call {"a":"1","a":"2"}
    // ends as "2".
    out.insert_or_assign(std::move(key), std::move(*text));
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return out;
}

JsonError unknown_variant(const JsonReader& reader, std::string_view name, std::span<const std::string_view> names) {
  std::string message = "unknown variant `" + std::string(name) + "`, expected ";
  if (names.empty()) return reader.error(message + "nothing");
  // One name stands alone, two are joined by "or", three or more are listed after "one of".
  if (names.size() > 2) message += "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) message += names.size() == 2 ? " or " : ", ";
    message += "`" + std::string(names[i]) + "`";
  }
  return reader.error(std::move(message));
}

JsonResult<std::size_t> read_unit_variant(JsonReader& reader, std::string_view enum_name,
                                          std::span<const std::string_view> names) {
  // The match is exact, and the index found is the ordinal that read_enum casts to its type, so
  // the order of names must follow the enumerators.
  const auto ordinal_of = [&](const std::string& name) -> JsonResult<std::size_t> {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return i;
    }
    return std::unexpected(unknown_variant(reader, name, names));
  };
  const JsonToken token = reader.peek();
  if (token == JsonToken::String) {
    auto name = reader.read_string();
    if (!name) return std::unexpected(name.error());
    return ordinal_of(*name);
  }
  if (token != JsonToken::Object) return std::unexpected(reader.invalid_type(enum_name));
  if (auto begun = reader.begin_object(enum_name); !begun) return std::unexpected(begun.error());
  auto key = reader.next_key();
  if (!key) return std::unexpected(key.error());
  // An empty object names no variant.
  if (!*key) return std::unexpected(reader.error("invalid type: map, expected " + std::string(enum_name)));
  auto ordinal = ordinal_of(**key);
  // The name is resolved before its value is read, so an unknown variant is reported even when the
  // value is not null.
  if (!ordinal) return ordinal;
  if (auto null = reader.read_null(); !null) return std::unexpected(null.error());
  // Asking for one more key takes the reader to the end of the object and refuses a second member,
  // as in {"a":null,"b":null}.
  auto end = reader.next_key();
  if (!end) return std::unexpected(end.error());
  if (*end) return std::unexpected(reader.error("invalid type: map, expected " + std::string(enum_name)));
  return ordinal;
}

}  // namespace tessel::codec::json
