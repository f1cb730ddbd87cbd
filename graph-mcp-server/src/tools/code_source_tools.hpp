#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "server/core/method_server.hpp"
#include "tools/state.hpp"

// Putting the code-source tools on the router at start-up, and taking off those that cannot work there.
namespace tessel::mcp::tools {

// Registers `read_code_source`, `explore` and `fetch_images` (the graph tools are registered before). A bad
// `fetch_images` block (the manifest's `extensions.fetch_images`, none when absent) is the start-up's error.
// `fetch_images` is withdrawn again when the server has no source root (images are served only from one) or when
// the graph served at start-up has no `Image` node (a code graph), whose files are all the tool hands out.
std::expected<void, std::string> register_code_source_tools(ferrule::core::MethodServer& server,
                                                            std::shared_ptr<ServedGraphState> state,
                                                            const std::optional<nlohmann::json>& fetch_images_block);

// Whether `explore` and `read_code_source` are withdrawn: on a read-only server without a workspace whose
// graph has neither `Function` nor `Class` nodes, nothing could ever give them an answer.
bool code_graph_tools_useless(bool has_workspace, bool writable, ServedGraphState& state);

// Removes `explore` and then `read_code_source`; a name that is not registered is passed over.
void unregister_code_graph_tools(ferrule::core::MethodServer& server);

// On a server that has no way to a source root at all (no `--source-root`, no graph file whose folder would
// serve, no watched or workspace directory, no `source_root` in its manifest), removes the tools that can only read source: `read_source`, `grep`,
// `list_source` and `read_code_source`. Every call of them could only say that no root is configured. A server
// whose declared roots did not resolve keeps them: their answers name the declaration that failed.
void withdraw_source_tools_without_roots(ferrule::core::MethodServer& server);

// Says at start-up which directory the source tools read when no option or manifest named one: `origin` tells
// where it came from ("recorded by the graph", "the folder the graph sits in").
void log_implied_source_root(std::string_view origin, const std::string& root);

}  // namespace tessel::mcp::tools
