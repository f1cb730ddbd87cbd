#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include <nlohmann/json.hpp>

#include "server/core/tool_router.hpp"
#include "tools/cypher_envelope.hpp"
#include "tools/state.hpp"

// `cypher_query` on a write-enabled server: reads and writes alike run under the exclusive lock of the active
// graph, so calls are serialised; a write first takes the served file's writer lease, and a failed first
// write gives it back with the graph as it was.
namespace tessel::mcp::tools {

// "OK: 1 node(s) created, 2 property(ies) set. [engine 0.20.0]", "OK (no changes). [engine 0.20.0]".
std::string write_summary_text(const graph::engine::QueryResult& result);

// A cancelled call stops its statement; a cancelled write fails and leaves the graph as it was, like any
// failed write.
ferrule::core::DeferredResult cypher_query_write_enabled_call(ServedGraphState& state,
                                                              const std::optional<nlohmann::json>& arguments,
                                                              const std::stop_token& cancelled = {});

ferrule::core::ToolRoute cypher_query_write_enabled_route(std::shared_ptr<ServedGraphState> state);

}  // namespace tessel::mcp::tools
