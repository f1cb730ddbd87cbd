#include "codec/json/json_tree.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "json_release/json_tree_release.hpp"
#include "codec/json/record_reader.hpp"

namespace tessel::codec::json {

void write_json_value(JsonWriter& writer, const nlohmann::json& value) {
  using Kind = nlohmann::json::value_t;
  switch (value.type()) {
    case Kind::null:
    case Kind::discarded: writer.null(); return;
    case Kind::boolean: writer.boolean(value.get_ref<const nlohmann::json::boolean_t&>()); return;
    case Kind::number_unsigned: writer.unsigned_int(value.get_ref<const nlohmann::json::number_unsigned_t&>()); return;
    case Kind::number_integer: writer.signed_int(value.get_ref<const nlohmann::json::number_integer_t&>()); return;
    case Kind::number_float: writer.f64(value.get_ref<const nlohmann::json::number_float_t&>()); return;
    case Kind::string: writer.string(value.get_ref<const nlohmann::json::string_t&>()); return;
    case Kind::array:
      writer.begin_array();
      for (const nlohmann::json& element : value.get_ref<const nlohmann::json::array_t&>()) {
        write_json_value(writer, element);
      }
      writer.end_array();
      return;
    case Kind::object:
      writer.begin_object();
      for (const auto& [key, member] : value.get_ref<const nlohmann::json::object_t&>()) {
        writer.key(key);
        write_json_value(writer, member);
      }
      writer.end_object();
      return;
    case Kind::binary: break;
  }
  // Binary values are never built from JSON text; should one reach here it is written as what it can be.
  writer.null();
}

std::string to_compact_json(const nlohmann::json& value) {
  JsonWriter writer(JsonLayout::Compact);
  write_json_value(writer, value);
  return std::move(writer).take();
}

std::string to_pretty_json(const nlohmann::json& value) {
  JsonWriter writer(JsonLayout::Pretty);
  write_json_value(writer, value);
  return std::move(writer).take();
}

JsonResult<nlohmann::json> read_json_value(JsonReader& reader) {
  switch (reader.peek()) {
    case JsonToken::Null:
      if (auto done = reader.read_null(); !done) return std::unexpected(done.error());
      return nlohmann::json();
    case JsonToken::Bool: return map_ok(reader.read_bool(), [](bool b) { return nlohmann::json(b); });
    case JsonToken::String:
      return map_ok(reader.read_string(), [](std::string s) { return nlohmann::json(std::move(s)); });
    case JsonToken::Number: {
      // Integers that fit stay integers; everything else reads as a double.
      JsonReader probe = reader;
      if (auto whole = probe.read_u64()) {
        reader = probe;
        return nlohmann::json(*whole);
      }
      return map_ok(reader.read_f64(), [](double d) { return nlohmann::json(d); });
    }
    case JsonToken::Array: {
      nlohmann::json elements = nlohmann::json::array();
      const vantrel::json_release::JsonTreeRelease release_elements(elements);
      auto done = read_sequence(reader, [&]() -> JsonResult<void> {
        auto element = read_json_value(reader);
        if (!element) return std::unexpected(element.error());
        const vantrel::json_release::JsonTreeRelease release_element(*element);
        elements.push_back(std::move(*element));
        return {};
      });
      if (!done) return std::unexpected(done.error());
      return elements;
    }
    case JsonToken::Object: {
      nlohmann::json members = nlohmann::json::object();
      const vantrel::json_release::JsonTreeRelease release_members(members);
      auto done = read_map(reader, [&](std::string key) -> JsonResult<void> {
        auto member = read_json_value(reader);
        if (!member) return std::unexpected(member.error());
        const vantrel::json_release::JsonTreeRelease release_member(*member);
        members[std::move(key)] = std::move(*member);
        return {};
      });
      if (!done) return std::unexpected(done.error());
      return members;
    }
    case JsonToken::End:
    case JsonToken::Other: break;
  }
  return std::unexpected(reader.invalid_type("any valid JSON value"));
}

nlohmann::json json_string_array(std::span<const std::string> strings) {
  // Strings only: the list is destroyed without the tree's allocating destructor, should a push be refused.
  nlohmann::json::array_t elements;
  elements.reserve(strings.size());
  for (const std::string& text : strings) elements.emplace_back(text);
  return nlohmann::json(std::move(elements));
}

}  // namespace tessel::codec::json
