#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli_error.hpp"
#include "freshness/fnv1a.hpp"

namespace vantrel::cli::freshness {

// A file whose bytes make up the source state: its path below the root and its full path.
struct TrackedFile {
  std::filesystem::path relative;
  std::filesystem::path full;
};

// Whether a regular file's name makes it part of the source state: a manifest name, a source extension or a
// documentation extension, all without regard to ASCII case.
bool is_tracked_file_name(std::string_view name);

// Appends the tracked files below `directory` (pruned directories, links, pipes, sockets and devices left out).
// Fails only when `directory` itself cannot be listed; below it an entry that cannot be listed or examined is
// left out, as the build's source walk leaves it out.
std::expected<void, CliError> collect_source_files(const std::filesystem::path& root,
                                                   const std::filesystem::path& directory,
                                                   std::vector<TrackedFile>& files);

// Hashes every tracked file below `root` on up to eight threads and folds the per-file values into `state` in
// path order, so the result depends neither on the thread count nor on the listing order. A file that cannot be
// opened or read is left out, as the build leaves it out of the graph. On error `state` is left as it was; a
// fault inside a hashing thread is raised again on the calling thread.
std::expected<void, CliError> fingerprint_files_parallel(const std::filesystem::path& root, Fnv1a64& state);

// The fingerprint of a source: its path text, then the resolved commit of every revision (revision mode) or
// the tracked files of its working tree.
std::expected<std::string, CliError> source_fingerprint(const std::string& source,
                                                        const std::optional<std::string>& repo_root,
                                                        std::span<const std::string> revisions);

struct ArtifactFingerprint {
  std::uint64_t bytes = 0;
  std::string fingerprint;
};

// The size and the fingerprint of a file's bytes.
std::expected<ArtifactFingerprint, CliError> artifact_fingerprint(const std::filesystem::path& path);

// Whether the timing lines are asked for (the variable's presence, whatever its value).
bool timing_lines_enabled();

}  // namespace vantrel::cli::freshness
