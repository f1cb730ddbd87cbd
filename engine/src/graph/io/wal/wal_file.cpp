/*
 * Scans a write-ahead log to find how much of it is intact, and holds the low-level writes that
 * reset one to a bare header. Bytes flow from the descriptor through the buffered reader and the
 * non-zero tracker into the frame parser, which classifies one frame at a time until one is not
 * intact. The reader only moves forward, so the offsets kept here are bookkeeping that must
 * advance in step with the bytes consumed. After damage the same reader carries on through the
 * remaining bytes, to tell a torn end from damage with data behind it.
 */
#include "graph/io/wal/wal_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "codec/crc32.hpp"
#include "graph/io/wal/wal_record.hpp"

namespace tessel::graph::io::wal {
namespace {

IoError end_of_input() { return IoError{IoErrorKind::UnexpectedEof, "failed to fill whole buffer", nullptr}; }
IoError invalid_data(std::string message) { return IoError{IoErrorKind::InvalidData, std::move(message), nullptr}; }

// Lowest byte first, so 0x10 0x01 0x00 0x00 gives 272. Each byte is widened to 32 unsigned bits
// before shifting, because b[3] << 24 as a plain int could run into the sign bit.
std::uint32_t le32(const std::array<std::uint8_t, 4>& b) {
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

// Closes a descriptor this file opened when the scope ends.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// Intact alone lets a scan go on to the next frame; every other kind ends it.
enum class FrameKind { Intact, End, Torn, Zero, Corrupt };

// The fields are filled as far as reading got: `length` and `checksum` hold what the header said
// for Zero and Corrupt, while `lsn` is set for Intact alone.
struct Frame {
  FrameKind kind = FrameKind::End;
  std::uint64_t length = 0;
  std::uint32_t checksum = 0;
  std::uint64_t lsn = 0;
};

// Reads one frame starting at `offset`. Only read errors other than the end of the file fail.
std::expected<Frame, IoError> read_frame(NonZeroTracker& tracker, std::uint64_t file_len, std::uint64_t offset) {
  // The tracker's reader must already stand at `offset`; nothing here seeks. The offset serves
  // only to compare against the file length.
  std::array<std::uint8_t, 4> field{};
  if (auto read = wal_read_exact(tracker, field); !read) {
    if (read.error().kind != IoErrorKind::UnexpectedEof) return std::unexpected(read.error());
    // With the file ending at 33, a frame due at 33 is a clean end. With the file ending at 35,
    // two stray bytes of a length field remain and the frame is torn.
    return Frame{offset == file_len ? FrameKind::End : FrameKind::Torn};
  }
  Frame frame;
  frame.length = le32(field);
  if (auto read = wal_read_exact(tracker, field); !read) {
    if (read.error().kind != IoErrorKind::UnexpectedEof) return std::unexpected(read.error());
    frame.kind = FrameKind::Torn;
    return frame;
  }
  frame.checksum = le32(field);
  // Tested after the checksum is read, so that the caller can still count a non-zero checksum as
  // data.
  if (frame.length == 0) {
    frame.kind = FrameKind::Zero;
    return frame;
  }
  // Bounds the allocation below by what the file holds: a damaged length cannot claim memory.
  const std::uint64_t body_start = offset + kWalFrameHeaderLen;
  // The comparison keeps the unsigned subtraction from wrapping to a huge remainder when the
  // header reaches past `file_len`, as it can if the file grew after its length was taken.
  const std::uint64_t left = file_len > body_start ? file_len - body_start : 0;
  if (frame.length > left) {
    frame.kind = FrameKind::Torn;
    return frame;
  }
  std::vector<std::uint8_t> payload(static_cast<std::size_t>(frame.length));
  if (auto read = wal_read_exact(tracker, payload); !read) {
    if (read.error().kind != IoErrorKind::UnexpectedEof) return std::unexpected(read.error());
    frame.kind = FrameKind::Torn;
    return frame;
  }
  // The checksum is tested before decoding, so damaged bytes normally never reach the decoder. A
  // payload that matches its checksum but does not decode is Corrupt too; in both cases the whole
  // payload has been consumed and `length` tells the caller where the next frame starts.
  if (codec::crc32_update(0, payload) != frame.checksum) {
    frame.kind = FrameKind::Corrupt;
    return frame;
  }
  auto record = decode_wal_record(payload);
  if (!record) {
    frame.kind = FrameKind::Corrupt;
    return frame;
  }
  frame.kind = FrameKind::Intact;
  frame.lsn = record->lsn;
  return frame;
}

struct LaterFrames {
  std::uint64_t count = 0;
  bool read_failed = false;
};

// Expects the reader at `start`, just past the damaged frame. The frame that ends the count has
// been partly or wholly consumed by then, but the tracker has seen its bytes, so a following
// read_tail needs to cover only the rest.
LaterFrames count_later(NonZeroTracker& tracker, std::uint64_t file_len, std::uint64_t start) {
  LaterFrames later;
  std::uint64_t offset = start;
  for (;;) {
    auto frame = read_frame(tracker, file_len, offset);
    // A read error here does not fail the scan as it does in the main loop: the intact prefix is
    // already known, so the error becomes a flag and the count so far is kept.
    if (!frame) {
      later.read_failed = true;
      return later;
    }
    if (frame->kind != FrameKind::Intact) return later;
    ++later.count;
    offset += kWalFrameHeaderLen + frame->length;
  }
}

// Reads the rest of the file through the tracker; false when a read failed.
bool read_tail(NonZeroTracker& tracker) {
  // Reads on to the end even after a non-zero byte has turned up, so false means that some of the
  // tail could not be examined.
  std::vector<std::uint8_t> block(kWalReadBlock);
  for (;;) {
    auto got = tracker.reader.read(block);
    if (!got) return false;
    if (*got == 0) return true;
    if (std::any_of(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(*got), [](std::uint8_t b) { return b != 0; }))
      tracker.saw_non_zero = true;
  }
}

std::string short_notice(std::uint64_t valid_end, std::uint64_t file_len, std::uint64_t intact) {
  return "[tessel] WAL recovery stopped at a torn/corrupt frame at byte offset " + std::to_string(valid_end) + " (of " +
         std::to_string(file_len) + "); recovered " + std::to_string(intact) +
         " intact frame(s) before it. This is expected after a crash mid-commit; the torn tail is discarded from "
         "recovered state. A writer repairs only a trailing frame before appending; damage with bytes after it is "
         "quarantined instead.";
}

std::string long_notice(std::uint64_t valid_end, std::uint64_t file_len, std::uint64_t intact, std::uint64_t later) {
  // Yields 0 instead of wrapping if the stop point lies beyond the given length.
  const std::uint64_t dropped = file_len > valid_end ? file_len - valid_end : 0;
  const std::string count = std::to_string(intact);
  return "[tessel] WAL recovery stopped at a corrupt frame at byte offset " + std::to_string(valid_end) + " (of " +
         std::to_string(file_len) + "); recovered " + count + " intact frame(s) before it. At least " +
         std::to_string(later) + " later frame(s) still decode cleanly, and all " + std::to_string(dropped) +
         " byte(s) from the stop point to the end of the file are left out of the recovered state (a writer's open "
         "keeps them whole in a `.quarantine-` copy): a frame's effect depends on every frame before it, so the log "
         "cannot be trusted past the corruption. This looks like mid-file damage rather than a crash tail \u2014 "
         "committed work is being dropped. Check the storage this log lives on, and treat the last checkpoint plus "
         "the " +
         count + " recovered frame(s) as the surviving state.";
}

}  // namespace

std::filesystem::path wal_sidecar_path(const std::filesystem::path& graph_file) {
  std::filesystem::path out = graph_file;
  // Appends to the name itself, so "a.db" becomes "a.db-wal"; the / operator would make it a child
  // path instead.
  out += "-wal";
  return out;
}

std::optional<IoError> wal_version_error(std::uint8_t version) {
  // Both bounds are inclusive: 2 to 12 pass, while 0 and 13 get the general refusal below and 1
  // gets its own message.
  if (version >= kWalOldestVersion && version <= kWalVersion) return std::nullopt;
  if (version == 1)
    return invalid_data(
        "Unsupported pre-0.14 bincode persistence: WAL format v1. This build reads Postcard persistence only. Open "
        "the artifact with tessel 0.13.4 and re-save or re-export it, then retry; alternatively rebuild it from the "
        "original source.");
  return invalid_data("unsupported WAL format version " + std::to_string(version) + " (this build reads v" +
                      std::to_string(kWalOldestVersion) + "-v" + std::to_string(kWalVersion) +
                      "). A WAL newer than the binary cannot be replayed safely: open the graph with a matching "
                      "tessel build to recover it, or delete the '-wal' sidecar to discard work committed since the "
                      "last save() checkpoint.");
}

std::expected<std::size_t, IoError> WalFileReader::read(std::span<std::uint8_t> out) {
  // This 0 looks the same as the end of the file, so a caller must not pass an empty span when it
  // means to test for the end.
  if (out.empty()) return 0;
  // The file is read only once the buffer is drained. That is what allows a large request to
  // bypass the buffer without skipping bytes still waiting in it.
  if (pos_ == len_) {
    // A request as large as the buffer bypasses it: copying through it would gain nothing.
    std::uint8_t* target = out.size() >= buffer_.size() ? out.data() : buffer_.data();
    const std::size_t want = out.size() >= buffer_.size() ? out.size() : buffer_.size();
    ssize_t got;
    do {
      got = ::read(fd_, target, want);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return std::unexpected(IoError::from_errno(errno));
    if (target == out.data()) return static_cast<std::size_t>(got);
    pos_ = 0;
    len_ = static_cast<std::size_t>(got);
    if (len_ == 0) return 0;
  }
  // May deliver less than was asked for: with 10 bytes buffered, a request for 100 returns 10.
  // Callers that need an exact amount go through wal_read_exact, which loops.
  const std::size_t n = std::min(out.size(), len_ - pos_);
  std::memcpy(out.data(), buffer_.data() + pos_, n);
  pos_ += n;
  return n;
}

std::expected<void, IoError> wal_read_exact(NonZeroTracker& tracker, std::span<std::uint8_t> out) {
  // On failure the bytes already read stay consumed and stay in `out`, and the tracker has counted
  // them. The callers depend on that when a frame turns out to be torn.
  std::size_t filled = 0;
  while (filled < out.size()) {
    auto got = tracker.reader.read(out.subspan(filled));
    if (!got) return std::unexpected(got.error());
    if (*got == 0) return std::unexpected(end_of_input());
    // Once the flag is set the bytes are no longer inspected, until a caller clears it.
    if (!tracker.saw_non_zero &&
        std::any_of(out.begin() + static_cast<std::ptrdiff_t>(filled),
                    out.begin() + static_cast<std::ptrdiff_t>(filled + *got), [](std::uint8_t b) { return b != 0; }))
      tracker.saw_non_zero = true;
    filled += *got;
  }
  return {};
}

std::expected<WalScanReport, IoError> wal_read_frames(WalFileReader& reader, std::uint64_t file_len) {
  NonZeroTracker tracker{reader};
  WalScanReport report;
  report.file_len = file_len;
  std::array<std::uint8_t, 4> magic{};
  // A file shorter than the header fails here or at the version byte with the end-of-input error;
  // it is not reported as a torn tail.
  if (auto read = wal_read_exact(tracker, magic); !read) return std::unexpected(read.error());
  if (std::memcmp(magic.data(), kWalMagic, 4) != 0) return std::unexpected(invalid_data("not a tessel WAL file (bad magic)"));
  std::array<std::uint8_t, 1> version{};
  if (auto read = wal_read_exact(tracker, version); !read) return std::unexpected(read.error());
  report.version = version[0];
  if (auto refused = wal_version_error(version[0])) return std::unexpected(*refused);

  std::uint64_t offset = kWalHeaderLen;
  Frame frame;
  for (;;) {
    auto next = read_frame(tracker, file_len, offset);
    if (!next) return std::unexpected(next.error());
    frame = *next;
    if (frame.kind != FrameKind::Intact) break;
    ++report.intact_frames;
    report.max_lsn = std::max(report.max_lsn, frame.lsn);
    // The next frame starts after this one's header and payload: a first frame with a 20-byte
    // payload moves the offset from 5 to 5 + 8 + 20 = 33.
    offset += kWalFrameHeaderLen + frame.length;
  }
  report.valid_end = offset;
  switch (frame.kind) {
    case FrameKind::Intact:
    case FrameKind::End:
      report.stop = WalStop::CleanEnd;
      report.valid_end = file_len;
      return report;
    case FrameKind::Torn:
      report.stop = WalStop::TornTail;
      break;
    case FrameKind::Zero: {
      report.stop = WalStop::ZeroLengthFrame;
      // Only what follows the zero-length header counts, and its checksum field: a file system that
      // extended the file without writing leaves zeros, which are no data.
      tracker.saw_non_zero = frame.checksum != 0;
      const bool read_ok = read_tail(tracker);
      // A tail that could not be read counts as data, since nothing shows it to be zeros.
      report.data_after = tracker.saw_non_zero || !read_ok;
      break;
    }
    case FrameKind::Corrupt: {
      report.stop = WalStop::CorruptFrame;
      const std::uint64_t damaged_end = offset + kWalFrameHeaderLen + frame.length;
      // The damaged payload has been consumed, so the reader stands at `damaged_end`. Clearing the
      // flag here makes it cover only the bytes after the damaged frame.
      tracker.saw_non_zero = false;
      const LaterFrames later = count_later(tracker, file_len, damaged_end);
      report.later_frames = later.count;
      // The tail is not read again once counting has hit a read error; that error alone makes the
      // outcome uncertain.
      const bool read_ok = !later.read_failed && read_tail(tracker);
      // A damaged frame that ends exactly at the end of the file has nothing after it, whatever
      // the reads returned.
      report.data_after = damaged_end != file_len && (tracker.saw_non_zero || !read_ok);
      break;
    }
  }
  report.notice = report.stop == WalStop::CorruptFrame && report.later_frames >= 1
                      ? long_notice(report.valid_end, file_len, report.intact_frames, report.later_frames)
                      : short_notice(report.valid_end, file_len, report.intact_frames);
  return report;
}

std::expected<WalFileSummary, std::string> wal_read_file(const std::filesystem::path& path, std::ostream& diagnostics) {
  auto failed = [&](const IoError& error) {
    return std::unexpected("failed to read the write-ahead log at '" + path.string() + "': " + error.message);
  };
  // Non-blocking so that a pipe planted at the log's path cannot stall the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    // No log means nothing was written beside the graph, so the summary is all zeros and no notice
    // is printed.
    if (errno == ENOENT) return WalFileSummary{};
    return failed(IoError::from_errno(errno));
  }
  FdCloser closer{fd};
  struct stat st {};
  // Examines the open descriptor rather than the path, so the type and length belong to the very
  // file that is read below.
  if (::fstat(fd, &st) != 0) return failed(IoError::from_errno(errno));
  if (!S_ISREG(st.st_mode)) return failed(IoError{IoErrorKind::InvalidInput, "not a regular file", nullptr});
  // An empty file or the first bytes of the header is what a writer killed while creating its log leaves:
  // it holds no commit, so it is an empty log rather than a graph no reader can open.
  if (st.st_size >= 0 && static_cast<std::uint64_t>(st.st_size) < kWalHeaderLen) {
    char head[kWalHeaderLen] = {};
    ssize_t got = 0;
    // pread leaves the file position at 0, where the full scan has to start if this check does not
    // return.
    do got = ::pread(fd, head, static_cast<std::size_t>(st.st_size), 0);
    while (got < 0 && errno == EINTR);
    // An empty file or "TWA" is a prefix of the magic and counts as an empty log. "TWX" falls
    // through and is refused by the scan.
    if (got == st.st_size && std::memcmp(head, kWalMagic, static_cast<std::size_t>(got)) == 0) return WalFileSummary{};
  }
  WalFileReader reader(fd);
  auto report = wal_read_frames(reader, static_cast<std::uint64_t>(st.st_size));
  if (!report) return failed(report.error());
  // Damage is no failure here: the notice goes out and the intact prefix is still summarised.
  if (report->notice) diagnostics << *report->notice << '\n';
  return WalFileSummary{report->intact_frames, report->max_lsn};
}

std::expected<void, IoError> wal_write_all(int fd, std::span<const std::uint8_t> bytes) {
  // A write may take only part of the buffer, so the loop resumes after the bytes accepted. On an
  // error those bytes stay written, and the caller is not told how many there were.
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::from_errno(errno));
    }
    if (wrote == 0) return std::unexpected(IoError{IoErrorKind::Other, "failed to write whole buffer", nullptr});
    done += static_cast<std::size_t>(wrote);
  }
  return {};
}

std::expected<void, IoError> wal_reset_to_header(WalWriterState& writer) {
  // Works through a descriptor of its own, opened by path and closed on return; `writer.fd` is
  // neither used nor changed.
  int fd;
  do {
    fd = ::open(writer.path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(IoError::from_errno(errno));
  FdCloser closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(IoError::from_errno(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(IoError{IoErrorKind::InvalidInput, "not a regular file", nullptr});
  int rc;
  do {
    rc = ::ftruncate(fd, 0);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return std::unexpected(IoError::from_errno(errno));
  // Truncating does not move the file position, and a write beyond the new end would leave a gap
  // of zeros before the header.
  if (::lseek(fd, 0, SEEK_SET) < 0) return std::unexpected(IoError::from_errno(errno));
  const std::uint8_t header[kWalHeaderLen] = {'T', 'W', 'A', 'L', kWalVersion};
  if (auto wrote = wal_write_all(fd, header); !wrote) return wrote;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return std::unexpected(IoError::from_errno(errno));
  // Reached only after the sync has succeeded, so every error return leaves both fields as they
  // were. The next frame then belongs at offset 5.
  writer.end_offset = kWalHeaderLen;
  ++writer.reset_count;
  return {};
}

}  // namespace tessel::graph::io::wal
