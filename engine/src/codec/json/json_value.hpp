#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "codec/json/json_reader.hpp"
#include "codec/json/json_writer.hpp"

namespace tessel::codec::json {

// A JSON value tree. Objects are ordered maps, so they hold and write their members in byte order of the
// keys at every level: the form of the metadata written into a saved file.
class JsonValue {
 public:
  using Array = std::vector<JsonValue>;
  using Object = std::map<std::string, JsonValue, std::less<>>;
  using Storage = std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object>;

  JsonValue() : value_(nullptr) {}
  JsonValue(std::nullptr_t) : value_(nullptr) {}                   // NOLINT: implicit by design
  JsonValue(bool value) : value_(value) {}                          // NOLINT
  JsonValue(std::uint64_t value) : value_(value) {}                 // NOLINT
  JsonValue(std::int64_t value) : value_(value) {}                  // NOLINT
  JsonValue(double value) : value_(value) {}                        // NOLINT
  JsonValue(std::string value) : value_(std::move(value)) {}        // NOLINT
  JsonValue(const char* value) : value_(std::string(value)) {}      // NOLINT
  JsonValue(Array value) : value_(std::move(value)) {}              // NOLINT
  JsonValue(Object value) : value_(std::move(value)) {}             // NOLINT

  const Storage& storage() const noexcept { return value_; }
  bool is_null() const noexcept { return std::holds_alternative<std::nullptr_t>(value_); }
  const Object* as_object() const noexcept { return std::get_if<Object>(&value_); }
  Object* as_object() noexcept { return std::get_if<Object>(&value_); }
  const Array* as_array() const noexcept { return std::get_if<Array>(&value_); }
  const std::string* as_string() const noexcept { return std::get_if<std::string>(&value_); }

  friend bool operator==(const JsonValue&, const JsonValue&) = default;

 private:
  Storage value_;
};

void write_json_value(JsonWriter& writer, const JsonValue& value);
std::string to_compact_json(const JsonValue& value);
std::string to_pretty_json(const JsonValue& value);
// A free JSON value: every array and object opened counts against the reader's depth limit.
JsonResult<JsonValue> read_json_value(JsonReader& reader);

// The strings as an array of JSON strings, in their order.
JsonValue::Array json_string_array(const auto& strings) {
  JsonValue::Array out;
  for (const auto& text : strings) out.emplace_back(std::string(text));
  return out;
}

}  // namespace tessel::codec::json
