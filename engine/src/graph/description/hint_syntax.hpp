#pragma once

#include <cstdint>

namespace tessel::graph::description {

// How a hint names the call that shows more: as a Python call, a command line, or an MCP tool call.
enum class HintSyntax : std::uint8_t { Python = 0, CommandLine = 1, Mcp = 2 };

}  // namespace tessel::graph::description
