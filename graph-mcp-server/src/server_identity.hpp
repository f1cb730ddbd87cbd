#pragma once

#include <optional>
#include <string>
#include <vector>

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

// A declared source root that did not resolve: the entry as the manifest declares it, and the reason.
struct UnresolvedRootNote {
  std::string declared;
  std::string reason;
};

// The instructions with the note on declared source roots that did not resolve (`resolved` of them did), after a
// blank line or alone when the instructions are blank; unchanged when every declared root resolved.
std::optional<std::string> with_unresolved_roots_note(std::optional<std::string> instructions, std::size_t resolved,
                                                      const std::vector<UnresolvedRootNote>& unresolved);

}  // namespace tessel::mcp
