#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "error/io_error.hpp"

namespace tessel::graph::io::wal {

using error::IoError;
using error::IoErrorKind;

inline constexpr char kWalMagic[4] = {'T', 'W', 'A', 'L'};
inline constexpr std::uint8_t kWalVersion = 12;
inline constexpr std::uint8_t kWalOldestVersion = 2;
inline constexpr std::uint64_t kWalHeaderLen = 5;
inline constexpr std::uint64_t kWalFrameHeaderLen = 8;
inline constexpr std::size_t kWalReadBlock = 8192;

// The log beside a graph file: its path with "-wal" appended to the last component.
std::filesystem::path wal_sidecar_path(const std::filesystem::path& graph_file);

// None for the versions this build reads, else the invalid-data refusal naming the version.
std::optional<IoError> wal_version_error(std::uint8_t version);

// Sequential reads of an open log through an 8 KiB buffer; reads interrupted by a signal are retried.
// The reader does not own the descriptor.
class WalFileReader {
 public:
  explicit WalFileReader(int fd) : fd_(fd), buffer_(kWalReadBlock) {}
  // Up to `out.size()` bytes; 0 only at the end of the file.
  std::expected<std::size_t, IoError> read(std::span<std::uint8_t> out);

 private:
  int fd_;
  std::vector<std::uint8_t> buffer_;
  std::size_t pos_ = 0, len_ = 0;
};

// Passes reads through and remembers whether any byte it delivered was non-zero.
struct NonZeroTracker {
  WalFileReader& reader;
  bool saw_non_zero = false;
};

// Fills `out` completely; the end of the file first is the end-of-input error "failed to fill whole buffer".
std::expected<void, IoError> wal_read_exact(NonZeroTracker& tracker, std::span<std::uint8_t> out);

enum class WalStop { CleanEnd, TornTail, ZeroLengthFrame, CorruptFrame };

struct WalScanReport {
  WalStop stop = WalStop::CleanEnd;
  bool data_after = false;        // non-zero bytes follow the damage (never for CleanEnd or TornTail)
  std::uint64_t later_frames = 0;  // CorruptFrame: consecutive intact frames right after the damaged one
  std::uint64_t file_len = 0;
  std::uint64_t valid_end = 0;  // end of the intact prefix: the stopping frame's start, or file_len
  std::uint8_t version = 0;
  std::uint64_t intact_frames = 0;  // frames before valid_end
  std::uint64_t max_lsn = 0;        // largest LSN among them, 0 when there is none
  std::optional<std::string> notice;  // the recovery notice, for every stop but CleanEnd
};

struct WalFileSummary {
  std::uint64_t intact_frames = 0;
  std::uint64_t max_lsn = 0;
};

// Reads the header and every frame of a log whose reader is at offset 0; `file_len` is the log's current
// length. Damage in the frames is reported, not failed: only read errors other than the end of the file,
// a bad magic and a refused version fail. Prints nothing.
std::expected<WalScanReport, IoError> wal_read_frames(WalFileReader& reader, std::uint64_t file_len);

// Opens a log read-only and summarises its intact prefix; a missing file is an empty log. The recovery
// notice of a log that does not end cleanly goes to `diagnostics`, followed by a line feed. Failures are
// "failed to read the write-ahead log at '<path>': <reason>".
std::expected<WalFileSummary, std::string> wal_read_file(const std::filesystem::path& path, std::ostream& diagnostics);

// An attached log: where it lives, the open file, where the next frame goes and how often it was reset.
struct WalWriterState {
  std::filesystem::path path;
  int fd = -1;
  std::uint64_t end_offset = 0;
  std::uint64_t reset_count = 0;
};

// Cuts the log at the writer's path back to a bare header of the current version and syncs it; the path
// must exist (it is not created) and is never followed through a symbolic link.
std::expected<void, IoError> wal_reset_to_header(WalWriterState& writer);

// Writes all of `bytes` at the descriptor's position, retrying interrupted calls; a write that writes
// nothing is the error "failed to write whole buffer".
std::expected<void, IoError> wal_write_all(int fd, std::span<const std::uint8_t> bytes);

}  // namespace tessel::graph::io::wal
