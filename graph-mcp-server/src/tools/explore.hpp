#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/core/tool_router.hpp"
#include "tools/state.hpp"

namespace tessel::mcp::tools {

// One-call exploration of the served code graph: the engine's exploration report for a free-text topic, its
// source slices read only beneath the graph's recorded source root and `roots`. Every outcome is one text with
// the error flag off.
nlohmann::json explore_call(ServedGraphState& state, const std::vector<std::string>& roots,
                            const std::optional<nlohmann::json>& arguments);

// The route: its hand-written input schema, description and handler.
ferrule::core::ToolRoute explore_route(std::shared_ptr<ServedGraphState> state);

}  // namespace tessel::mcp::tools
