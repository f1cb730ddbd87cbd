#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace ferrule::workspace {

// The git steps of a workspace's source preparation and revision resolution. Every revision reaches git after
// `--end-of-options`, so a revision named like an option is read as a revision; every step reports a git that
// exits unsuccessfully with git's own message instead of going on from a state it did not reach.

// The commit a revision names in `dir`.
std::expected<std::string, std::string> git_rev_parse(const std::string& dir, const std::string& rev);

// Whether the revision names a commit in `dir`: nothing, or "revision '{rev}' does not exist in '{dir}'".
std::expected<void, std::string> verify_commit(const std::string& dir, const std::string& rev);

// The tags of `dir`, newest version first (git's version order), trimmed, empty lines dropped.
std::expected<std::vector<std::string>, std::string> list_version_tags(const std::string& dir);

struct PreparedClone {
  std::string status;  // "cloned", "updated" or "current"
  std::string head;    // the commit of HEAD after the step
};

// A partial clone (trees fetched on demand, every tag) of `url` into `clone_dir`, whose parent directories are
// made first.
std::expected<PreparedClone, std::string> clone_repository(const std::string& url, const std::string& clone_dir);

// The clone brought to what its origin holds: fetched with its tags, and reset to the fetched head when that
// moved. A fetch or reset that fails is the error.
std::expected<PreparedClone, std::string> update_clone(const std::string& clone_dir);

}  // namespace ferrule::workspace
