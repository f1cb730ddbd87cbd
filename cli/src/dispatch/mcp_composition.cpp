#include "dispatch/mcp_composition.hpp"

#include <memory>
#include <string_view>
#include <utility>

#include "builder/working_tree_build.hpp"
#include "dispatch/query_freshness.hpp"
#include "freshness/status_command.hpp"
#include "graph/engine/parallelism.hpp"
#include "graph/recipes/code_review/code_review_skill.hpp"
#include "parsers/registry/language_table.hpp"
#include "rev/git_revisions.hpp"
#include "rev/revision_build.hpp"
#include "text/ascii_case.hpp"

namespace vantrel::cli {

namespace {

// The extension after the file name's last dot; none for a name without a dot or whose only dot leads it.
std::string_view extension_of(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

constexpr std::size_t kWorkerStackBytes = std::size_t{8} << 20;

}  // namespace

tessel::mcp::RunSettings mcp_run_settings() {
  return {.workers = tessel::graph::engine::available_parallelism(), .worker_stack_bytes = kWorkerStackBytes};
}

std::expected<tessel::mcp::tools::WorkspaceBuild, std::string> build_workspace_graph(
    const tessel::mcp::tools::WorkspaceBuildRequest& request) {
  vantrel::ingest::TreeBuildRequest tree;
  tree.source = request.root;
  tree.include_tests = true;
  tree.include_docs = true;
  if (!request.revisions) {
    auto built = vantrel::ingest::build_working_tree(tree);
    if (!built) return std::unexpected(std::move(built.error()));
    return tessel::mcp::tools::WorkspaceBuild{std::nullopt, std::move(*built)};
  }
  auto revisions = vantrel::ingest::rev::dedup_revisions(*request.revisions);
  auto built = vantrel::ingest::rev::build_code_tree_revs(revisions, std::nullopt, tree);
  if (!built) return std::unexpected(std::move(built.error()));
  return tessel::mcp::tools::WorkspaceBuild{std::move(revisions), std::move(*built)};
}

bool is_workspace_graph_path(const std::filesystem::path& path) {
  if (vantrel::ingest::language_of_path(path.native()).has_value()) return true;
  // Trailing "." components and separators are passed over; a path ending in ".." has no file name.
  std::filesystem::path named = path;
  while (!named.has_filename() || named.filename() == ".") {
    const auto parent = named.parent_path();
    if (parent == named) break;  // a root, or nothing left
    named = parent;
  }
  if (!named.has_filename() || named.filename() == "..") return false;
  const std::string name = named.filename().native();
  const std::string_view extension = extension_of(name);
  // Extensions are compared as ASCII; a byte outside it (and so any text that is not valid UTF-8) matches neither.
  return tessel::text::ascii_iequals(extension, "md") || tessel::text::ascii_iequals(extension, "rst");
}

std::expected<tessel::mcp::ServerExtensions, std::string> compose_mcp_server() {
  auto hooks = std::make_shared<tessel::mcp::tools::WorkspaceGraphHooks>();
  hooks->build = build_workspace_graph;
  hooks->relevant = [](const std::filesystem::path& path, tessel::mcp::tools::WorkspaceKind) {
    return is_workspace_graph_path(path);
  };
  auto recipes = tessel::graph::recipes::code_review_recipes_json();
  if (!recipes) return std::unexpected("vantrel recipe catalogue is invalid: " + recipes.error());
  tessel::mcp::ServerExtensions extensions;
  extensions.recipes = std::move(*recipes);
  extensions.skills = {tessel::graph::recipes::code_review_skill()};
  extensions.workspace_graph = std::move(hooks);
  extensions.freshness = source_freshness_probe();
  return extensions;
}

tessel::mcp::tools::FreshnessProbe source_freshness_probe() {
  tessel::mcp::tools::FreshnessProbe probe;
  probe.working_tree = [](const std::filesystem::path& graph) { return freshness::recorded_working_tree(graph); };
  // The judgement `vantrel query` and `vantrel status` make; a file with no sidecar records no source to be
  // stale against.
  probe.judge = [](const std::filesystem::path& graph) -> std::optional<std::string> {
    auto checked = check_query_artifact(graph, /*require_fresh=*/false);
    if (!checked) return std::nullopt;
    return std::move(*checked);
  };
  return probe;
}

}  // namespace vantrel::cli
