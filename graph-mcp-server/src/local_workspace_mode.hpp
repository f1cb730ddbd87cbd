#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "server/core/method_server.hpp"
#include "server/manifest/workspace_manifest.hpp"
#include "server/workspace/workspace.hpp"
#include "server_cli.hpp"
#include "tools/state.hpp"
#include "tools/workspace_hooks.hpp"

// Local workspace mode: the manifest names a directory tree on this machine; the served graph is built from the
// workspace's active root, and `set_root_dir` moves that root, rebuilding the graph through the activation.
namespace tessel::mcp {

struct LocalWorkspaceMode {
  std::filesystem::path root;  // canonical
  bool watch = false;          // watch the root for changed sources
};

// The banner's mode item: "local-workspace [<root>]", with " +watch" inside the brackets when watching.
std::string local_workspace_mode_item(const LocalWorkspaceMode& mode);

// The manifest's `workspace` section of kind local, its root resolved against the manifest's directory; none
// when the manifest declares no local workspace.
std::expected<std::optional<LocalWorkspaceMode>, std::string> local_workspace_mode(
    const ferrule::manifest::WorkspaceManifest& manifest);

// The command line a local workspace is served with: the manifest replaces whatever mode the options chose, and
// stays the manifest the server reads.
Cli local_workspace_cli(Cli cli, const std::filesystem::path& manifest_path);

struct LocalWorkspaceServing {
  Cli cli;
  LocalWorkspaceMode mode;
};

// Finds the server's manifest as the start-up does; when it declares a local workspace, the mode and the
// command line to serve it with. Errors are the manifest's and those of local_workspace_mode.
std::expected<std::optional<LocalWorkspaceServing>, std::string> local_workspace_serving(const Cli& cli);

// Builds the graph of an activated root with the state's hooks and serves it when the workspace commits.
ferrule::workspace::ActivationTransaction workspace_activation_transaction(
    std::shared_ptr<tools::ServedGraphState> state);

// Opens the workspace on the mode's root with the activation transaction attached and the manifest's
// `workspace.sandbox_root` applied. Errors: "local-workspace init failed: {cause}" and
// "workspace.sandbox_root is not usable: {value}: {cause}".
std::expected<std::shared_ptr<ferrule::workspace::Workspace>, std::string> open_local_workspace(
    const LocalWorkspaceMode& mode, const ferrule::manifest::WorkspaceManifest& manifest,
    std::shared_ptr<tools::ServedGraphState> state, std::shared_ptr<const tools::WorkspaceGraphHooks> hooks);

// Applies the manifest's `workspace.sandbox_root` (joined onto the manifest's directory); none: unchanged.
// Error: "workspace.sandbox_root is not usable: {value}: {cause}" (a GitHub workspace takes no sandbox).
std::expected<std::shared_ptr<ferrule::workspace::Workspace>, std::string> attach_sandbox_root(
    std::shared_ptr<ferrule::workspace::Workspace> workspace, const ferrule::manifest::WorkspaceManifest* manifest);

// GitHub workspace mode (`--workspace DIR`): the workspace opened on DIR (canonical when it can be) with the
// activation transaction attached, so that `repo_management` builds and serves the graph of the repository it
// activates. Error: "workspace init failed: {cause}", and those of attach_sandbox_root.
std::expected<std::shared_ptr<ferrule::workspace::Workspace>, std::string> open_github_workspace(
    const std::filesystem::path& directory, std::uint32_t stale_after_days,
    const ferrule::manifest::WorkspaceManifest* manifest, std::shared_ptr<tools::ServedGraphState> state,
    std::shared_ptr<const tools::WorkspaceGraphHooks> hooks);

// Wraps the registered `set_root_dir` and `repo_management` so that every answer that is not an error rebuilds
// the skill layer.
void wrap_workspace_tool_routes(ferrule::core::MethodServer& server, std::shared_ptr<tools::ServedGraphState> state);

}  // namespace tessel::mcp
