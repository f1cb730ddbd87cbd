#include <cstdio>

#include "cli_entry.hpp"
#include "command_line/mcp_server_grammar.hpp"
#include "dispatch/run_command.hpp"
#include "graph/recipes/code_review/code_review_skill.hpp"
#include "server_run.hpp"

namespace vantrel::cli {

Invocation invoke_mcp_server(std::span<const std::string> arguments) {
  auto parsed = parse_mcp_server_arguments(arguments);
  if (!parsed) return stopped_invocation(parsed.error());
  // The program serves the code-review recipes beside whatever the served graph carries.
  auto recipes = tessel::graph::recipes::code_review_recipes_json();
  if (!recipes) return Invocation{std::nullopt, std::unexpected(CliError("code-review recipe catalogue: " + recipes.error()))};
  tessel::mcp::ServerExtensions extensions;
  extensions.recipes = std::move(*recipes);
  auto served = tessel::mcp::run_graph_mcp_server(*parsed, arguments, extensions);
  if (!served) return Invocation{std::nullopt, std::unexpected(CliError(std::move(served.error())))};
  return Invocation{std::nullopt, {}};
}

int run_mcp_program(std::span<const std::string> arguments) {
  return guarded_exit_status([&] { return invoke_mcp_server(arguments); }, stderr);
}

}  // namespace vantrel::cli
