#include "server_run.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bundled_overrides.hpp"
#include "graph/engine/engine.hpp"
#include "graph/engine/graphs.hpp"
#include "graph/engine/storage_modes.hpp"
#include "embedder_extension.hpp"
#include "http/csv_http_config.hpp"
#include "http/csv_http_server.hpp"
#include "local_workspace_mode.hpp"
#include "server/core/method_server.hpp"
#include "server/manifest/discovery.hpp"
#include "server/support/logging.hpp"
#include "cypher_tools.hpp"
#include "preview_guidance.hpp"
#include "raw_query_routes.hpp"
#include "release_version.hpp"
#include "recipe_queries/recipe_catalogue_load.hpp"
#include "recipe_queries/recipe_routes.hpp"
#include "overview_composition.hpp"
#include "skill_layer.hpp"
#include "tools_allow.hpp"
#include "selftest.hpp"
#include "server_identity.hpp"
#include "server/stdio/stdio_server.hpp"
#include "startup_banner.hpp"
#include "tools/cypher_query.hpp"
#include "tools/cypher_write.hpp"
#include "tools/code_graph_grep_tip.hpp"
#include "tools/code_source_tools.hpp"
#include "tools/graph_overview.hpp"
#include "tools/graph_lifecycle.hpp"
#include "tools/graph_reload.hpp"
#include "tools/source_watch.hpp"
#include "tools/state.hpp"
#include "vault_mode.hpp"
#include "watch_mode.hpp"
#include "valid_time_extension.hpp"
#include "value_codecs.hpp"
#include "write_mode.hpp"

