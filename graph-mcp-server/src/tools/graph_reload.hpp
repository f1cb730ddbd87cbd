#pragma once

#include <memory>

#include "server/core/tool_router.hpp"
#include "server/core/typed_tool.hpp"
#include "tools/state.hpp"

// `reload_graph`: serve the graph file as it is on disk now, in place of the graph in memory. Offered only by a
// server started on one graph file, since only there is the file to re-read a fact of the start-up.
namespace tessel::mcp::tools {

// The body: the text of the call, flagged as an error when nothing was reloaded.
ferrule::core::ToolOutcome reload_graph(ServedGraphState& state, bool discard_unsaved);

ferrule::core::ToolRoute reload_graph_route(std::shared_ptr<ServedGraphState> state, bool writable);

}  // namespace tessel::mcp::tools
