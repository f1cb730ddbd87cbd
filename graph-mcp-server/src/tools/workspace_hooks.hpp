#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "graph/engine/graphs.hpp"

// What an embedding program hands the server so that it can serve a graph built from a directory tree
// instead of one read from a file: the build itself and the test of which changed files call for a new one.
namespace tessel::mcp::tools {

// The modes that serve a built graph.
enum class WorkspaceKind { github, local, watch };

inline constexpr const char* kWorkspaceHooksMissingText =
    "workspace-graph building is not configured in this binary. Embed tessel-mcp-server and inject "
    "WorkspaceGraphHooks through ServerExtensions::with_workspace_graph. For source-code graphs, use vantrel-mcp. "
    "Reading existing .tsl graphs with --graph remains available.";

struct WorkspaceBuildRequest {
  std::filesystem::path root;
  std::optional<std::vector<std::string>> revisions;
  // None for a full build; for a rebuild after file changes, the changed absolute paths, sorted.
  std::optional<std::vector<std::filesystem::path>> changed_paths;
  WorkspaceKind kind = WorkspaceKind::watch;
};

struct WorkspaceBuild {
  std::optional<std::vector<std::string>> revisions;  // the revisions actually built
  graph::engine::Graph graph;                          // the complete graph of the root
};

struct WorkspaceGraphHooks {
  std::function<std::expected<WorkspaceBuild, std::string>(const WorkspaceBuildRequest&)> build;
  // Asked once per changed absolute path under the root, on the file watcher's thread.
  std::function<bool(const std::filesystem::path&, WorkspaceKind)> relevant;
};

// How the program judges whether a graph file read with --graph (or loaded later) still matches the source it
// was built from.
struct FreshnessProbe {
  // The source tree whose edits can make the file stale, read from what records its build without judging it;
  // none when nothing records one. Asked once per load.
  std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)> working_tree;
  // The judgement itself: none when the file matches its source or nothing records its source, else the reason
  // ("graph is stale: ..."). Asked once per load, and again only after a change below the working tree.
  std::function<std::optional<std::string>(const std::filesystem::path&)> judge;
};

}  // namespace tessel::mcp::tools
