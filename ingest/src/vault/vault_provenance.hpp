#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "vault/bundle_walk.hpp"
#include "vault/vault_config.hpp"

// What a vault graph records of how it was built, so that a later open can tell whether its cached copy still
// stands for the vault: the root, the dialect, the build options, the build version and a fingerprint of the
// files it was built from.
namespace vantrel::ingest::vault {

// FNV-1a 64 over (path, size, modification second) of every note, set-aside file and attachment the walk
// listed, in its order; under the obsidian dialect also over the files of `.tessel` other than the cache's own.
std::uint64_t vault_fingerprint(const std::filesystem::path& root, const BundleWalk& walk, VaultDialect dialect);

// Whether a path relative to the vault root names one of the graph cache's own files directly inside
// `.tessel`: the saved graph, its lock and owner record, its temporary saves, or the export manifest.
bool is_vault_cache_artifact(const std::filesystem::path& relative);

// "require_frontmatter=..;respect_skip=..;with_body=..;skip_dirs=a,b" with the skip list sorted.
std::string vault_source_options(const VaultConfig& config);

// Writes the five provenance fields of a vault build.
void stamp_vault_provenance(tessel::graph::dir_graph::DirGraph& graph, const std::filesystem::path& root,
                            const BundleWalk& walk, const VaultConfig& config);

}  // namespace vantrel::ingest::vault
