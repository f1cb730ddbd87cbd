#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "server/watch/file_watcher.hpp"
#include "tools/state.hpp"

// Keeps a built graph in step with its sources: a watcher on the build root reports changed files, and the
// relevant ones are queued in the served state, whose next tool call rebuilds.
namespace tessel::mcp::tools {

// Watches `root` (none: no watcher, not an error). The root is made canonical first; failure reads "failed to
// canonicalize watch root {root}: {reason}", a watcher that cannot start "failed to start file watcher: ...".
std::expected<std::unique_ptr<ferrule::watch::FileWatcher>, std::string> start_source_watch(
    const std::optional<std::filesystem::path>& root, std::shared_ptr<ServedGraphState> state);

}  // namespace tessel::mcp::tools
