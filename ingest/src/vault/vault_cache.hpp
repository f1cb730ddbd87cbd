#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "graph/engine/graphs.hpp"
#include "vault/vault_build.hpp"
#include "vault/vault_config.hpp"
#include "vault/vault_embeddings.hpp"

// The vault graph cached in one saved-graph file (by default `.tessel/graph.tsl`): served as it is while it
// was built from this directory, by this build version, under the same dialect and options, from the same
// files; built again and rewritten otherwise.
namespace tessel::graph::dir_graph {
class DirGraph;
}

namespace vantrel::ingest::vault {

struct VaultOpen {
  tessel::graph::engine::Graph graph;
  // The build's report; none when the cached graph was served unchanged.
  std::optional<VaultBuildReport> report;
  CarriedEmbeddings carried;  // what a rebuild took over from the graph before it
  // One outcome per embed target computed with an embedder; empty when none was given or nothing was built.
  std::vector<EmbedTargetOutcome> embedded;
  // The warnings of the build that made the cached graph, when that graph was served unchanged.
  std::vector<std::string> cached_warnings;
};

// Opens the vault's graph through its cache (`cache_path` none: always built, nothing written). A requested
// dialect must match the cached one; with none the cached dialect stands, and a fresh build uses okf. The build
// options are those `open` gives for that dialect; a cache stamped with other options is built again. Only the
// configuration, the walk and the build can fail the open; a cache that cannot be read or rewritten means a
// build, and a warning of its report. A build computes the declared embed targets with `embedder` (none: a
// warning says no vectors were computed); a cached graph served unchanged runs none.
std::expected<VaultOpen, std::string> open_or_build_vault_graph(const std::filesystem::path& root,
                                                                std::optional<VaultDialect> requested,
                                                                const std::optional<std::filesystem::path>& cache_path,
                                                                unsigned threads, const VaultOpenOptions& open = {},
                                                                tessel::graph::embeddings::TextEmbedder* embedder = nullptr);

// Builds the vault from its notes under `dialect`, with the options `open` gives for it, and rewrites the cache
// at `cache_path` (none: nothing is written); a cache that cannot be written is a warning of the build's
// report. With a `previous` graph of the same vault, the embeddings of every node built again under its type
// and id are carried into the new graph; then the declared embed targets are computed with `embedder`, which
// embeds only the texts whose vectors were not carried unchanged, and the graph is saved.
std::expected<VaultOpen, std::string> rebuild_vault_graph(const std::filesystem::path& root, VaultDialect dialect,
                                                          const std::optional<std::filesystem::path>& cache_path,
                                                          unsigned threads,
                                                          const tessel::graph::dir_graph::DirGraph* previous = nullptr,
                                                          const VaultOpenOptions& open = {},
                                                          tessel::graph::embeddings::TextEmbedder* embedder = nullptr);

// The dialect a vault graph was built under, read from its stamp; none for a graph that names no known one.
std::optional<VaultDialect> vault_graph_dialect(const tessel::graph::engine::Graph& graph);

// Writes the graph to the cache path under its writer lock; the warning text when it was not written.
std::optional<std::string> save_vault_graph_cache(tessel::graph::engine::Graph& graph,
                                                  const std::filesystem::path& cache_path);

}  // namespace vantrel::ingest::vault