namespace tessel::mcp {

namespace {

// Options this build parses but cannot honour yet: refusing them at start-up beats serving something other
// than what the operator asked for.
std::expected<void, std::string> refuse_unbuilt_options(const Cli& cli, const ServerExtensions& extensions) {
  if (cli.vault && extensions.workspace_graph) return std::unexpected(std::string(kVaultProducerConflictText));
  if (cli.storage) {
    if (auto mode = graph::engine::parse_storage_mode(*cli.storage); !mode) return std::unexpected(std::move(mode.error()));
  }
  return {};
}

// The start-up graph of `--graph`: the file or disk-mode directory read (in the `--storage` mode when one is
// given), or with `--storage` a new empty graph in that mode where nothing stands yet.
std::expected<void, std::string> open_startup_graph(const Cli& cli, tools::ServedGraphState& state) {
  std::error_code error;
  const bool exists = std::filesystem::exists(*cli.graph, error);
  if (!exists && !cli.storage) {
    return std::unexpected("graph path does not exist: " + cli.graph->string() +
                           " (pass --storage to create a new graph there)");
  }
  // The word was checked by `refuse_unbuilt_options`.
  std::optional<graph::engine::StorageMode> mode;
  if (cli.storage) mode = graph::engine::parse_storage_mode(*cli.storage).value_or(graph::engine::StorageMode::memory);
  if (exists) {
    if (auto loaded = state.load_file(*cli.graph, mode); !loaded) return loaded;
  } else if (auto created = state.reload_from_file(*cli.graph, true, mode); !created) {
    return std::unexpected("tessel graph open/create failed: " + created.error());
  }
  ferrule::log::emit(ferrule::log::Level::info, "modes", "graph ready",
                     {{"path", cli.graph->string()}, {"disposition", exists ? "opened" : "created"}});
  return {};
}

// The source tree the served graph records, when it names an existing directory.
std::optional<std::string> recorded_source_root(tools::ServedGraphState& state) {
  std::optional<std::string> root;
  {
    std::shared_lock lock(state.active_mutex());
    if (state.active()) root = graph::engine::recorded_source_root(*state.active()->graph);
  }
  std::error_code error;
  if (!root || !std::filesystem::is_directory(*root, error)) return std::nullopt;
  tools::log_implied_source_root("recorded by the graph", *root);
  return root;
}

// The folder a graph file (or a disk graph's directory) sits in, as its canonical path names it; a path that
// cannot be made canonical (a graph just created) is taken as given. A `.tessel` folder is where a build writes
// the graph of the tree that holds it (`vantrel build` by default, a vault its cache) and holds no sources, so
// that tree is the root. None when that is not a directory.
std::optional<std::string> graph_folder(const std::filesystem::path& graph) {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::canonical(graph, error);
  if (error) resolved = std::filesystem::absolute(graph, error);
  if (error) return std::nullopt;
  std::filesystem::path folder = resolved.parent_path();
  const char* origin = "the folder the graph sits in";
  if (folder.filename() == ".tessel" && folder.has_parent_path()) {
    folder = folder.parent_path();
    origin = "the tree whose .tessel folder holds the graph";
  }
  if (folder.empty() || !std::filesystem::is_directory(folder, error)) return std::nullopt;
  tools::log_implied_source_root(origin, folder.string());
  return folder.string();
}

ferrule::stdio::StdioLimits stdio_limits(const Cli& cli, const RunSettings& run) {
  ferrule::stdio::StdioLimits limits;
  // A worker past the ceiling on requests in flight would never be given one.
  if (run.workers) limits.workers = std::min(*run.workers, limits.max_in_flight);
  // A long statement holds its worker until it ends; a short call that found every worker so held would wait
  // for the slowest of them. Workers are added as calls need them, one per request in flight at most.
  limits.max_workers = limits.max_in_flight;
  limits.worker_stack_bytes = run.worker_stack_bytes;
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
  if (cli.watch) roots.push_back(*cli.watch);
  return roots;
}

struct Assembly {
  std::shared_ptr<tools::ServedGraphState> state;
  ferrule::core::MethodServerConfig config;
  std::optional<ferrule::manifest::WorkspaceManifest> manifest;
  std::optional<std::vector<std::string>> tools_allow;
  bool writable = false;
  // Vault mode: the canonical vault directory and where its producer leaves its build reports.
  std::optional<std::filesystem::path> vault_root;
  std::shared_ptr<tools::VaultReportSlot> vault_reports;
  // The manifest's embedder and its idle sweeper, which stops when the server ends.
  std::optional<EmbedderRegistration> embedder;
};

// Write mode from the command line and the manifest; set on the state before the start-up graph is loaded, so
// that the graph is bound to its file with a writer lease.
std::expected<void, std::string> apply_write_mode(const Cli& cli, bool read_only_pin, Assembly& assembly) {
  auto mode = resolve_write_mode(
      cli, assembly.manifest ? std::optional(assembly.manifest->extensions) : std::nullopt, read_only_pin);
  if (!mode) return std::unexpected(std::move(mode.error()));
  assembly.writable = mode->writable;
  if (mode->writable) assembly.state->enable_writes(resolve_lease_label(cli.lease_label, cli.program));
  if (mode->write_scope) assembly.state->pin_write_scope(std::move(*mode->write_scope));
  if (cli.max_write_bytes) assembly.state->limit_write_bytes(*cli.max_write_bytes);
  return {};
}

// What the manifest sets up before the server exists: its environment file, the source roots it declares
// (when the command line names none) and the allow-list. Entries this build does not serve are
// logged.
std::expected<void, std::string> apply_manifest(const Cli& cli, Assembly& assembly) {
  const ferrule::manifest::WorkspaceManifest& manifest = *assembly.manifest;
  if (manifest.env_file) {
    if (auto applied = ferrule::manifest::apply_env_file(&manifest, manifest.base_dir()); !applied) {
      return std::unexpected("manifest env_file load failed: " + applied.error());
    }
  }
  // The GitHub tools register when the manifest asks for them and a token is reachable at start-up.
  assembly.config.github = manifest.builtins.github;
  assembly.config.screen_stargazers = manifest.builtins.screen_stargazers;
  auto allow = read_tools_allow(manifest.extensions);
  if (!allow) return std::unexpected(std::move(allow.error()));
  assembly.tools_allow = std::move(*allow);
  if (!cli.source_root && !manifest.source_roots.empty()) {
    const auto roots = manifest.resolve_source_roots();
    std::vector<std::pair<std::string, std::string>> unresolved;
    for (const auto& failure : roots.failures) {
      ferrule::log::emit(ferrule::log::Level::warn, "server_run", "declared source root did not resolve; skipping",
                         {{"manifest", failure.manifest}, {"message", failure.message}});
      unresolved.emplace_back(failure.declared, failure.path);
    }
    assembly.config = std::move(assembly.config).with_source_roots(roots.resolved).with_unresolved_roots(unresolved);
    // The reasons the options carry, one per unresolved entry in the same order, also go to the instructions.
    std::vector<UnresolvedRootNote> notes;
    for (std::size_t i = 0; i < unresolved.size(); ++i) {
      notes.push_back({unresolved[i].first, assembly.config.source_root_notes[i]});
    }
    assembly.config.instructions =
        with_unresolved_roots_note(std::move(assembly.config.instructions), roots.resolved.size(), notes);
  }
  const bool declares_python = std::any_of(manifest.tools.begin(), manifest.tools.end(), [](const auto& tool) {
    return std::holds_alternative<ferrule::manifest::PythonTool>(tool);
  });
  if (declares_python) {
    ferrule::log::emit(ferrule::log::Level::warn, "server_run",
                       manifest.trust.allow_python_tools
                           ? "the manifest's Python tools are not served: this build runs no Python tools"
                           : "the manifest's Python tools are not served: trust.allow_python_tools is false");
  }
  return {};
}

// The manifest's embedder, registered before any start-up graph is opened or built: a vault's first build
// computes its embed targets with it.
std::expected<void, std::string> register_manifest_embedder(const ServerExtensions& extensions, Assembly& assembly) {
  const ferrule::manifest::WorkspaceManifest& manifest = *assembly.manifest;
  auto embedder = register_embedder_extension(&manifest, extensions.embedder_host, assembly.state.get());
  if (!embedder) return std::unexpected(std::move(embedder.error()));
  assembly.embedder = std::move(*embedder);
  if (manifest.embedder) {
    ferrule::log::emit(ferrule::log::Level::warn, "server_run",
                       manifest.trust.allow_embedder
                           ? "the manifest's embedder is not loaded: this build loads no embedder"
                           : "the manifest's embedder is not loaded: trust.allow_embedder is false");
  }
  return {};
}

ferrule::log::TargetRename log_target_rename(std::string_view program) {
  if (program == kServerName) return {};
  std::string own(program);
  std::replace(own.begin(), own.end(), '-', '_');
  return {.from = "tessel_mcp_server", .to = std::move(own)};
}

std::expected<Assembly, std::string> assemble_server(const Cli& cli, const ServerExtensions& extensions,
                                                     const std::optional<LocalWorkspaceMode>& local) {
  // Structured events go to standard error from here on (standard output is the MCP channel); the first
  // installation in a process stays, so an embedding program's own receiver is kept. A server started under
  // another name (`vantrel-mcp`) writes its own modules' targets under that name.
  ferrule::log::init_logging(log_target_rename(cli.program));
  if (auto refused = refuse_unbuilt_options(cli, extensions); !refused) {
    return std::unexpected(std::move(refused.error()));
  }
  Assembly assembly;
  assembly.state = std::make_shared<tools::ServedGraphState>();
  // A vault finds its manifest in its own directory, as a watched tree does.
  auto manifest = ferrule::manifest::find_server_manifest({cli.mcp_config, cli.graph, cli.watch ? cli.watch : cli.vault});
  if (!manifest) return std::unexpected(manifest.error().display());
  assembly.manifest = std::move(*manifest);
  if (auto applied = apply_write_mode(cli, extensions.read_only, assembly); !applied) {
    return std::unexpected(std::move(applied.error()));
  }
  if (cli.max_intermediate_bytes) assembly.state->limit_intermediate_bytes(*cli.max_intermediate_bytes);
  if (cli.record_budget) assembly.state->keep_record_budget(static_cast<std::size_t>(*cli.record_budget));
  if (cli.allow_csv_import) {
    // Resolved now, once: a directory that is not there fails the start instead of every LOAD CSV after it.
    auto access = graph::engine::LoadCsvAccess::within(cli.allow_csv_import->native());
    if (!access.directory->resolved()) {
      return std::unexpected("--allow-csv-import: the directory " + cli.allow_csv_import->string() +
                             " is not readable: " + access.directory->failure());
    }
    assembly.state->grant_load_csv(std::move(access));
  }
  if (assembly.manifest) {
    const auto& manifest_extensions = assembly.manifest->extensions;
    const auto declared = manifest_extensions.find("value_codecs");
    auto codecs = read_value_codecs(declared != manifest_extensions.end() ? std::optional(*declared) : std::nullopt);
    if (!codecs) return std::unexpected(std::move(codecs.error()));
    if (*codecs) assembly.state->keep_value_codecs(std::move(*codecs));
  }
  // The command line's valid-time default wins over the manifest's.
  std::optional<std::string> valid_time_default = cli.valid_time_default;
  if (assembly.manifest) {
    auto declared = read_valid_time_extension(assembly.manifest->extensions);
    if (!declared) return std::unexpected(std::move(declared.error()));
    if (!valid_time_default) valid_time_default = std::move(*declared);
  }
  if (valid_time_default) assembly.state->use_valid_time_default(std::move(*valid_time_default));
  const bool local_workspace = local.has_value();
  assembly.config.name = server_name(cli, assembly.manifest ? assembly.manifest->name : std::nullopt, local_workspace);
  assembly.config.instructions =
      server_instructions(assembly.manifest ? assembly.manifest->instructions : std::nullopt,
                          /*workspace_mode=*/local_workspace || cli.workspace.has_value());
  assembly.config.version = std::string(vantrel::release_version());
  assembly.config.postprocess_hook = tools::code_graph_hint_hook(assembly.state);
  if (assembly.manifest) {
    if (auto registered = register_manifest_embedder(extensions, assembly); !registered)
      return std::unexpected(std::move(registered.error()));
  }
  if (extensions.freshness.judge) assembly.state->check_freshness_with(extensions.freshness);
  if (cli.graph) {
    if (auto opened = open_startup_graph(cli, *assembly.state); !opened) return std::unexpected(std::move(opened.error()));
  }
  if (cli.source_root) {
    std::error_code error;
    if (!std::filesystem::is_directory(*cli.source_root, error)) {
      return std::unexpected("--source-root is not an existing directory: " + cli.source_root->string());
    }
    assembly.config = std::move(assembly.config).with_source_roots({cli.source_root->string()});
  }
  if (cli.watch) {
    auto root = start_watch_mode(*cli.watch, *assembly.state, extensions.workspace_graph);
    if (!root) return std::unexpected(std::move(root.error()));
    assembly.config = std::move(assembly.config).with_source_roots({root->string()});
  }
  if (cli.vault) {
    assembly.vault_reports = std::make_shared<tools::VaultReportSlot>();
    auto root = start_vault_mode(*cli.vault, cli.vault_cache, *assembly.state, assembly.vault_reports);
    if (!root) return std::unexpected(std::move(root.error()));
    assembly.vault_root = *root;
    assembly.config = std::move(assembly.config).with_source_roots({root->string()});
  }
  if (cli.workspace) {
    auto workspace = open_github_workspace(*cli.workspace, cli.stale_after_days,
                                           assembly.manifest ? &*assembly.manifest : nullptr, assembly.state,
                                           extensions.workspace_graph);
    if (!workspace) return std::unexpected(std::move(workspace.error()));
    assembly.config = std::move(assembly.config).with_workspace(std::move(*workspace));
  }
  if (local) {
    auto workspace = open_local_workspace(*local, *assembly.manifest, assembly.state, extensions.workspace_graph);
    if (!workspace) return std::unexpected(std::move(workspace.error()));
    assembly.config = std::move(assembly.config).with_workspace(std::move(*workspace));
  }
  if (assembly.manifest) {
    if (auto applied = apply_manifest(cli, assembly); !applied) return std::unexpected(std::move(applied.error()));
  }
  if (cli.graph && !assembly.config.source_roots_provider) {
    // Nothing else names a source tree: the one the graph records it was built from serves, when it is there,
    // else the folder the graph sits in.
    if (auto root = recorded_source_root(*assembly.state); root || (root = graph_folder(*cli.graph))) {
      assembly.config = std::move(assembly.config).with_source_roots({*root});
    }
  }
  return assembly;
}

// The manifest's `extensions.<name>` block, if the server has a manifest that sets one.
std::optional<nlohmann::json> manifest_extension(const Assembly& assembly, const char* name) {
  if (!assembly.manifest) return std::nullopt;
  const nlohmann::json& extensions = assembly.manifest->extensions;
  const auto found = extensions.find(name);
  if (found == extensions.end()) return std::nullopt;
  return *found;
}

// The names the manifest's Cypher and Python tools take, in list order; recipe tools may not take them.
std::vector<std::string> manifest_tool_names(const std::optional<ferrule::manifest::WorkspaceManifest>& manifest) {
  std::vector<std::string> names;
  if (!manifest) return names;
  for (const auto& entry : manifest->tools) {
    if (const auto* cypher = std::get_if<ferrule::manifest::CypherTool>(&entry)) names.push_back(cypher->name);
    if (const auto* python = std::get_if<ferrule::manifest::PythonTool>(&entry)) names.push_back(python->name);
  }
  return names;
}

// The served recipe catalogue, merged once from the program's and the start-up graph's layers (the manifest
// holds no recipes of its own in this build), and its routes under the manifest's `extensions` settings.
// Returns the banner lines that report what is served, and whether any recipe route was registered.
struct RecipeServing {
  std::string banner_lines;
  bool routes_registered = false;
  std::optional<RecipeCatalogueSummary> catalogue;  // for the overview, when a catalogue is served
};

// The bare overview's additions the manifest asks for; the export directory and the catalogue come later.
std::shared_ptr<OverviewContext> overview_context(const std::optional<ferrule::manifest::WorkspaceManifest>& manifest,
                                                  std::shared_ptr<const SkillsIndexSlot> skills_index) {
  auto context = std::make_shared<OverviewContext>();
  context->skills_index = std::move(skills_index);
  if (!manifest) return context;
  context->prefix = manifest->overview_prefix;
  context->temp_cleanup = manifest->builtins.temp_cleanup == ferrule::manifest::TempCleanup::on_overview;
  context->temp_dir = manifest->base_dir() / "temp";
  return context;
}

std::expected<RecipeServing, std::string> register_recipes(const Cli& cli, ferrule::core::MethodServer& server,
                                                         const std::shared_ptr<tools::ServedGraphState>& state,
                                                         const ServerExtensions& extensions,
                                                         const std::optional<nlohmann::json>& manifest_extensions,
                                                         std::vector<std::string> manifest_tools,
                                                         ferrule::stdio::RawQueryRoutes& raw_routes) {
  const auto mode = cli.graph ? recipes::RecipeServingMode::GraphFile : recipes::RecipeServingMode::Other;
  auto manifest_layer = recipes::manifest_recipe_catalogue(manifest_extensions);
  if (!manifest_layer) return std::unexpected(std::move(manifest_layer.error()));
  auto report = recipes::load_recipe_catalogue(mode, *state, extensions.recipes.value_or(graph::recipes::RecipeCatalogue{}),
                                               std::move(*manifest_layer), stderr);
  auto catalogue = std::make_shared<const graph::recipes::RecipeCatalogue>(std::move(report.catalogue));
  auto options = recipes::parse_recipe_catalog_extension(manifest_extensions, *catalogue);
  if (!options) return std::unexpected(std::move(options.error().message));
  options->manifest_tools = std::move(manifest_tools);
  auto registered = recipes::register_recipe_routes(server, state, catalogue, *options);
  if (!registered) return std::unexpected("Cypher recipe route registration failed: " + registered.error().message);
  register_raw_query_route(server, raw_routes, "run_recipe_query", {"params", "arguments", "variables"});
  for (const auto& name : options->per_query_tools) register_raw_query_route(server, raw_routes, name, {"params", "arguments"});
  RecipeServing serving{recipes::recipe_banner_lines(report), *registered > 0, std::nullopt};
  if (serving.routes_registered) {
    serving.catalogue = RecipeCatalogueSummary{catalogue->size(), graph::recipes::recipe_query_count(*catalogue), {}};
    for (const auto& [name, recipe] : *catalogue) serving.catalogue->names.push_back(name);
  }
  return serving;
}

}  // namespace

std::expected<void, std::string> serve_graph_mcp_stdio(const Cli& given, StdioEndpoints endpoints,
                                                       const ServerExtensions& extensions, const RunSettings& run) {
  auto serving = local_workspace_serving(given);
  if (!serving) return std::unexpected(given.program + " start-up failed: " + serving.error());
  const Cli& cli = *serving ? (*serving)->cli : given;
  std::optional<LocalWorkspaceMode> local;
  if (*serving) local = (*serving)->mode;
  auto assembly = assemble_server(cli, extensions, local);
  if (!assembly) return std::unexpected(cli.program + " start-up failed: " + assembly.error());
  auto server = ferrule::core::MethodServer::create(std::move(assembly->config));
  server->install_preview_provider(preview_guidance_provider());
  server->register_tool_route(assembly->writable ? tools::cypher_query_write_enabled_route(assembly->state)
                                                 : tools::cypher_query_route(assembly->state));
  auto skills_index = std::make_shared<SkillsIndexSlot>();
  auto overview = overview_context(assembly->manifest, skills_index);
  server->register_tool_route(composed_overview_route(assembly->state, overview));
  if (auto registered =
          tools::register_code_source_tools(*server, assembly->state, manifest_extension(*assembly, "fetch_images"));
      !registered) {
    return std::unexpected(cli.program + " start-up failed: " + registered.error());
  }
  // The export server lives as long as the stdio session; a port it cannot bind leaves it off with a warning.
  std::unique_ptr<http::CsvHttpServer> csv_server;
  if (assembly->manifest) {
    auto csv_config = http::parse_csv_http_server_config(manifest_extension(*assembly, "csv_http_server"),
                                                         assembly->manifest->base_dir());
    if (!csv_config) return std::unexpected(cli.program + " start-up failed: extensions.csv_http_server parse failed: " +
                             csv_config.error());
    if (*csv_config) csv_server = http::start_csv_http_server(**csv_config);
    if (csv_server) assembly->state->keep_csv_export(csv_server->handle());
    if (*csv_config) overview->temp_dir = (*csv_config)->dir;
  }
  if (cli.graph) {
    server->change_router([&](ferrule::core::ToolRouter& router, auto&) {
      router.insert(tools::reload_graph_route(assembly->state, assembly->writable));
    });
  }
  if (assembly->vault_root) {
    server->register_tool_route(
        tools::rebuild_graph_route(assembly->state, *assembly->vault_root, assembly->vault_reports));
  }
  if (assembly->writable) {
    auto paths = std::make_shared<const tools::GraphPathPolicy>(graph_roots(cli));
    for (auto& route : tools::graph_lifecycle_routes(assembly->state, std::move(paths))) {
      server->register_tool_route(std::move(route));
    }
  }
  if (local || cli.workspace) wrap_workspace_tool_routes(*server, assembly->state);
  if (tools::code_graph_tools_useless(/*has_workspace=*/local.has_value() || cli.workspace.has_value(), assembly->writable, *assembly->state)) {
    tools::unregister_code_graph_tools(*server);
  }
  tools::withdraw_source_tools_without_roots(*server);
  ferrule::stdio::RawQueryRoutes raw_routes;
  register_raw_query_route(*server, raw_routes, "cypher_query", {"params", "arguments", "params"});
  if (assembly->manifest) register_manifest_cypher_tools(*server, assembly->state, *assembly->manifest, raw_routes);
  auto recipe_lines = register_recipes(cli, *server, assembly->state, extensions,
                                       assembly->manifest ? std::optional(assembly->manifest->extensions) : std::nullopt,
                                       manifest_tool_names(assembly->manifest), raw_routes);
  if (!recipe_lines) return std::unexpected(cli.program + " start-up failed: " + recipe_lines.error());
  overview->catalogue = recipe_lines->catalogue;
  if (assembly->manifest) {
    if (auto overridden = apply_tool_overrides(*server, assembly->manifest->tools); !overridden) {
      return std::unexpected(cli.program + " start-up failed: " + overridden.error());
    }
    raw_routes = follow_renames(raw_routes, assembly->manifest->tools);
  }
  if (assembly->tools_allow) {
    if (auto allowed = apply_tools_allow(*server, *assembly->tools_allow,
                                           assembly->manifest && assembly->manifest->extensions.contains("cypher_recipes")); !allowed) {
      return std::unexpected(cli.program + " start-up failed: extensions.tools_allow could not be applied: " +
                             allowed.error());
    }
  }
  // Last, so that gating sees every registered tool.
  const auto installed = install_skill_layer(server, assembly->manifest ? &*assembly->manifest : nullptr,
                                             extensions.skills, assembly->state, skills_index,
                                             {.recipes = recipe_lines->routes_registered, .graph_carried = cli.graph || cli.watch || cli.vault});
  if (!installed) return std::unexpected(cli.program + " start-up failed: " + installed.error());
  auto watcher = tools::start_source_watch(local && local->watch ? std::optional(local->root)
                                           : cli.vault                ? cli.vault
                                                                      : cli.watch,
                                           assembly->state);
  if (!watcher) return std::unexpected(cli.program + " start-up failed: " + watcher.error());
  const std::string banner =
      startup_banner(cli, *assembly->state, local ? std::optional(local_workspace_mode_item(*local)) : std::nullopt) +
      producer_skills_banner_line(*installed, extensions.skills) + recipe_lines->banner_lines;
  std::fwrite(banner.data(), 1, banner.size(), stderr);
  std::fflush(stderr);
  return ferrule::stdio::serve_stdio(*server, endpoints.input_fd, endpoints.output_fd, stdio_limits(cli, run),
                                     raw_routes);
}

std::expected<void, std::string> run_graph_mcp_server(const Cli& cli, std::span<const std::string> argv,
                                                      const ServerExtensions& extensions, const RunSettings& run) {
  if (cli.selftest) return run_selftest(cli, argv);
  return serve_graph_mcp_stdio(cli, {}, extensions, run);
}

}  // namespace tessel::mcp
