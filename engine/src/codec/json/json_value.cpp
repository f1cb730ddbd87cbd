#include "codec/json/json_value.hpp"

#include "codec/json/record_reader.hpp"

namespace tessel::codec::json {

void write_json_value(JsonWriter& writer, const JsonValue& value) {
  std::visit(
      [&](const auto& held) {
        using T = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          writer.null();
        } else if constexpr (std::is_same_v<T, bool>) {
          writer.boolean(held);
        } else if constexpr (std::is_same_v<T, std::uint64_t>) {
          writer.unsigned_int(held);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          writer.signed_int(held);
        } else if constexpr (std::is_same_v<T, double>) {
          writer.f64(held);
        } else if constexpr (std::is_same_v<T, std::string>) {
          writer.string(held);
        } else if constexpr (std::is_same_v<T, JsonValue::Array>) {
          writer.begin_array();
          for (const JsonValue& element : held) write_json_value(writer, element);
          writer.end_array();
        } else {
          writer.begin_object();
          for (const auto& [key, member] : held) {
            writer.key(key);
            write_json_value(writer, member);
          }
          writer.end_object();
        }
      },
      value.storage());
}

std::string to_compact_json(const JsonValue& value) {
  JsonWriter writer(JsonLayout::Compact);
  write_json_value(writer, value);
  return std::move(writer).take();
}

std::string to_pretty_json(const JsonValue& value) {
  JsonWriter writer(JsonLayout::Pretty);
  write_json_value(writer, value);
  return std::move(writer).take();
}

JsonResult<JsonValue> read_json_value(JsonReader& reader) {
  switch (reader.peek()) {
    case JsonToken::Null:
      if (auto done = reader.read_null(); !done) return std::unexpected(done.error());
      return JsonValue();
    case JsonToken::Bool: return map_ok(reader.read_bool(), [](bool b) { return JsonValue(b); });
    case JsonToken::String: return map_ok(reader.read_string(), [](std::string s) { return JsonValue(std::move(s)); });
    case JsonToken::Number: {
      // Integers that fit stay integers; everything else reads as a double.
      JsonReader probe = reader;
      if (auto whole = probe.read_u64()) {
        reader = probe;
        return JsonValue(*whole);
      }
      return map_ok(reader.read_f64(), [](double d) { return JsonValue(d); });
    }
    case JsonToken::Array: {
      JsonValue::Array elements;
      auto done = read_sequence(reader, [&]() -> JsonResult<void> {
        auto element = read_json_value(reader);
        if (!element) return std::unexpected(element.error());
        elements.push_back(std::move(*element));
        return {};
      });
      if (!done) return std::unexpected(done.error());
      return JsonValue(std::move(elements));
    }
    case JsonToken::Object: {
      JsonValue::Object members;
      auto done = read_map(reader, [&](std::string key) -> JsonResult<void> {
        auto member = read_json_value(reader);
        if (!member) return std::unexpected(member.error());
        members.insert_or_assign(std::move(key), std::move(*member));
        return {};
      });
      if (!done) return std::unexpected(done.error());
      return JsonValue(std::move(members));
    }
    case JsonToken::End:
    case JsonToken::Other: break;
  }
  return std::unexpected(reader.invalid_type("any valid JSON value"));
}

}  // namespace tessel::codec::json
