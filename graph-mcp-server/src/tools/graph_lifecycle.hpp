#pragma once

#include <memory>
#include <optional>
#include <string>

#include "server/core/tool_router.hpp"
#include "server/core/typed_tool.hpp"
#include "tools/graph_paths.hpp"
#include "tools/state.hpp"

// The tools of a write-enabled server that persist the served graph or replace it: `save_graph`,
// `save_graph_as`, `load_graph` and `create_graph`. A save never overwrites a file another writer changed
// since this server loaded or saved it, and a load or create never drops unsaved writes.
namespace tessel::mcp::tools {

ferrule::core::ToolOutcome save_graph(ServedGraphState& state, bool force);
ferrule::core::ToolOutcome save_graph_as(ServedGraphState& state, const GraphPathPolicy& paths,
                                         const std::string& target);
ferrule::core::ToolOutcome load_graph(ServedGraphState& state, const GraphPathPolicy& paths, const std::string& path);
// `storage`: "memory" when absent, kept in memory until it is saved; "disk" makes the directory at once,
// and each save publishes its next generation. "mapped" is refused.
ferrule::core::ToolOutcome create_graph(ServedGraphState& state, const GraphPathPolicy& paths, const std::string& path,
                                        const std::optional<std::string>& storage);

// The four routes, sharing one path policy.
std::vector<ferrule::core::ToolRoute> graph_lifecycle_routes(std::shared_ptr<ServedGraphState> state,
                                                             std::shared_ptr<const GraphPathPolicy> paths);

}  // namespace tessel::mcp::tools
