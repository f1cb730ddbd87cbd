#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vantrel::ingest {

// A JSON value as the parse records and manifests carry it (extra properties of functions and classes, enum
// variant details, manifest extras). It is a plain value type so that the records stay light to include; the
// code that writes JSON text converts it at that edge.
class JsonValue {
 public:
  using Array = std::vector<JsonValue>;
  // Keys in ascending byte order, as every reader of these maps expects.
  using Object = std::map<std::string, JsonValue, std::less<>>;
  using Storage = std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, Array, Object>;

  JsonValue() : value_(nullptr) {}
  JsonValue(std::nullptr_t) : value_(nullptr) {}
  JsonValue(bool value) : value_(value) {}
  JsonValue(int value) : value_(std::int64_t{value}) {}
  JsonValue(std::int64_t value) : value_(value) {}
  JsonValue(std::uint32_t value) : value_(std::uint64_t{value}) {}
  JsonValue(std::uint64_t value) : value_(value) {}
  JsonValue(double value) : value_(value) {}
  JsonValue(std::string value) : value_(std::move(value)) {}
  JsonValue(const char* value) : value_(std::string(value)) {}
  JsonValue(Array value) : value_(std::move(value)) {}
  JsonValue(Object value) : value_(std::move(value)) {}

  const Storage& storage() const { return value_; }

  bool is_null() const { return std::holds_alternative<std::nullptr_t>(value_); }
  const bool* as_bool() const { return std::get_if<bool>(&value_); }
  const std::string* as_string() const { return std::get_if<std::string>(&value_); }
  const Array* as_array() const { return std::get_if<Array>(&value_); }
  const Object* as_object() const { return std::get_if<Object>(&value_); }
  // The value as a whole number when it is an integer that fits in 64 signed bits.
  const std::int64_t* as_int() const { return std::get_if<std::int64_t>(&value_); }
  const std::uint64_t* as_uint() const { return std::get_if<std::uint64_t>(&value_); }
  // True for an integer value greater than zero, whichever integer alternative holds it.
  bool is_positive_integer() const;

  friend bool operator==(const JsonValue&, const JsonValue&) = default;

 private:
  Storage value_;
};

// The extra-property map of function and class records: property name to value; inserting under an existing
// key replaces its value.
using ExtraProperties = JsonValue::Object;

}  // namespace vantrel::ingest
