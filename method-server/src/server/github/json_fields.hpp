#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace ferrule::github {

// The readers of GitHub answers: every lookup tolerates a missing member, a value of another kind and a value
// that is not an object, and gives the fixed default.

// The member's string, else the empty text.
std::string text_field(const nlohmann::json& value, const char* name);
// The member when it is a whole number from 0 to 2^64 - 1.
std::optional<std::uint64_t> unsigned_field(const nlohmann::json& value, const char* name);
// `user`.`login` (or the member named `holder`) when a string, else "(deleted)".
std::string login_of(const nlohmann::json& value, const char* holder = "user");
// The member's string trimmed of Unicode white space at both ends; null when missing, not a string or empty.
nlohmann::json trimmed_body(const nlohmann::json& value, const char* name = "body");
// A copy of the member, or null.
nlohmann::json copy_field(const nlohmann::json& value, const char* name);
// The member when present, else null; a reference into the value.
const nlohmann::json& field(const nlohmann::json& value, const char* name);

}  // namespace ferrule::github
