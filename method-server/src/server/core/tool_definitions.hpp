#pragma once

#include "server/core/tool_router.hpp"

namespace ferrule::core {

// The definitions of the method server's built-in tools: fixed names and descriptions, input schemas generated
// from their argument records.
ToolDefinition ping_tool_definition();
ToolDefinition list_source_tool_definition();
ToolDefinition read_source_tool_definition();
ToolDefinition grep_tool_definition();

}  // namespace ferrule::core
