#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "graph/storage/mapped/io_error.hpp"

// The names inside a disk graph's root directory. A save writes a complete graph directory, a generation,
// under "generations" and then moves the small pointer file "CURRENT" over to it; readers follow the pointer.
// A root without "CURRENT" is the flat layout: the root itself is the graph directory.
namespace tessel::graph::storage::disk {

using mapped::IoError;
using mapped::IoErrorKind;

inline constexpr std::string_view kCurrentFileName = "CURRENT";
inline constexpr std::string_view kGenerationsDirName = "generations";
inline constexpr std::string_view kGenerationPrefix = "gen_";
inline constexpr std::string_view kStagePrefix = ".stage-";
inline constexpr std::string_view kWriterLockFileName = ".tessel.lock";
inline constexpr std::string_view kCompletionFileName = "metadata.json";
inline constexpr std::string_view kDiskMetaFileName = "disk_graph_meta.json";
// "CURRENT" holds a 24-byte name and a line feed; anything longer than this is refused unread.
inline constexpr std::uint64_t kCurrentPointerLimit = 4096;

// The live generation of a root directory.
struct CurrentGeneration {
  std::optional<std::uint64_t> number;  // absent in the flat layout
  std::filesystem::path root;
  std::filesystem::path directory;  // root/generations/<name>, or the root itself in the flat layout
};

// "gen_" and the number in exactly 20 zero-padded digits.
std::string generation_name(std::uint64_t number);

// The number of a generation name; the texts name "CURRENT" because that is where a bad name is met first.
std::expected<std::uint64_t, IoError> parse_generation_name(std::string_view name);

// Resolves the live generation. A "CURRENT" that cannot be examined means the flat layout; one that is
// malformed, or that names a generation without its "metadata.json", is refused.
std::expected<CurrentGeneration, IoError> read_current_generation(const std::filesystem::path& root);

// The nearest of `path` and its ancestors whose name is a generation name inside a directory named exactly
// "generations".
std::optional<std::filesystem::path> generation_ancestor(const std::filesystem::path& path);
std::optional<std::uint64_t> generation_number_of(const std::filesystem::path& path);

// What a graph path looked like on disk, compared for equality to notice a save by another process: every
// publish renames a new "CURRENT" into place, so its inode changes with each generation.
struct StampMissing {
  bool operator==(const StampMissing&) const = default;
};
struct StampFile {
  std::uint64_t size = 0, device = 0, inode = 0;
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
  bool operator==(const StampFile&) const = default;
};
struct StampDirectoryWithCurrent {
  std::string bytes;
  std::uint64_t size = 0, device = 0, inode = 0;
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
  bool operator==(const StampDirectoryWithCurrent&) const = default;
};
struct StampDirectoryWithoutCurrent {
  std::uint64_t device = 0, inode = 0;
  bool operator==(const StampDirectoryWithoutCurrent&) const = default;
};
using GraphPathStamp = std::variant<StampMissing, StampFile, StampDirectoryWithCurrent, StampDirectoryWithoutCurrent>;

std::expected<GraphPathStamp, IoError> disk_graph_read_current(const std::filesystem::path& path);

// Flushes a file or directory to stable storage (opened read-only; fsync retried when interrupted).
std::expected<void, IoError> fsync_path(const std::filesystem::path& path);
// Deletes a file; a missing one is success, a directory or any other failure is an error.
std::expected<void, IoError> remove_file_if_exists(const std::filesystem::path& path);

// Reads a whole file of at most `limit` bytes (following links); a longer one is refused with `too_long`.
std::expected<std::string, IoError> read_bounded_file(const std::filesystem::path& path, std::uint64_t limit,
                                                      std::string_view too_long);
// The same from a descriptor the caller opened (and still owns), for readers that open with checks of their own.
std::expected<std::string, IoError> read_bounded_descriptor(int fd, std::uint64_t limit, std::string_view too_long);

}  // namespace tessel::graph::storage::disk
