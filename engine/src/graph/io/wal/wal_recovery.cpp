/*
 * Prepares a write-ahead log for appending and tells checkpoint-only opens whether the log holds
 * newer commits. wal_open_writer drives the repair: it checks the header, has the frames scanned,
 * saves the bytes past the valid prefix unless they are all zero, cuts the log there, and hands
 * back a second, append-only descriptor. The order is the safety rule: the side file and its
 * directory entry are synced before the log is shortened, so a failed save returns an error with
 * those bytes still in the log. wal_sidecar_read and its guard only read, and they pass scan
 * errors on.
 */
#include "graph/io/wal/wal_recovery.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <vector>

namespace tessel::graph::io::wal {
namespace {

std::string errno_text(int e) { return IoError::from_errno(e).message; }

// Leaves the descriptor's file position alone. A result may be short, and 0 means end of file, so
// callers loop and advance by the returned count.
ssize_t pread_retrying(int fd, std::uint8_t* buf, std::size_t len, std::uint64_t offset) {
  ssize_t got;
  do {
    got = ::pread(fd, buf, len, static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  return got;
}

// Only an interrupted call is repeated; any other failure leaves errno set for the caller to read.
int fsync_retrying(int fd) {
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// True when [start, end) of the file holds a non-zero byte, or could not be read in full.
bool has_non_zero(int fd, std::uint64_t start, std::uint64_t end) {
  std::vector<std::uint8_t> block(kWalReadBlock);
  for (std::uint64_t at = start; at < end;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), end - at));
    const ssize_t got = pread_retrying(fd, block.data(), want, at);
    // A read error or an early end of file counts as non-zero data, so the caller tries to save a
    // tail it could not inspect instead of cutting it as empty.
    if (got <= 0) return true;
    if (std::any_of(block.begin(), block.begin() + got, [](std::uint8_t b) { return b != 0; })) return true;
    at += static_cast<std::uint64_t>(got);
  }
  return false;
}

// Copies [start, start + length) of `from` to `to`; the number of bytes copied.
std::expected<std::uint64_t, std::string> copy_range(int from, int to, std::uint64_t start, std::uint64_t length) {
  std::vector<std::uint8_t> block(kWalReadBlock);
  std::uint64_t copied = 0;
  while (copied < length) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), length - copied));
    const ssize_t got = pread_retrying(from, block.data(), want, start + copied);
    if (got < 0) return std::unexpected(errno_text(errno));
    // The source ended early. The shorter count is returned as a success here, and
    // wal_copy_to_side_file turns it into an error.
    if (got == 0) break;
    if (auto wrote = wal_write_all(to, std::span(block.data(), static_cast<std::size_t>(got))); !wrote)
      return std::unexpected(wrote.error().message);
    copied += static_cast<std::uint64_t>(got);
  }
  return copied;
}

}  // namespace

std::string wal_quarantine_timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char text[32];
  const std::size_t n = std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return std::string(text, n);
}

