#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace vantrel::ingest::rev {

// The names in the order of their first occurrence, each once (byte comparison: no trimming, no case
// folding, no resolution to commits).
std::vector<std::string> dedup_revisions(std::span<const std::string> revisions);

// The root of the git repository that holds `path` (a file's parent directory is asked), as git prints it.
std::expected<std::filesystem::path, std::string> git_toplevel(const std::filesystem::path& path);

// The commit id that `revision` names in the repository at `repo_root` (a tag resolves to its commit). A name
// that starts with '-' is refused before git runs: git would read it as an option.
std::expected<std::string, std::string> resolve_revision(const std::filesystem::path& repo_root,
                                                         const std::string& revision);

// The first 12 characters of a commit id, the way provenance texts show it (all of a shorter one).
std::string short_commit(const std::string& commit);

}  // namespace vantrel::ingest::rev
