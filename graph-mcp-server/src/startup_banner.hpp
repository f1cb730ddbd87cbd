#pragma once

#include <string>

#include "server_cli.hpp"
#include "tools/state.hpp"

namespace tessel::mcp {

// The one line an operator reading the client's server log sees before the first request: the mode and the
// active graph's size, "; "-joined after "tessel-mcp-server: ". Standard output carries the protocol, so the
// caller writes this to standard error.
std::string startup_banner(const Cli& cli, tools::ServedGraphState& state);

}  // namespace tessel::mcp
