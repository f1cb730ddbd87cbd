#include "parsers/records/extra_properties.hpp"

namespace vantrel::ingest {

bool extra_flag(const ExtraProperties& extras, std::string_view key) {
  const auto found = extras.find(key);
  if (found == extras.end()) return false;
  const bool* flag = found->second.as_bool();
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
  if (const std::int64_t* value = found->second.as_int()) return *value;
  if (const std::uint64_t* value = found->second.as_uint()) {
    if (*value < (std::uint64_t{1} << 63)) return static_cast<std::int64_t>(*value);
  }
  return std::nullopt;
}

}  // namespace vantrel::ingest
