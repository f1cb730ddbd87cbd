#include "parsers/records/extra_properties.hpp"

#include <variant>

namespace vantrel::ingest {

bool extra_flag(const ExtraProperties& extras, std::string_view key) {
  const auto found = extras.find(key);
  if (found == extras.end()) return false;
  const bool* flag = std::get_if<bool>(&found->second.storage());
  return flag != nullptr && *flag;
}

std::optional<std::string> extra_string(const ExtraProperties& extras, std::string_view key) {
  const auto found = extras.find(key);
  if (found == extras.end()) return std::nullopt;
  const std::string* text = found->second.as_string();
  if (text == nullptr) return std::nullopt;
  return *text;
}

std::optional<std::int64_t> extra_int(const ExtraProperties& extras, std::string_view key) {
  const auto found = extras.find(key);
  if (found == extras.end()) return std::nullopt;
  const JsonValue::Storage& held = found->second.storage();
  if (const std::int64_t* value = std::get_if<std::int64_t>(&held)) return *value;
  if (const std::uint64_t* value = std::get_if<std::uint64_t>(&held)) {
    if (*value < (std::uint64_t{1} << 63)) return static_cast<std::int64_t>(*value);
  }
  return std::nullopt;
}

bool extra_positive_integer(const ExtraProperties& extras, std::string_view key) {
  const auto found = extras.find(key);
  if (found == extras.end()) return false;
  const JsonValue::Storage& held = found->second.storage();
  if (const std::int64_t* value = std::get_if<std::int64_t>(&held)) return *value > 0;
  if (const std::uint64_t* value = std::get_if<std::uint64_t>(&held)) return *value > 0;
  return false;
}

}  // namespace vantrel::ingest
