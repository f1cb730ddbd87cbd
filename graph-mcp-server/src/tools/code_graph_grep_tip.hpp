#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "server/core/server_state.hpp"
#include "tools/state.hpp"

// Advice after a `grep` call on a server whose graph indexes code: a search that found nothing, or one that
// looks for a definition, is better answered by the graph.
namespace tessel::mcp::tools {

// The hint for one tool response; none for tools other than `grep` and when `code_graph` is false (the served
// graph has neither `Function` nor `Class` nodes).
std::optional<std::string> code_graph_grep_tip(const std::string& tool, const nlohmann::json& arguments,
                                               const std::string& text, bool code_graph);

// The method server's response hook, bound to the served graph.
std::shared_ptr<ferrule::core::ResultPostprocessHook> code_graph_hint_hook(std::shared_ptr<ServedGraphState> state);

}  // namespace tessel::mcp::tools
