#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli_error.hpp"

namespace vantrel::cli::freshness {

// A file whose bytes make up the source state: its path below the root and its full path.
struct TrackedFile {
  std::filesystem::path relative;
  std::filesystem::path full;
};

// A directory below the walk's root that could not be listed, or not to its end, or a tracked file that could
// not be read, and why: what it holds is not in the source state, so a state taken with one is not proof that
// the graph matches its source.
struct UnreadPath {
  std::filesystem::path path;
  std::error_code error;
  bool directory = true;
};

// The most unread paths a message names one by one; the rest are counted.
inline constexpr std::size_t kNamedUnreadPaths = 10;

// Why a check cannot vouch for a source state taken with unread paths (given in path order, at least one):
// "could not read source directory {path}" or "could not read source file {path}" with its cause, for each
// named one.
CliError unread_paths_error(const std::vector<UnreadPath>& unread);

// The warning lines a build writes for the paths it could not read, each ending in a line break; empty when
// there are none.
std::string unread_paths_warning(const std::vector<UnreadPath>& unread);

// Puts unread paths in path order, so that what names them does not depend on the listing or hashing threads.
void sort_unread_paths(std::vector<UnreadPath>& unread);

// How far one freshness check may go. `status` and the build check without bounds; the check a query makes
// before it runs is bounded, since the source a sidecar records may be any tree: past a bound the check stops
// and fails with the text the caller gave for that bound.
struct CheckBounds {
  using Clock = std::chrono::steady_clock;
  std::optional<std::uint64_t> max_entries;  // directory entries the source walk may visit
  std::string entries_text;
  std::optional<Clock::time_point> deadline;  // checked between entries and between blocks of a file
  std::string deadline_text;
  std::function<Clock::time_point()> now = Clock::now;  // called from the listing and hashing threads too
};

// Whether a file name is one of the manifests the build reads, without regard to ASCII case.
bool is_manifest_name(std::string_view name);

// Whether a regular file's name makes it part of the source state: a manifest name, a source extension or a
// documentation extension, all without regard to ASCII case.
bool is_tracked_file_name(std::string_view name);

// Appends the tracked files below `directory` (pruned directories, links, pipes, sockets and devices left out),
// in no particular order: the directories are listed on up to eight threads. Fails only when `directory`
// itself cannot be listed or a bound stops the listing; below it an entry that cannot be listed or examined is
// left out, as the build's source walk leaves it out, and each directory that could not be listed whole goes to
// `unread` (given), in no particular order. The entries counted against `bounds.max_entries` are
// those the source walk meets: `directory` itself and every entry below it but the pruned directories and
// what they hold. A fault inside a listing thread is raised again on the calling thread.
std::expected<void, CliError> collect_source_files(const std::filesystem::path& root,
                                                   const std::filesystem::path& directory,
                                                   std::vector<TrackedFile>& files, const CheckBounds& bounds = {},
                                                   std::vector<UnreadPath>* unread = nullptr);

// The order of the source state: relative paths compared component by component, as std::filesystem::path
// compares them (`a/b` before `a.b`). Paths the listing gives (relative, without "." or ".." components,
// repeated or trailing separators) compare so as their bytes compare with the separator below every other
// byte, which is how this compares them, without splitting them into components.
bool tracked_path_less(const std::filesystem::path& a, const std::filesystem::path& b) noexcept;

}  // namespace vantrel::cli::freshness
