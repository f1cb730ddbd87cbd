#include <cstdio>

#include "cli_entry.hpp"
#include "command_line/mcp_server_grammar.hpp"
#include "dispatch/run_command.hpp"
#include "server_run.hpp"

namespace vantrel::cli {

Invocation invoke_mcp_server(std::span<const std::string> arguments) {
  auto parsed = parse_mcp_server_arguments(arguments);
  if (!parsed) return stopped_invocation(parsed.error());
  auto served = tessel::mcp::run_graph_mcp_server(*parsed, arguments);
  if (!served) return Invocation{std::nullopt, std::unexpected(CliError(std::move(served.error())))};
  return Invocation{std::nullopt, {}};
}

int run_mcp_program(std::span<const std::string> arguments) {
  return guarded_exit_status([&] { return invoke_mcp_server(arguments); }, stderr);
}

}  // namespace vantrel::cli
