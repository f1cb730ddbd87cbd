#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <stop_token>

#include <nlohmann/json.hpp>

#include "server/core/tool_router.hpp"
#include "tools/graph_description.hpp"
#include "tools/state.hpp"

// `graph_overview`: where an agent starts, the inventory of the served graph and its drill-downs, under an
// `<active_graph .../>` header that says which graph answered and how fresh it is.
namespace tessel::mcp::tools {

struct OverviewRequest {
  DescriptionOptions options;
  // No drill-down argument at all (absent or null): the plain inventory.
  bool bare = true;
};

// The argument object as the tool accepts it; the error is the decoding message.
std::expected<OverviewRequest, std::string> decode_overview_args(const std::optional<nlohmann::json>& arguments);

// `<active_graph root=".." loaded_at=".." age=".." file_saved=".." load=".." state="clean"/>`.
std::string active_graph_header(const ActiveGraph& active);

// The tool result of one call, refreshing the served graph first. Its statements share the server's default
// deadline and stop when `cancelled` is requested.
nlohmann::json graph_overview_call(ServedGraphState& state, const std::optional<nlohmann::json>& arguments,
                                   const std::stop_token& cancelled = {});

ferrule::core::ToolRoute graph_overview_route(std::shared_ptr<ServedGraphState> state);

}  // namespace tessel::mcp::tools
