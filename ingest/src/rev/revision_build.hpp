#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "builder/working_tree_build.hpp"
#include "graph/engine/graphs.hpp"

namespace vantrel::ingest::rev {

// The code graph of `options.source` as committed at `revision`: the revision is exported into a private
// temporary snapshot, built like a working tree, and the graph's default instructions say which revision and
// commit it shows. Without `repo_root` the repository is the one that holds the source; a given root is used
// exactly as passed. The snapshot is gone when the call returns, whatever the outcome.
std::expected<tessel::graph::engine::Graph, std::string> build_code_tree_rev(
    const std::string& revision, const std::optional<std::filesystem::path>& repo_root,
    const TreeBuildRequest& options);

// One graph across `revisions` (oldest first; repeated names count once): each revision is built as
// `build_code_tree_rev` builds it and folded into the first one's graph, the newest revision's properties
// winning; every node then carries `revs` and `rev_fp`, every edge `revs`, and the default instructions say
// how to scope queries to one revision.
std::expected<tessel::graph::engine::Graph, std::string> build_code_tree_revs(
    std::span<const std::string> revisions, const std::optional<std::filesystem::path>& repo_root,
    const TreeBuildRequest& options);

}  // namespace vantrel::ingest::rev
