#include "server/github/json_fields.hpp"

#include "server/support/white_space.hpp"

namespace ferrule::github {
namespace {

const nlohmann::json& null_value() {
  static const nlohmann::json value;
  return value;
}

}  // namespace

const nlohmann::json& field(const nlohmann::json& value, const char* name) {
  if (!value.is_object()) return null_value();
  const auto found = value.find(name);
  return found == value.end() ? null_value() : *found;
}

std::string text_field(const nlohmann::json& value, const char* name) {
  const auto& member = field(value, name);
  return member.is_string() ? member.get<std::string>() : std::string();
}

std::optional<std::uint64_t> unsigned_field(const nlohmann::json& value, const char* name) {
  const auto& member = field(value, name);
  if (member.is_number_unsigned()) return member.get<std::uint64_t>();
  if (member.is_number_integer() && member.get<std::int64_t>() >= 0) return member.get<std::uint64_t>();
  return std::nullopt;
}

std::string login_of(const nlohmann::json& value, const char* holder) {
  const auto& login = field(field(value, holder), "login");
  return login.is_string() ? login.get<std::string>() : std::string("(deleted)");
}

nlohmann::json trimmed_body(const nlohmann::json& value, const char* name) {
  const auto& member = field(value, name);
  if (!member.is_string()) return nullptr;
  const auto trimmed = support::trim_white_space(member.get_ref<const std::string&>());
  if (trimmed.empty()) return nullptr;
  return std::string(trimmed);
}

nlohmann::json copy_field(const nlohmann::json& value, const char* name) { return field(value, name); }

}  // namespace ferrule::github
