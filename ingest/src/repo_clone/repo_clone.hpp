#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "builder/working_tree_build.hpp"
#include "graph/engine/graphs.hpp"

namespace vantrel::ingest::repo_clone {

// What `repo_tree` asks for: the repository "org/repo" on the GitHub host, where to keep the clone (a fresh
// temporary directory, removed afterwards, when none), the branch (the remote's default when none) and the
// access token (GITHUB_TOKEN when none).
struct CloneRequest {
  std::string repo;
  std::optional<std::filesystem::path> clone_to;
  std::optional<std::string> branch;
  std::optional<std::string> token;
};

// Clones the repository shallowly under the base, or checks and refreshes a clone left there by an earlier call,
// then builds the clone with the working-tree build and `options`' flags (its source is ignored).
std::expected<tessel::graph::engine::Graph, std::string> build_repo_tree(const CloneRequest& request,
                                                                         const TreeBuildRequest& options);

// The directory `base`/org/repo holding a fetched, detached checkout of the branch, ready to build. A clone found
// there is reused only when it is a git repository whose origin is the expected remote and that holds no local
// changes; it is never modified or deleted otherwise.
std::expected<std::filesystem::path, std::string> ensure_clone(const std::string& repo,
                                                               const std::filesystem::path& base,
                                                               const std::optional<std::string>& branch,
                                                               const std::optional<std::string>& token, bool verbose);

// The comparable form of a remote address: the usual ways of writing one GitHub repository (https, http, ssh,
// scp-like; with or without ".git", trailing '/' or capitals) become one text; other hosts stay as written, in
// lower case.
std::string canonical_remote(std::string_view address);

}  // namespace vantrel::ingest::repo_clone
