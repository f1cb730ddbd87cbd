/*
 * Serves a graph built from a directory: the path is made canonical, the hooks for that root are
 * installed, the graph is built and then activated, in that order. A failure at any step returns
 * its text before activation is reached. Watch mode takes the same road with hooks fixed in
 * advance, so its factory ignores the root it is handed.
 */
#include "watch_mode.hpp"

#include "server/support/logging.hpp"

namespace tessel::mcp {

std::expected<std::filesystem::path, std::string> start_watch_mode(
    const std::filesystem::path& directory, tools::ServedGraphState& state,
    std::shared_ptr<const tools::WorkspaceGraphHooks> hooks) {
  return start_directory_mode("--watch", directory, state, [&hooks](const std::filesystem::path&) { return hooks; });
}

std::expected<std::filesystem::path, std::string> start_directory_mode(
    std::string_view option, const std::filesystem::path& directory, tools::ServedGraphState& state,
    const std::function<std::shared_ptr<const tools::WorkspaceGraphHooks>(const std::filesystem::path&)>& hooks_for) {
  std::error_code error;
  const auto canonical = std::filesystem::canonical(directory, error);
  if (error) return std::unexpected(std::string(option) + ": " + directory.string() + ": " + error.message());
  // canonical() succeeds for a regular file too, so a file is refused here; a failed status query
  // also gives false and takes this branch.
  if (!std::filesystem::is_directory(canonical, error)) {
    return std::unexpected("path does not exist or is not a directory: " + directory.string());
  }
  state.use_workspace_graph_hooks(hooks_for(canonical), tools::WorkspaceKind::watch);
  auto built = state.build_workspace_graph(canonical, std::nullopt, std::nullopt);
  if (!built) return std::unexpected("initial workspace graph build failed: " + built.error());
  state.activate_workspace_graph(std::move(*built));
  ferrule::log::emit(ferrule::log::Level::info, "modes", "graph ready",
                     {{"path", canonical.string()}, {"disposition", "built"}});
  return canonical;
}

}  // namespace tessel::mcp
