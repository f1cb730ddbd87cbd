#include "server_run.hpp"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "server/core/method_server.hpp"
#include "preview_guidance.hpp"
#include "recipe_queries/recipe_catalogue_load.hpp"
#include "recipe_queries/recipe_routes.hpp"
#include "selftest.hpp"
#include "server/stdio/stdio_server.hpp"
#include "startup_banner.hpp"
#include "tools/cypher_query.hpp"
#include "tools/cypher_write.hpp"
#include "tools/read_code_source.hpp"
#include "tools/graph_overview.hpp"
#include "tools/graph_lifecycle.hpp"
#include "tools/graph_reload.hpp"
#include "tools/state.hpp"

namespace tessel::mcp {

namespace {

// Options this build parses but cannot honour yet: refusing them at start-up beats serving something other
// than what the operator asked for.
std::expected<void, std::string> refuse_unbuilt_options(const Cli& cli) {
  const auto unbuilt = [](const char* option, const char* what) {
    return std::unexpected(std::string(option) + ": " + what + " is not available in this build of " + kServerName);
  };
  if (cli.workspace) return unbuilt("--workspace", "workspace mode");
  if (cli.watch) return unbuilt("--watch", "watch mode");
  if (cli.vault) return unbuilt("--vault", "vault mode");
  if (cli.storage) return unbuilt("--storage", "choosing a storage mode");
  if (cli.mcp_config) return unbuilt("--mcp-config", "a workspace manifest");
  return {};
}

// "--write-scope Plan,Task": the comma-separated node type names, blanks around each trimmed; an empty list
// pins a scope that allows no write.
graph::engine::WriteScope pinned_write_scope(std::string_view listing) {
  graph::engine::WriteScope scope;
  while (!listing.empty()) {
    const std::size_t comma = listing.find(',');
    std::string_view name = listing.substr(0, comma);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (!name.empty()) scope.emplace(name);
    if (comma == std::string_view::npos) break;
    listing.remove_prefix(comma + 1);
  }
  return scope;
}

ferrule::stdio::StdioLimits stdio_limits(const Cli& cli) {
  ferrule::stdio::StdioLimits limits;
  if (cli.max_line_bytes) limits.max_line_bytes = static_cast<std::size_t>(*cli.max_line_bytes);
  if (cli.max_response_bytes) limits.max_response_bytes = static_cast<std::size_t>(*cli.max_response_bytes);
  return limits;
}

// Where the graph lifecycle tools may keep graphs: beside the served graph file and under the source root.
std::vector<std::filesystem::path> graph_roots(const Cli& cli) {
  std::vector<std::filesystem::path> roots;
  if (cli.graph) {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(*cli.graph, error);
    if (!error) roots.push_back(absolute.parent_path());
  }
  if (cli.source_root) roots.push_back(*cli.source_root);
  return roots;
}

struct Assembly {
  std::shared_ptr<tools::ServedGraphState> state;
  ferrule::core::MethodServerConfig config;
};

std::expected<Assembly, std::string> assemble_server(const Cli& cli) {
  if (auto refused = refuse_unbuilt_options(cli); !refused) return std::unexpected(std::move(refused.error()));
  Assembly assembly;
  assembly.state = std::make_shared<tools::ServedGraphState>();
  if (cli.writable) assembly.state->enable_writes(cli.lease_label);
  if (cli.write_scope) {
    if (!cli.writable) {
      return std::unexpected(std::string("--write-scope needs --writable: a read-only server runs no writes"));
    }
    assembly.state->pin_write_scope(pinned_write_scope(*cli.write_scope));
  }
  assembly.config.name = cli.name.value_or(kServerName);
  assembly.config.version = kServerVersion;
  if (cli.graph) {
    std::error_code error;
    if (!std::filesystem::exists(*cli.graph, error)) {
      return std::unexpected("graph path does not exist: " + cli.graph->string() +
                             " (pass --storage to create a new graph there)");
    }
    if (auto loaded = assembly.state->load_file(*cli.graph); !loaded) return std::unexpected(std::move(loaded.error()));
  }
  if (cli.source_root) {
    std::error_code error;
    if (!std::filesystem::is_directory(*cli.source_root, error)) {
      return std::unexpected("--source-root is not an existing directory: " + cli.source_root->string());
    }
    assembly.config = std::move(assembly.config).with_source_roots({cli.source_root->string()});
  }
  return assembly;
}

}  // namespace

// The served recipe catalogue, merged once from the program's, the start-up graph's and (later) the manifest's
// layers, and its routes. Returns the banner lines that report what is served.
std::expected<std::string, std::string> register_recipes(const Cli& cli, ferrule::core::MethodServer& server,
                                                         const std::shared_ptr<tools::ServedGraphState>& state,
                                                         const ServerExtensions& extensions) {
  const auto mode = cli.graph ? recipes::RecipeServingMode::GraphFile : recipes::RecipeServingMode::Other;
  auto report = recipes::load_recipe_catalogue(mode, *state, extensions.recipes.value_or(graph::recipes::RecipeCatalogue{}),
                                               {}, stderr);
  auto catalogue = std::make_shared<const graph::recipes::RecipeCatalogue>(std::move(report.catalogue));
  auto options = recipes::parse_recipe_catalog_extension(std::nullopt, *catalogue);
  if (!options) return std::unexpected(std::move(options.error().message));
  auto registered = recipes::register_recipe_routes(server, state, catalogue, *options);
  if (!registered) return std::unexpected("Cypher recipe route registration failed: " + registered.error().message);
  return recipes::recipe_banner_lines(report);
}

std::expected<void, std::string> serve_graph_mcp_stdio(const Cli& cli, StdioEndpoints endpoints,
                                                       const ServerExtensions& extensions) {
  auto assembly = assemble_server(cli);
  if (!assembly) return std::unexpected("tessel-mcp-server start-up failed: " + assembly.error());
  auto server = ferrule::core::MethodServer::create(std::move(assembly->config));
  server->install_preview_provider(preview_guidance_provider());
  server->register_tool_route(cli.writable ? tools::cypher_query_write_enabled_route(assembly->state)
                                           : tools::cypher_query_route(assembly->state));
  server->register_tool_route(tools::read_code_source_route(assembly->state));
  server->register_tool_route(tools::graph_overview_route(assembly->state));
  if (cli.graph) {
    server->change_router([&](ferrule::core::ToolRouter& router, auto&) {
      router.insert(tools::reload_graph_route(assembly->state));
    });
  }
  if (cli.writable) {
    auto paths = std::make_shared<const tools::GraphPathPolicy>(graph_roots(cli));
    for (auto& route : tools::graph_lifecycle_routes(assembly->state, std::move(paths))) {
      server->register_tool_route(std::move(route));
    }
  }
  auto recipe_lines = register_recipes(cli, *server, assembly->state, extensions);
  if (!recipe_lines) return std::unexpected("tessel-mcp-server start-up failed: " + recipe_lines.error());
  const std::string banner = startup_banner(cli, *assembly->state) + *recipe_lines;
  std::fwrite(banner.data(), 1, banner.size(), stderr);
  std::fflush(stderr);
  ferrule::stdio::serve_stdio(*server, endpoints.input_fd, endpoints.output_fd, stdio_limits(cli));
  return {};
}

std::expected<void, std::string> run_graph_mcp_server(const Cli& cli, std::span<const std::string> argv,
                                                      const ServerExtensions& extensions) {
  if (cli.selftest) return run_selftest(cli, argv);
  return serve_graph_mcp_stdio(cli, {}, extensions);
}

}  // namespace tessel::mcp
