#include <cstdio>

#include "cli_entry.hpp"
#include "command_line/mcp_server_grammar.hpp"
#include "dispatch/run_command.hpp"
#include "builder/working_tree_build.hpp"
#include "graph/recipes/code_review/code_review_skill.hpp"
#include "parsers/registry/language_table.hpp"
#include "server_run.hpp"

namespace vantrel::cli {

namespace {

// Watch mode serves the code graph of the watched tree, built as `vantrel build` builds it; a change counts
// when it touches a file of a language the build parses.
std::shared_ptr<const tessel::mcp::tools::WorkspaceGraphHooks> code_graph_hooks() {
  auto hooks = std::make_shared<tessel::mcp::tools::WorkspaceGraphHooks>();
  hooks->build = [](const tessel::mcp::tools::WorkspaceBuildRequest& request)
      -> std::expected<tessel::mcp::tools::WorkspaceBuild, std::string> {
    if (request.revisions) return std::unexpected(std::string("revision builds are not served by this program"));
    vantrel::ingest::TreeBuildRequest tree;
    tree.source = request.root;
    auto built = vantrel::ingest::build_working_tree(tree);
    if (!built) return std::unexpected(std::move(built.error()));
    return tessel::mcp::tools::WorkspaceBuild{std::nullopt, std::move(*built)};
  };
  hooks->relevant = [](const std::filesystem::path& path, tessel::mcp::tools::WorkspaceKind) {
    return vantrel::ingest::language_of_path(path.native()).has_value();
  };
  return hooks;
}

}  // namespace

Invocation invoke_mcp_server(std::span<const std::string> arguments) {
  auto parsed = parse_mcp_server_arguments(arguments);
  if (!parsed) return stopped_invocation(parsed.error());
  // The program serves the code-review recipes and skill beside whatever the served graph carries.
  auto recipes = tessel::graph::recipes::code_review_recipes_json();
  if (!recipes) return Invocation{std::nullopt, std::unexpected(CliError("code-review recipe catalogue: " + recipes.error()))};
  tessel::mcp::ServerExtensions extensions;
  extensions.recipes = std::move(*recipes);
  extensions.skills = {tessel::graph::recipes::code_review_skill()};
  extensions.workspace_graph = code_graph_hooks();
  auto served = tessel::mcp::run_graph_mcp_server(*parsed, arguments, extensions);
  if (!served) return Invocation{std::nullopt, std::unexpected(CliError(std::move(served.error())))};
  return Invocation{std::nullopt, {}};
}

int run_mcp_program(std::span<const std::string> arguments) {
  return guarded_exit_status([&] { return invoke_mcp_server(arguments); }, stderr);
}

}  // namespace vantrel::cli
