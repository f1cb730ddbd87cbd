#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/core/tool_router.hpp"
#include "tools/state.hpp"

namespace tessel::mcp::tools {

// The source text of one code entity named by its qualified name: the served graph gives its file and lines, the
// source roots the text, read exactly as `read_source` reads (confined to the roots). Every outcome, failures
// included, is one text with the error flag off, so that the agent reads the advice.
nlohmann::json read_code_source_call(ServedGraphState& state, const std::vector<std::string>& roots,
                                     const std::optional<nlohmann::json>& arguments);

// The route: its hand-written input schema, description and handler.
ferrule::core::ToolRoute read_code_source_route(std::shared_ptr<ServedGraphState> state);

}  // namespace tessel::mcp::tools
