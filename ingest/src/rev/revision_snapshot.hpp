#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "builder/working_tree_build.hpp"
#include "graph/engine/graphs.hpp"

namespace vantrel::ingest::rev {

// Exports `revision` of the repository at `repo_root` into `snapshot_dir` (which exists and is empty) with
// `git archive | tar`, then builds the snapshot's counterpart of `options.source` (the snapshot itself for the
// repository root, the same subdirectory or file inside it otherwise) with the working-tree build and the
// options' flags. The returned graph has no other holder.
std::expected<tessel::graph::engine::Graph, std::string> build_revision_snapshot(
    const std::filesystem::path& repo_root, const std::string& revision, const std::filesystem::path& snapshot_dir,
    const TreeBuildRequest& options);

// Where the source lies inside a snapshot of its repository: both paths are resolved (symbolic links and
// "..") before they are compared, so a link in either does not move a source out of its repository.
std::expected<std::filesystem::path, std::string> snapshot_source(const std::filesystem::path& source,
                                                                  const std::filesystem::path& repo_root,
                                                                  const std::filesystem::path& snapshot_dir);

}  // namespace vantrel::ingest::rev
