#pragma once

#include <optional>
#include <string>

#include "server_cli.hpp"

// How the server introduces itself in the `initialize` answer: its name and the instructions for agents.
namespace tessel::mcp {

// Appended to the instructions of the workspace modes, where the graph tools exist before any graph does and
// an agent's first tool search may not surface them.
inline constexpr const char* kToolDiscoveryNote =
    "Tool discovery: graph_overview and cypher_query are ALWAYS registered. If a broad first tool-search surfaces "
    "only grep/read_source, search your tool registry for 'cypher' or 'graph_overview' and load those before "
    "falling back to grep \u2014 a discovery miss does not mean the graph path is unavailable.";

// `--name`, else the manifest's `name`, else the default of the mode served: "Tessel (single-graph)",
// "Tessel (source-root)", "Tessel (watch)", "Tessel (local-workspace)" (a manifest's local workspace replaces
// whatever mode the command line chose), or "Tessel" with no mode.
std::string server_name(const Cli& cli, const std::optional<std::string>& manifest_name, bool local_workspace);

// The manifest's instructions; in a workspace mode with the tool-discovery note after a blank line (the note
// alone when they are blank), unless they already say the tools are always registered.
std::optional<std::string> server_instructions(std::optional<std::string> manifest_instructions, bool workspace_mode);

}  // namespace tessel::mcp
