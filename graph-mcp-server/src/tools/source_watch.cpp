#include "tools/source_watch.hpp"

namespace tessel::mcp::tools {

std::expected<std::unique_ptr<ferrule::watch::FileWatcher>, std::string> start_source_watch(
    const std::optional<std::filesystem::path>& root, std::shared_ptr<ServedGraphState> state) {
  if (!root) return nullptr;
  std::error_code error;
  const auto canonical = std::filesystem::canonical(*root, error);
  if (error) return std::unexpected("failed to canonicalize watch root " + root->string() + ": " + error.message());
  // The callback runs on the watcher's thread; the state it holds outlives the watcher, which the serve loop
  // drops first.
  auto on_change = [state = std::move(state)](const std::vector<std::string>& paths) {
    const auto target = state->current_build_target();
    if (!target) return;
    state->mark_for_rebuild(*target, std::vector<std::filesystem::path>(paths.begin(), paths.end()));
  };
  return ferrule::watch::start_file_watcher(canonical, std::move(on_change));
}

}  // namespace tessel::mcp::tools
