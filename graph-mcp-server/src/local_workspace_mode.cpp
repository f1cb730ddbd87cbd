/*
 * Connects workspaces to the served graph. At start-up the manifest is checked for a local
 * workspace and the command line is reduced to that manifest; the open functions then install the
 * graph hooks, open the workspace, attach the activation transaction and bound it by the sandbox
 * root. On each activation the transaction builds a graph first and returns a commit that swaps it
 * in, so a failed build leaves the served graph as it was. The wrapped tool routes report a graph
 * change after a successful call.
 */
#include "local_workspace_mode.hpp"

#include <mutex>
#include <shared_mutex>
#include <system_error>

#include "server/manifest/discovery.hpp"
#include "server/support/logging.hpp"
#include "server/support/quoted.hpp"

namespace tessel::mcp {

namespace {

using ferrule::workspace::ActivationRequest;
using ferrule::workspace::BuildPlan;
using ferrule::workspace::PreparedActivation;

constexpr const char* kActivationLogTarget = "activation";

using CommitResult = std::expected<std::optional<std::string>, std::string>;

// Makes an activation whose commit changes nothing and just returns the text; with no text the
// commit still succeeds.
PreparedActivation answering(std::optional<std::string> text) {
  return PreparedActivation{[text = std::move(text)]() -> CommitResult { return text; }};
}

std::string graph_ready_summary(tools::ServedGraphState& state, const tools::ActiveGraph& graph) {
  const auto counts = state.counts_of(graph);
  std::string text = "Graph ready: " + std::to_string(counts.nodes) + " nodes, " + std::to_string(counts.edges) +
                     " edges";
  // The root is optional: without one the text ends after the counts, as in "Graph ready: 12
  // nodes, 30 edges."
  if (const auto& root = graph.shown_root()) text += " from " + ferrule::support::display_path(*root);
  return text + ".";
}

const char* build_word(BuildPlan::Kind kind) {
  switch (kind) {
    case BuildPlan::Kind::working_tree: return "working_tree";
    case BuildPlan::Kind::revisions: return "revisions";
    case BuildPlan::Kind::skip: return "skip";
  }
  // Reached just for a value outside the enumeration. The switch has no default, so that a
  // compiler can warn when a new kind is not handled.
  return "working_tree";
}

// Nothing to build: the served graph answers for itself when it was built from this root without revisions.
PreparedActivation reuse_served(tools::ServedGraphState& state, const std::filesystem::path& root) {
  // Held until the summary is made, so the root comparison and the counts speak of the same graph.
  // The text is then stored in the commit, which needs no lock.
  std::shared_lock lock(state.active_mutex());
  const auto& active = state.active();
  // The comparison is textual: "/srv/x/../app" equals "/srv/app", but a symbolic link to that
  // directory does not. A graph built from revisions is passed over even when its root matches.
  if (active && active->build_root && !active->revisions &&
      active->build_root->lexically_normal() == root.lexically_normal()) {
    return answering(graph_ready_summary(state, *active));
  }
  // No served graph matches. With hooks installed there is nothing to report; without them the
  // answer says that they are missing.
  if (state.has_workspace_graph_hooks()) return answering(std::nullopt);
  return answering(std::string(tools::kWorkspaceHooksMissingText));
}

}  // namespace

std::string local_workspace_mode_item(const LocalWorkspaceMode& mode) {
  // Gives "local-workspace [/srv/app +watch]" when watching and "local-workspace [/srv/app]"
  // otherwise.
  return "local-workspace [" + mode.root.string() + (mode.watch ? " +watch]" : "]");
}

std::expected<std::optional<LocalWorkspaceMode>, std::string> local_workspace_mode(
    const ferrule::manifest::WorkspaceManifest& manifest) {
  // Another kind of workspace, or none, is not an error: the caller gets an empty optional and no
  // local mode applies.
  if (!manifest.workspace || manifest.workspace->kind != ferrule::manifest::WorkspaceKind::local) return std::nullopt;
  const auto& section = *manifest.workspace;
  if (section.adopt_client_roots) {
    return std::unexpected(std::string(
        "manifest.workspace.adopt_client_roots is not supported by tessel-mcp-server: local-workspace mode always "
        "binds the explicit `workspace.root`, so a client-advertised root would never be adopted. Remove the key "
        "and set `workspace.root` (switch roots at runtime with `set_root_dir`)."));
  }
  if (!section.root) return std::unexpected(std::string("manifest.workspace.kind=local is missing required `root`"));
  std::filesystem::path base = manifest.base_dir();
  // An empty base means that a relative root is resolved from the working directory.
  if (base.empty()) base = ".";
  std::error_code error;
  // `canonical` fails on a missing path, so a root that passes exists and is absolute with its
  // links resolved. An absolute `root` replaces the base in the join.
  const auto root = std::filesystem::canonical(base / *section.root, error);
  if (error) {
    return std::unexpected("workspace.root " + ferrule::support::quoted(*section.root) +
                           " resolves to a path that does not exist: " + error.message());
  }
  return LocalWorkspaceMode{root, section.watch};
}

Cli local_workspace_cli(Cli cli, const std::filesystem::path& manifest_path) {
  // The argument is a copy, so the caller's options stay as they were. With the other sources
  // cleared, the manifest is what decides what is served, and its path is filled in even if it was
  // found by discovery and not named on the command line.
  cli.graph.reset();
  cli.source_root.reset();
  cli.workspace.reset();
  cli.watch.reset();
  cli.vault.reset();
  cli.mcp_config = manifest_path;
  return cli;
}

std::expected<std::optional<LocalWorkspaceServing>, std::string> local_workspace_serving(const Cli& cli) {
  // Two layers come back: an error means that the lookup failed, an empty optional that there is
  // no manifest. The mode below has the same shape, and both empty cases lead to the same empty
  // answer.
  auto manifest = ferrule::manifest::find_server_manifest({cli.mcp_config, cli.graph, cli.watch});
  if (!manifest) return std::unexpected(manifest.error().display());
  if (!*manifest) return std::nullopt;
  auto mode = local_workspace_mode(**manifest);
  if (!mode) return std::unexpected(std::move(mode.error()));
  if (!*mode) return std::nullopt;
  return LocalWorkspaceServing{local_workspace_cli(cli, (*manifest)->file_path), std::move(**mode)};
}

ferrule::workspace::ActivationTransaction workspace_activation_transaction(
    std::shared_ptr<tools::ServedGraphState> state) {
  // The returned function shares ownership of the state, so it may be called for as long as the
  // workspace keeps it.
  return [state = std::move(state)](const ActivationRequest& request) -> std::expected<PreparedActivation, std::string> {
    ferrule::log::emit(ferrule::log::Level::info, kActivationLogTarget, "preparing workspace graph activation",
                       {{"activation_id", std::to_string(request.request_id)},
                        {"root", ferrule::support::display_path(request.root)},
                        {"build", build_word(request.build.kind)}});
    // Comes before the hooks check, so a graph that already matches the root can answer even when
    // no hooks are installed.
    if (request.build.kind == BuildPlan::Kind::skip) return reuse_served(*state, request.root);
    if (!state->has_workspace_graph_hooks()) {
      ferrule::log::emit(ferrule::log::Level::warn, kActivationLogTarget,
                         "no workspace-graph producer injected; source tools only",
                         {{"activation_id", std::to_string(request.request_id)}});
      // A success and not an error, so the activation can go on to its commit without a graph.
      return answering(std::string(tools::kWorkspaceHooksMissingText));
    }
    // Left empty for a working-tree build, which tells the builder apart from a request that names
    // revisions.
    std::optional<std::vector<std::string>> revisions;
    if (request.build.kind == BuildPlan::Kind::revisions) revisions = request.build.revisions;
    // The build holds no lock of the state; the served graph changes only when the workspace commits.
    auto built = state->build_workspace_graph(request.root, revisions, std::nullopt);
    if (!built) return std::unexpected(std::move(built.error()));
    // The commit lambda is not mutable, so a graph captured by value would be const inside it and
    // could not be moved out. The shared pointer avoids that.
    auto prepared = std::make_shared<tools::ActiveGraph>(std::move(*built));
    // Taken before the commit, which moves the graph away and leaves nothing to count. For the
    // same reason a commit is good for one run.
    std::string summary = graph_ready_summary(*state, *prepared);
    return PreparedActivation{[state, prepared, summary = std::move(summary)]() -> CommitResult {
      state->activate_workspace_graph(std::move(*prepared));
      return summary;
    }};
  };
}

std::expected<std::shared_ptr<ferrule::workspace::Workspace>, std::string> open_local_workspace(
    const LocalWorkspaceMode& mode, const ferrule::manifest::WorkspaceManifest& manifest,
    std::shared_ptr<tools::ServedGraphState> state, std::shared_ptr<const tools::WorkspaceGraphHooks> hooks) {
  // Installed before the transaction is attached, because the transaction asks the state for hooks
  // on each activation.
  state->use_workspace_graph_hooks(std::move(hooks), tools::WorkspaceKind::local);
  auto opened = ferrule::workspace::Workspace::open_local(mode.root);
  if (!opened) return std::unexpected("local-workspace init failed: " + opened.error());
  return attach_sandbox_root(
      ferrule::workspace::Workspace::with_activation_transaction(std::move(*opened), workspace_activation_transaction(state)),
      &manifest);
}

std::expected<std::shared_ptr<ferrule::workspace::Workspace>, std::string> attach_sandbox_root(
    std::shared_ptr<ferrule::workspace::Workspace> workspace, const ferrule::manifest::WorkspaceManifest* manifest) {
  // A null manifest is accepted and treated like one without a sandbox root: the workspace passes
  // through unchanged.
  if (manifest == nullptr || !manifest->workspace || !manifest->workspace->sandbox_root) return workspace;
  std::filesystem::path base = manifest->base_dir();
  if (base.empty()) base = ".";
  const std::string& written = *manifest->workspace->sandbox_root;
  auto bounded = ferrule::workspace::Workspace::with_sandbox_root(std::move(workspace), base / written);
  // Shows the path as written in the manifest, not the joined one, so the user can find it there.
  if (!bounded) return std::unexpected("workspace.sandbox_root is not usable: " + written + ": " + bounded.error());
  return std::move(*bounded);
}

std::expected<std::shared_ptr<ferrule::workspace::Workspace>, std::string> open_github_workspace(
    const std::filesystem::path& directory, std::uint32_t stale_after_days,
    const ferrule::manifest::WorkspaceManifest* manifest, std::shared_ptr<tools::ServedGraphState> state,
    std::shared_ptr<const tools::WorkspaceGraphHooks> hooks) {
  state->use_workspace_graph_hooks(std::move(hooks), tools::WorkspaceKind::github);
  std::error_code error;
  std::filesystem::path root = std::filesystem::canonical(directory, error);
  // Unlike local mode, a directory that cannot be resolved, for example one not yet created, is
  // passed on as given and `open_github` decides.
  if (error) root = directory;
  auto opened = ferrule::workspace::Workspace::open_github(root, stale_after_days);
  if (!opened) return std::unexpected("workspace init failed: " + opened.error());
  return attach_sandbox_root(
      ferrule::workspace::Workspace::with_activation_transaction(std::move(*opened), workspace_activation_transaction(state)),
      manifest);
}

void wrap_workspace_tool_routes(ferrule::core::MethodServer& server, std::shared_ptr<tools::ServedGraphState> state) {
  server.change_router([&](ferrule::core::ToolRouter& router, auto&) {
    for (const char* name : {"set_root_dir", "repo_management"}) {
      const ferrule::core::ToolRoute* found = router.find(name);
      // A server may offer one of these tools, both or neither; absent names are skipped.
      if (found == nullptr) continue;
      ferrule::core::ToolRoute wrapped = *found;
      // The new call keeps the original alive through `inner` and runs it first. Each run of this
      // function adds a layer, so wrapping twice would notify twice per call.
      wrapped.call = std::make_shared<const ferrule::core::ToolCall>(
          [inner = found->call, state](ferrule::core::ToolCallContext& context) -> ferrule::protocol::RpcOutcome {
            ferrule::protocol::RpcOutcome outcome = (*inner)(context);
            // A result without "isError" counts as a success. A protocol error or a reported tool
            // failure sends no notification.
            if (outcome && !outcome->value("isError", false)) state->notify_graph_changed();
            return outcome;
          });
      router.insert(std::move(wrapped));
    }
  });
}

}  // namespace tessel::mcp
