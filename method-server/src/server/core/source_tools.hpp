#pragma once

#include "server/core/tool_router.hpp"

namespace ferrule::core {

// The built-in routes of the source tools. They decode strictly, answer every refusal as ordinary text and
// finish their texts with the result notes.
ToolRoute ping_route();
ToolRoute list_source_route();
ToolRoute read_source_route();
ToolRoute grep_route();

}  // namespace ferrule::core
