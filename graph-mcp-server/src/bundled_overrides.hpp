#pragma once

#include <expected>
#include <string>
#include <vector>

#include "server/core/method_server.hpp"
#include "server/manifest/workspace_manifest.hpp"

// The manifest's `tools:` entries that carry `bundled`: they rename, re-describe or hide a tool that is already
// registered, whoever registered it. Applied once at start-up, after every route exists and before the tool
// allow-list narrows them.
namespace tessel::mcp {

// Every entry is checked, and every target looked up and every final name compared, before the first route
// changes: an error leaves the router as it was. The error reads "manifest bundled-tool override failed: "
// followed by the cause.
std::expected<void, std::string> apply_tool_overrides(ferrule::core::MethodServer& server,
                                                      const std::vector<ferrule::manifest::ManifestTool>& tools);

}  // namespace tessel::mcp
