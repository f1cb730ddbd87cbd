#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graph/engine/embedder.hpp"
#include "tools/state.hpp"
#include "tools/vault_rebuild.hpp"
#include "tools/workspace_hooks.hpp"
#include "vault/vault_cache.hpp"
#include "vault/vault_config.hpp"

// Vault mode: the served graph is built from a directory of markdown notes by this server's own vault
// producer at start-up, and built again from the notes at the next tool call after a note changes.
namespace tessel::mcp {

// Whether a changed path counts as a change of the vault under `root`: paths outside the root and paths with a
// hidden component do not, except inside `.tessel`, where everything but the build's own cache files counts.
bool vault_change_filter(const std::filesystem::path& root, const std::filesystem::path& changed);

// The producer's hooks: the first call opens the vault through its cache at `cache_path` (none: no cache), every
// later one builds the whole vault under the dialect of the graph first served and rewrites the cache; both
// build with the options `open` gives, and compute the embed targets the vault declares with the embedder
// `embedder` holds (none, or an empty holder: no vectors, and a warning). Each leaves its build report in
// `reports` (none when the cached graph was served).
std::shared_ptr<const tools::WorkspaceGraphHooks> vault_graph_hooks(
    std::shared_ptr<tools::VaultReportSlot> reports, std::optional<std::filesystem::path> cache_path,
    vantrel::ingest::vault::VaultOpenOptions open = {},
    std::shared_ptr<graph::engine::EmbedderHolder> embedder = nullptr);

// The events of a rebuild's embed targets: one per target computed, or one warning that no embedder is bound.
void log_vault_embed_targets(const vantrel::ingest::vault::VaultBuildReport& report,
                             const std::vector<vantrel::ingest::vault::EmbedTargetOutcome>& outcomes,
                             bool embedder_bound);

// Makes `directory` canonical, installs the vault producer and serves its first graph, cached at
// `<directory>/.tessel/graph.tsl` unless `cache_setting` is "none" or another path. Returns the canonical
// directory. Errors: "--vault: {directory}: {reason}" and "initial workspace graph build failed: {cause}".
std::expected<std::filesystem::path, std::string> start_vault_mode(const std::filesystem::path& directory,
                                                                   const std::optional<std::string>& cache_setting,
                                                                   tools::ServedGraphState& state,
                                                                   std::shared_ptr<tools::VaultReportSlot> reports);

}  // namespace tessel::mcp
