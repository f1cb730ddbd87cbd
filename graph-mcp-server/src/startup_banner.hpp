#pragma once

#include <optional>
#include <string>

#include "server_cli.hpp"
#include "tools/state.hpp"

namespace tessel::mcp {

// The one line an operator reading the client's server log sees before the first request: the mode and the
// active graph's size, "; "-joined after "tessel-mcp-server: ". Standard output carries the protocol, so the
// caller writes this to standard error.
// `mode` replaces the item the command line gives, for a mode the manifest chose.
std::string startup_banner(const Cli& cli, tools::ServedGraphState& state,
                           const std::optional<std::string>& mode = std::nullopt);

}  // namespace tessel::mcp
