#pragma once

#include <string_view>

namespace tessel::graph::algorithms {

// The one failure text of every algorithm that stops at its deadline or on cancellation. It names only the
// deadlines a front end takes: the MCP tool's argument and the command line's option.
inline constexpr std::string_view kProcedureTimeoutText =
    "CALL procedure timed out. To extend the deadline, pass timeout_ms=N in the MCP cypher_query tool or --timeout "
    "SECONDS on the command line; timeout_ms=0 means no deadline. Scope to a subgraph with {node_type: '...', "
    "where: '...'} to run on fewer nodes.";

}  // namespace tessel::graph::algorithms