std::expected<std::filesystem::path, std::string> wal_copy_to_side_file(int log_fd, const std::filesystem::path& log_path,
                                                                       std::string_view tag, std::uint64_t start,
                                                                       std::uint64_t length) {
  const std::string name = log_path.filename().string();
  std::filesystem::path parent = log_path.parent_path();
  if (parent.empty()) parent = ".";
  std::filesystem::path side;
  int fd = -1;
  // For a log named g.wal and tag X the names tried are g.wal.X, g.wal.X-1, g.wal.X-2 and so on.
  // Only EEXIST moves on to the next one; any other error ends the search.
  for (std::uint64_t n = 0;; ++n) {
    side = parent / (name + "." + std::string(tag) + (n == 0 ? "" : "-" + std::to_string(n)));
    do {
      // O_EXCL makes creation fail with EEXIST when the name is taken, even by a dangling symbolic
      // link, so an earlier side file is never overwritten.
      fd = ::open(side.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) break;
    if (errno != EEXIST) return std::unexpected("creating the copy: " + errno_text(errno));
  }
  // Callers build the message, errno text included, before this runs, so the close and unlink here
  // cannot change the errno being reported.
  auto fail = [&](std::string message) -> std::unexpected<std::string> {
    ::close(fd);
    ::unlink(side.c_str());
    return std::unexpected(std::move(message));
  };
  auto copied = copy_range(log_fd, fd, start, length);
  if (!copied) return fail(copied.error());
  if (*copied < length) return fail("copied " + std::to_string(*copied) + " of " + std::to_string(length) + " bytes");
  if (fsync_retrying(fd) != 0) return fail(errno_text(errno));
  // Syncing the file alone does not make its new name durable. The directory is synced too,
  // because the caller may cut the log as soon as this returns.
  if (auto synced = sync_parent_dir(side); !synced) return fail(synced.error().message);
  ::close(fd);
  return side;
}

std::expected<std::optional<SideFile>, std::string> wal_repair_torn_tail(int log_fd, const std::filesystem::path& log_path,
                                                                        const WalScanReport& report,
                                                                        std::string_view timestamp,
                                                                        std::ostream& diagnostics) {
  const std::uint64_t at = report.valid_end, len = report.file_len;
  if (at >= len) return std::nullopt;
  // An all-zero tail yields no side file, yet it is still cut: wal_open_writer truncates to
  // valid_end whether or not something was saved.
  if (!has_non_zero(log_fd, at, len)) return std::nullopt;
  // With valid_end 120 and file_len 150 the tag ends in "-at-120" and the 30 bytes from offset 120
  // are copied.
  const std::string tag = "torn-" + std::string(timestamp) + "-at-" + std::to_string(at);
  auto side = wal_copy_to_side_file(log_fd, log_path, tag, at, len - at);
  if (!side)
    return std::unexpected("WAL '" + log_path.string() + "' ends in " + std::to_string(len - at) +
                           " non-empty byte(s) at offset " + std::to_string(at) +
                           " that are not a complete frame, and they could not be saved (" + side.error() +
                           "); refusing to open rather than drop them. Free space or fix the directory and retry, or "
                           "move the log aside explicitly.");
  diagnostics << "[tessel] WARN the write-ahead log ended in " << (len - at) << " non-empty byte(s) at offset " << at
              << " that are not a complete frame; they were cut off and saved unchanged at '" << side->string()
              << "'. A crash mid-append leaves such a tail, and an unacknowledged commit is not in the served graph.\n";
  return SideFile{*side, at, len - at};
}

std::expected<SideFile, std::string> wal_quarantine_damage(int log_fd, const std::filesystem::path& log_path,
                                                           const WalScanReport& report, std::uint64_t later_frames,
                                                           std::string_view timestamp, std::ostream& diagnostics) {
  const std::uint64_t at = report.valid_end, len = report.file_len;
  // The lengths are unsigned, so a plain subtraction would wrap to a huge count if valid_end were
  // past the file's length.
  const std::uint64_t set_aside = len > at ? len - at : 0;
  // Copies from offset 0, unlike a torn tail, so the side file is a full log with the valid prefix
  // in front of the damage.
  auto side = wal_copy_to_side_file(log_fd, log_path, "quarantine-" + std::string(timestamp), 0, len);
  if (!side)
    return std::unexpected("WAL '" + log_path.string() + "' has damage at byte offset " + std::to_string(at) +
                           " with data after it, and the original could not be quarantined (" + side.error() +
                           "); refusing to open rather than drop it. Free space or fix the directory and retry, or "
                           "move the log aside explicitly.");
  diagnostics << "[tessel] ERROR the write-ahead log held damage at byte offset " << at << " with data after it; "
              << set_aside << " byte(s) (at least " << later_frames
              << " later frame(s)) were set aside, and the log continues from its valid prefix. The original log is "
                 "preserved unchanged at '"
              << side->string() << "'. Commits in the set-aside bytes are not part of the served graph.\n";
  // Offset and length describe the set-aside range of the log. The side file itself starts at log
  // offset 0, so the range sits at the same offset inside it.
  return SideFile{*side, at, set_aside};
}

std::expected<void, IoError> file_truncate_to(int fd, std::uint64_t current_len, std::uint64_t new_len) {
  // This can only shorten a file. An equal or larger length returns success without a sync.
  if (new_len >= current_len) return {};
  // Beyond this bound the cast to off_t below could not hold the value.
  if (new_len > static_cast<std::uint64_t>(INT64_MAX))
    return std::unexpected(IoError{IoErrorKind::InvalidInput, "length does not fit a file offset", nullptr});
  int rc;
  do {
    rc = ::ftruncate(fd, static_cast<off_t>(new_len));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return std::unexpected(IoError::from_errno(errno));
  if (fsync_retrying(fd) != 0) return std::unexpected(IoError::from_errno(errno));
  return {};
}

std::expected<void, IoError> sync_path(const std::filesystem::path& path) {
  // A bare file name has an empty parent path, which reaches this point through sync_parent_dir
  // and stands for the current directory.
  const std::filesystem::path target = path.empty() ? std::filesystem::path(".") : path;
  int fd;
  do {
    // Read-only access is enough for fsync and is the only mode in which a directory can be
    // opened. O_NONBLOCK keeps the open from waiting on a named pipe.
    fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(IoError::from_errno(errno));
  const int rc = fsync_retrying(fd);
  // Saved before close, which may overwrite errno. The value has meaning only when rc is non-zero.
  const int e = errno;
  ::close(fd);
  if (rc != 0 && e != EINVAL && e != ENOTSUP && e != EOPNOTSUPP) return std::unexpected(IoError::from_errno(e));
  return {};
}

std::expected<void, IoError> sync_parent_dir(const std::filesystem::path& path) {
  if (!path.has_relative_path()) return {};  // the root, or nothing: no parent to sync
  return sync_path(path.parent_path());
}

std::expected<std::optional<std::filesystem::path>, std::string> wal_sidecar_read(const std::filesystem::path& graph_file,
                                                                                 std::uint64_t checkpoint_lsn,
                                                                                 std::ostream& diagnostics) {
  const std::filesystem::path sidecar = wal_sidecar_path(graph_file);
  auto summary = wal_read_file(sidecar, diagnostics);
  if (!summary) return std::unexpected(summary.error());
  // An LSN equal to the checkpoint's is already contained in it: with checkpoint 40, a highest LSN
  // of 40 gives none and 41 gives the path. The frame count is tested first, so max_lsn is not
  // consulted for a log without intact frames.
  if (summary->intact_frames > 0 && summary->max_lsn > checkpoint_lsn) return sidecar;
  return std::nullopt;
}

std::expected<void, std::string> wal_unreplayed_commits_guard(const std::filesystem::path& graph_file,
                                                              std::uint64_t checkpoint_lsn, std::ostream& diagnostics) {
  auto held = wal_sidecar_read(graph_file, checkpoint_lsn, diagnostics);
  // A log that cannot be read blocks the open as well, since it might hold newer commits. Only a
  // successful read that found none lets the open go on.
  if (!held) return std::unexpected(held.error());
  if (!*held) return {};
  return std::unexpected(
      "the write-ahead log at '" + (*held)->string() +
      "' holds commits this checkpoint does not contain, and this open attaches no log \u2014 it would neither replay "
      "them nor keep them, and the first save over this path would strand them in front of a newer checkpoint for a "
      "later durable open to replay back over it. Open the graph through a durable entry point (a durable graph "
      "handle, or a Session, at level 'full' or 'normal') to replay them first, or move the sidecar aside first to "
      "deliberately discard those commits.");
}

std::expected<WalWriterState, std::string> wal_open_writer(const std::filesystem::path& path, std::string_view timestamp,
                                                           std::ostream& diagnostics) {
  int fd;
  do {
    // O_NONBLOCK lets a special file at this path reach the regular-file check below instead of
    // blocking the open.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(errno_text(errno));
  // Closes the repair descriptor on every return, the successful one included. The writer receives
  // append_fd, a separate descriptor, so this one must not be stored in the returned state.
  struct Closer {
    int& fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(errno_text(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("not a regular file"));
  const std::uint64_t len = static_cast<std::uint64_t>(st.st_size);
  const std::uint8_t header[kWalHeaderLen] = {'T', 'W', 'A', 'L', kWalVersion};
  // Empties the file, so any content worth keeping must have been saved beforehand. ftruncate does
  // not move the file position, hence the seek to 0 before the header is written.
  auto write_fresh_header = [&]() -> std::expected<void, std::string> {
    int rc;
    do {
      rc = ::ftruncate(fd, 0);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0 || ::lseek(fd, 0, SEEK_SET) < 0) return std::unexpected(errno_text(errno));
    if (auto wrote = wal_write_all(fd, header); !wrote) return std::unexpected(wrote.error().message);
    if (fsync_retrying(fd) != 0) return std::unexpected(errno_text(errno));
    return {};
  };
  // Holds for both paths that write a fresh header; a log with a usable header replaces it with
  // the scan's valid_end.
  std::uint64_t end = kWalHeaderLen;
  std::uint8_t version = kWalVersion;
  if (len == 0) {
    if (auto fresh = write_fresh_header(); !fresh) return std::unexpected(fresh.error());
    // The open above may have just created the file, so its directory entry has to be made durable
    // as well.
    if (auto synced = sync_parent_dir(path); !synced) return std::unexpected(synced.error().message);
  } else {
    std::uint8_t head[kWalHeaderLen] = {};
    const std::size_t head_len = static_cast<std::size_t>(std::min<std::uint64_t>(len, kWalHeaderLen));
    for (std::size_t got = 0; got < head_len;) {
      const ssize_t n = pread_retrying(fd, head + got, head_len - got, got);
      if (n < 0) return std::unexpected(errno_text(errno));
      // The file became shorter after fstat measured it.
      if (n == 0) return std::unexpected(std::string("failed to fill whole buffer"));
      got += static_cast<std::size_t>(n);
    }
    const bool magic_ok = head_len >= 4 && std::equal(head, head + 4, kWalMagic);
    // A three-byte file "TWA" is the start of a header and is rewritten at once, while "abc" is
    // saved first. A file of exactly header length with a wrong magic is handled the same way; a
    // longer one is refused in the next branch.
    if (len < kWalHeaderLen || (len == kWalHeaderLen && !magic_ok)) {
      // A header cut short: zeros or the start of a header carry nothing; anything else is saved first.
      const bool all_zero = std::all_of(head, head + head_len, [](std::uint8_t b) { return b == 0; });
      const bool header_prefix = std::equal(head, head + head_len, header);
      if (!all_zero && !header_prefix) {
        // A report with valid_end 0 makes the whole file count as the tail, so the helper copies
        // all of it under a tag ending in "-at-0".
        WalScanReport whole;
        whole.valid_end = 0;
        whole.file_len = len;
        if (auto saved = wal_repair_torn_tail(fd, path, whole, timestamp, diagnostics); !saved)
          return std::unexpected(saved.error());
      }
      if (auto fresh = write_fresh_header(); !fresh) return std::unexpected(fresh.error());
    } else if (!magic_ok) {
      return std::unexpected(path.string() +
                             " is not a tessel WAL file (bad magic) and is not empty; refusing to overwrite it. Move "
                             "the file aside if it is stale.");
    } else {
      version = head[4];
      // Checked before the scan and before any write, so a log with a refused version is left
      // untouched.
      if (auto refused = wal_version_error(version)) return std::unexpected(refused->message);
      if (::lseek(fd, 0, SEEK_SET) < 0) return std::unexpected(errno_text(errno));
      WalFileReader reader(fd);
      auto report = wal_read_frames(reader, len);
      if (!report) return std::unexpected(report.error().message);
      // Intact-looking data after the damage calls for a copy of the whole log; otherwise only the
      // tail is saved. Either failure returns before the cut below.
      if (report->data_after) {
        if (auto kept = wal_quarantine_damage(fd, path, *report, report->later_frames, timestamp, diagnostics); !kept)
          return std::unexpected(kept.error());
      } else if (auto saved = wal_repair_torn_tail(fd, path, *report, timestamp, diagnostics); !saved) {
        return std::unexpected(saved.error());
      }
      // Must stay after the saves above, because from here on the side file is the only place
      // holding the removed bytes.
      if (auto cut = file_truncate_to(fd, len, report->valid_end); !cut) return std::unexpected(cut.error().message);
      end = report->valid_end;
      // The version byte at offset 4 is overwritten in place and synced before the append
      // descriptor is opened, so no frame is appended under the older version.
      if (version != kWalVersion) {
        const std::uint8_t current = kWalVersion;
        if (::pwrite(fd, &current, 1, 4) != 1) return std::unexpected(errno_text(errno));
        if (::fdatasync(fd) != 0) return std::unexpected(errno_text(errno));
      }
    }
  }
  // The file repaired above must be the one appended to: another process may have replaced the path.
  int append_fd;
  do {
    // Without O_CREAT a path removed in the meantime is an error and not a new, headerless file.
    // O_APPEND puts each write at the end of the file, which the repair has just set.
    append_fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  } while (append_fd < 0 && errno == EINTR);
  if (append_fd < 0) return std::unexpected(errno_text(errno));
  struct stat appended {};
  // Device and inode together identify a file. The first descriptor is still open here, so its
  // inode number cannot have been reused by a replacement.
  if (::fstat(append_fd, &appended) != 0 || appended.st_dev != st.st_dev || appended.st_ino != st.st_ino) {
    ::close(append_fd);
    return std::unexpected(std::string("WAL identity changed before append open; refusing to append"));
  }
  return WalWriterState{path, append_fd, end, 0};
}

}  // namespace tessel::graph::io::wal
