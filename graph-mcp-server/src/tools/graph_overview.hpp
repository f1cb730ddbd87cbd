#pragma once

#include <expected>
#include <functional>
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

// How a route finishes the text of a call (the bare overview's prefix, catalogue line and skills index); none
// leaves it as it is.
using OverviewFinish = std::function<std::string(std::string)>;

// The tool result of one call, refreshing the served graph first. Its statements share the server's default
// deadline and stop when `cancelled` is requested. An overview whose answer would not fit the response budget
// the caller asked for (not full mode) is written in the compact layout, which names every type; one that still
// does not fit is answered as it is, for the budget to preview.
nlohmann::json graph_overview_call(ServedGraphState& state, const std::optional<nlohmann::json>& arguments,
                                   const std::stop_token& cancelled = {},
                                   const ferrule::core::ResponseOptions& response = {},
                                   const OverviewFinish& finish = {});

ferrule::core::ToolRoute graph_overview_route(std::shared_ptr<ServedGraphState> state);

}  // namespace tessel::mcp::tools
