#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "server/manifest/workspace_manifest.hpp"

// Which manifest applies to a server: the one named on the command line, the one beside a served graph file,
// or a directory's own `workspace_mcp.yaml`, with a guarded fallback one directory up.
namespace ferrule::manifest {

inline constexpr const char* kManifestFileName = "workspace_mcp.yaml";

// A manifest the server finds by looking (not one the operator names with --mcp-config) configures it only
// when the file belongs to the user running the server (or to root) and no one else may write it: a file
// beside a graph someone handed over, or in a shared directory, must not widen what the server reads or
// tells agents.
bool is_trusted_manifest_file(const std::filesystem::path& path);

// "<dir>/<stem>_mcp.yaml" beside a graph file, when it is a regular file whose real location stays in the
// graph's directory: a link there pointing elsewhere is not followed.
std::optional<std::filesystem::path> sibling_manifest_path(const std::filesystem::path& graph);

// The directory's own manifest, else its parent's when that one opts the directory in through
// `workspace.applies_to`. Never fails; what it passes over it logs.
std::optional<std::filesystem::path> discover_manifest(const std::filesystem::path& directory);

// Where the server looks: an explicit `--mcp-config` file, else beside the graph file, else in the workspace
// directory. None of them set: no manifest.
struct ManifestLookup {
  std::optional<std::filesystem::path> mcp_config;
  std::optional<std::filesystem::path> graph;
  std::optional<std::filesystem::path> workspace_dir;
};
std::expected<std::optional<WorkspaceManifest>, ManifestError> find_server_manifest(const ManifestLookup& lookup);

}  // namespace ferrule::manifest
