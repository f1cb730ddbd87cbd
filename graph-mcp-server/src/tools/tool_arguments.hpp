#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/core/tool_router.hpp"

// Arguments of the code-source tools are read by key and JSON type from the raw arguments object; a value of
// another type counts as absent rather than failing the call.
namespace tessel::mcp::tools {

std::optional<std::string> text_argument(const nlohmann::json& arguments, const char* name);
// A JSON integer of at least 0; a negative number, a fraction or a numeric text is absent.
std::optional<std::uint64_t> count_argument(const nlohmann::json& arguments, const char* name);
std::optional<bool> flag_argument(const nlohmann::json& arguments, const char* name);

// The server's source roots at the time of the call; none without a roots provider.
std::vector<std::string> current_source_roots(const ferrule::core::ToolCallContext& context);

}  // namespace tessel::mcp::tools
