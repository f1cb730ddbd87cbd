#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// Arguments of the code-source tools are read by key and JSON type from the raw arguments object; a value of
// another type counts as absent rather than failing the call.
namespace tessel::mcp::tools {

std::optional<std::string> text_argument(const nlohmann::json& arguments, const char* name);
// A JSON integer of at least 0; a negative number, a fraction or a numeric text is absent.
std::optional<std::uint64_t> count_argument(const nlohmann::json& arguments, const char* name);
std::optional<bool> flag_argument(const nlohmann::json& arguments, const char* name);

}  // namespace tessel::mcp::tools
