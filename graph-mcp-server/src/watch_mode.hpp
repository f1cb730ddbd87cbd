#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tools/state.hpp"
#include "tools/workspace_hooks.hpp"

// Watch mode: the served graph is built from a directory by the embedding program's hooks at start-up and
// rebuilt after its source files change.
namespace tessel::mcp {

// Makes `directory` canonical, hands the state the hooks (none: every build fails with the missing-hooks text)
// and serves the first build. Returns the canonical directory, the server's one source root. Errors:
// "--watch: {directory}: {reason}" for a directory that cannot be made canonical, and "initial workspace graph
// build failed: {cause}".
std::expected<std::filesystem::path, std::string> start_watch_mode(
    const std::filesystem::path& directory, tools::ServedGraphState& state,
    std::shared_ptr<const tools::WorkspaceGraphHooks> hooks);

// The road of both directory modes: makes `directory` canonical, installs the hooks made for that canonical
// root and serves their first build. Errors: "{option}: {directory}: {reason}", "path does not exist or is not a
// directory: {directory}" and "initial workspace graph build failed: {cause}".
std::expected<std::filesystem::path, std::string> start_directory_mode(
    std::string_view option, const std::filesystem::path& directory, tools::ServedGraphState& state,
    const std::function<std::shared_ptr<const tools::WorkspaceGraphHooks>(const std::filesystem::path&)>& hooks_for);

// Why --vault is refused when the embedding program injects its own graph producer.
inline constexpr const char* kVaultProducerConflictText =
    "--vault is not served by this program, which builds code graphs from source trees: serve a markdown vault "
    "with tessel-mcp-server --vault DIR, or a source tree here with --watch DIR.";

}  // namespace tessel::mcp
