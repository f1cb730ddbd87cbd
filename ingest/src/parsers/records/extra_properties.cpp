#include "parsers/records/extra_properties.hpp"

namespace vantrel::ingest {

// Each reader asks for one exact kind: nlohmann's own conversions and comparisons would take a string, a
// number or a double for a flag or an integer.

bool extra_flag(const ExtraProperties& extras, std::string_view key) {
  const auto found = extras.find(key);
  if (found == extras.end() || !found->second.is_boolean()) return false;
  return found->second.get_ref<const nlohmann::json::boolean_t&>();
}

std::optional<std::string> extra_string(const ExtraProperties& extras, std::string_view key) {
  const auto found = extras.find(key);
  if (found == extras.end() || !found->second.is_string()) return std::nullopt;
  return found->second.get_ref<const nlohmann::json::string_t&>();
}

std::optional<std::int64_t> extra_int(const ExtraProperties& extras, std::string_view key) {
  const auto found = extras.find(key);
  if (found == extras.end()) return std::nullopt;
  const nlohmann::json& held = found->second;
  if (held.is_number_unsigned()) {
    const std::uint64_t value = held.get_ref<const nlohmann::json::number_unsigned_t&>();
    if (value < (std::uint64_t{1} << 63)) return static_cast<std::int64_t>(value);
    return std::nullopt;
  }
  if (held.is_number_integer()) return held.get_ref<const nlohmann::json::number_integer_t&>();
  return std::nullopt;
}

bool extra_positive_integer(const ExtraProperties& extras, std::string_view key) {
  const auto found = extras.find(key);
  if (found == extras.end()) return false;
  const nlohmann::json& held = found->second;
  if (held.is_number_unsigned()) return held.get_ref<const nlohmann::json::number_unsigned_t&>() > 0;
  if (held.is_number_integer()) return held.get_ref<const nlohmann::json::number_integer_t&>() > 0;
  return false;
}

}  // namespace vantrel::ingest
