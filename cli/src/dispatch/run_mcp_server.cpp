/*
 * Runs the two MCP server programs, one with the composed extensions and one with only a freshness
 * probe. Both fill in their extensions first, then share one path that parses the arguments,
 * serves and returns an Invocation, which guarded_exit_status turns into the process status.
 */
#include <cstdio>

#include "cli_entry.hpp"
#include "command_line/mcp_server_grammar.hpp"
#include "dispatch/run_command.hpp"
#include "dispatch/mcp_composition.hpp"
#include "server_run.hpp"

namespace vantrel::cli {

namespace {

Invocation serve(std::span<const std::string> arguments, const tessel::mcp::ServerExtensions& extensions,
                 const tessel::mcp::RunSettings& run) {
  // The flag is true when the extensions carry no workspace graph, so they must be complete before
  // parsing.
  auto parsed = parse_mcp_server_arguments(arguments, !extensions.workspace_graph);
  if (!parsed) return stopped_invocation(parsed.error());
  auto served = tessel::mcp::run_graph_mcp_server(*parsed, arguments, extensions, run);
  // With no exit status set, guarded_exit_status prints this error's chain and exit_status_of
  // takes the status from the result.
  if (!served) return Invocation{std::nullopt, std::unexpected(CliError(std::move(served.error())))};
  return Invocation{std::nullopt, {}};
}

}  // namespace

Invocation invoke_mcp_server(std::span<const std::string> arguments,
                              tessel::graph::engine::EmbedderConstructor embedder_host) {
  // Composed before the arguments are read: a broken embedded catalogue is a fault of the program itself.
  auto extensions = compose_mcp_server();
  if (!extensions) return Invocation{std::nullopt, std::unexpected(CliError(std::move(extensions.error())))};
  // An empty constructor leaves the composed embedder_host as it was.
  if (embedder_host) extensions->embedder_host = std::make_shared<tessel::mcp::PythonEmbedderHost>(std::move(embedder_host));
  return serve(arguments, *extensions, mcp_run_settings());
}

Invocation invoke_plain_mcp_server(std::span<const std::string> arguments) {
  // Plain, but a graph built by this program is still judged against its source.
  tessel::mcp::ServerExtensions extensions;
  extensions.freshness = source_freshness_probe();
  return serve(arguments, extensions, {});
}

int run_mcp_program(std::span<const std::string> arguments, McpProgram program) {
  // Composition runs inside the guard too, so an exception thrown there also ends as a printed
  // error with status 1.
  return guarded_exit_status(
      [&] { return program == McpProgram::code_review ? invoke_mcp_server(arguments) : invoke_plain_mcp_server(arguments); },
      stderr);
}

}  // namespace vantrel::cli
