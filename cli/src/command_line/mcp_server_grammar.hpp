#pragma once

#include <expected>
#include <span>
#include <string>

#include "command_line/argument_parser.hpp"
#include "server_cli.hpp"

namespace vantrel::cli {

// Parses the argument vector of the graph MCP server (`arguments[0]` is the program name, which help, version
// and usage texts show) with the parser the `vantrel` command line uses. `vault_served` is false for a program
// whose own graph producer rules vault mode out: its help then leaves `--vault` and `--vault-cache` out.
std::expected<tessel::mcp::Cli, command_line::ParseStop> parse_mcp_server_arguments(
    std::span<const std::string> arguments, bool vault_served);

}  // namespace vantrel::cli
