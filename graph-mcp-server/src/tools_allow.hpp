#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "server/core/method_server.hpp"

// The operator's narrowing of the tool surface (`extensions.tools_allow`): every registered route the list does
// not name is disabled, once, at start-up. Routes are disabled by name and never removed, and routes registered
// later (the skill layer's) are not filtered.
namespace tessel::mcp {

// The list under `extensions.tools_allow`; none when the key is absent.
std::expected<std::optional<std::vector<std::string>>, std::string> read_tools_allow(const nlohmann::json& extensions);

// Fails, disabling nothing, when a configured recipe catalogue's fixed route would be hidden.
std::expected<void, std::string> apply_tools_allow(ferrule::core::MethodServer& server,
                                                   const std::vector<std::string>& allowed, bool has_cypher_recipes);

}  // namespace tessel::mcp
