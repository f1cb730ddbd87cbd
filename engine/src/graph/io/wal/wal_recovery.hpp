#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "graph/io/wal/wal_file.hpp"

namespace tessel::graph::io::wal {

// Bytes of a log set aside in a side file beside it before the log was cut.
struct SideFile {
  std::filesystem::path path;
  std::uint64_t offset = 0;  // where the set-aside bytes began in the log
  std::uint64_t length = 0;
};

// The current UTC time as "%Y%m%dT%H%M%SZ", the stamp in side-file names.
std::string wal_quarantine_timestamp();

// Copies [start, start + length) of the open log into a new file beside it named
// "<log name>.<tag>" or "<log name>.<tag>-<n>" (the first that does not exist), created exclusively and never
// through a link, synced with its directory. A failed copy leaves no file. Errors are display texts.
std::expected<std::filesystem::path, std::string> wal_copy_to_side_file(int log_fd, const std::filesystem::path& log_path,
                                                                       std::string_view tag, std::uint64_t start,
                                                                       std::uint64_t length);

// Saves a torn or zero tail [valid_end, file_len) before the caller cuts it: nothing when it is empty or all
// zero, else a "torn-<timestamp>-at-<offset>" side file and a WARN line on `diagnostics`. The log is not
// shortened here.
std::expected<std::optional<SideFile>, std::string> wal_repair_torn_tail(int log_fd, const std::filesystem::path& log_path,
                                                                        const WalScanReport& report,
                                                                        std::string_view timestamp,
                                                                        std::ostream& diagnostics);

// Copies the whole log, as it is, to a "quarantine-<timestamp>" side file when damage has data after it, and
// reports the set-aside range [valid_end, file_len) with an ERROR line on `diagnostics`. The log is not
// shortened here.
std::expected<SideFile, std::string> wal_quarantine_damage(int log_fd, const std::filesystem::path& log_path,
                                                           const WalScanReport& report, std::uint64_t later_frames,
                                                           std::string_view timestamp, std::ostream& diagnostics);

// The writer's open of the log at `path`: creates a fresh log, or repairs an existing one before anything is
// appended (a torn or zero tail saved aside and cut, damage with data after it quarantined and cut, an older
// version byte raised to the current one) and reopens it for appending, refusing when the file was replaced
// meanwhile. The state owns the append descriptor. Refusals leave the log as it was.
std::expected<WalWriterState, std::string> wal_open_writer(const std::filesystem::path& path, std::string_view timestamp,
                                                           std::ostream& diagnostics);

// Truncates to `new_len` and syncs when that is shorter than `current_len`; otherwise does nothing.
std::expected<void, IoError> file_truncate_to(int fd, std::uint64_t current_len, std::uint64_t new_len);

// Flushes a file or directory to stable storage ("" means "."); file systems that cannot sync a
// directory (invalid input, unsupported) count as success.
std::expected<void, IoError> sync_path(const std::filesystem::path& path);
std::expected<void, IoError> sync_parent_dir(const std::filesystem::path& path);

// The graph file's log when it holds commits newer than `checkpoint_lsn` (at least one intact frame whose
// LSN is above it), else none. Errors are wal_read_file's, unchanged.
std::expected<std::optional<std::filesystem::path>, std::string> wal_sidecar_read(const std::filesystem::path& graph_file,
                                                                                 std::uint64_t checkpoint_lsn,
                                                                                 std::ostream& diagnostics);

// Refuses to open a graph file read from its checkpoint alone while its log holds commits beyond it.
std::expected<void, std::string> wal_unreplayed_commits_guard(const std::filesystem::path& graph_file,
                                                              std::uint64_t checkpoint_lsn, std::ostream& diagnostics);

}  // namespace tessel::graph::io::wal
