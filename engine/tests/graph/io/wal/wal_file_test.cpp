/*
 * Writes small logs to disk, many of them damaged, and checks how much the reader recovers and
 * what it reports. A log is a five-byte header, "TWAL" and a version byte, followed by frames made
 * of a four-byte length, a four-byte checksum and a payload. The frame and version tests use scan,
 * which runs wal_read_frames on an open descriptor and returns its report. The wal_read_file tests
 * pass a path instead and check the errors and the notice printed to a stream. The last test
 * covers cutting a log back to its header.
 */
#include "graph/io/wal/wal_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "graph/io/wal/wal_test_log.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::io::wal {
namespace {

using testing::Bytes;
using testing::node_commit;
using testing::wal_frame;
using testing::wal_header;
using testing::wal_log;

// The notice for a stop that is not reported as mid-file damage: `at` is where the bad frame
// starts, `len` the size of the file and `intact` the number of frames before `at`. It is compared
// in full, so a change of wording has to be made here too.
std::string short_notice(std::uint64_t at, std::uint64_t len, std::uint64_t intact) {
  return "[tessel] WAL recovery stopped at a torn/corrupt frame at byte offset " + std::to_string(at) + " (of " +
         std::to_string(len) + "); recovered " + std::to_string(intact) +
         " intact frame(s) before it. This is expected after a crash mid-commit; the torn tail is discarded from "
         "recovered state. A writer repairs only a trailing frame before appending; damage with bytes after it is "
         "quarantined instead.";
}

// Scans `bytes` written to a file, as the writer's open does.
std::expected<WalScanReport, IoError> scan(const Bytes& bytes) {
  tessel::testing::TempDir dir;
  const auto path = dir / "g.tsl-wal";
  tessel::testing::write_file(path, bytes);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A fatal ASSERT_ needs a function returning void, so a failed open is recorded here and the
  // scan still runs.
  EXPECT_GE(fd, 0);
  WalFileReader reader(fd);
  auto report = wal_read_frames(reader, bytes.size());
  ::close(fd);
  return report;
}

// Three or four commits of different sizes, and the offset where each frame starts.
struct SmallLog {
  Bytes bytes;
  std::vector<std::uint64_t> starts;
  std::vector<std::uint64_t> lsns;
};

// LSNs run 10, 13, 16, 19, so a frame count or index cannot pass for an LSN. `starts` takes the
// size before a frame is appended, which makes the first start 5, just after the header. `frames`
// may be at most 4, the number of name lists.
SmallLog small_log(std::size_t frames) {
  SmallLog log;
  log.bytes = wal_header();
  const std::vector<std::vector<std::string>> names = {{"a"}, {"bb", "c"}, {"ddd"}, {"e", "f", "g"}};
  for (std::size_t i = 0; i < frames; ++i) {
    const std::uint64_t lsn = 10 + 3 * i;
    log.starts.push_back(log.bytes.size());
    log.lsns.push_back(lsn);
    const Bytes frame = wal_frame(node_commit(lsn, names[i]));
    log.bytes.insert(log.bytes.end(), frame.begin(), frame.end());
  }
  return log;
}

TEST(WalSidecar, AppendsToTheLastComponent) {
  // The suffix goes after the extension and does not replace it: graph.tsl becomes graph.tsl-wal,
  // not graph-wal.
  EXPECT_EQ(wal_sidecar_path("dir/graph.tsl"), std::filesystem::path("dir/graph.tsl-wal"));
  EXPECT_EQ(wal_sidecar_path("graph"), std::filesystem::path("graph-wal"));
}

TEST(WalReadFrames, BareHeaderIsACleanEmptyLog) {
  auto report = scan(wal_header());
  ASSERT_TRUE(report.has_value()) << report.error().message;
  EXPECT_EQ(report->stop, WalStop::CleanEnd);
  EXPECT_EQ(report->intact_frames, 0u);
  // With no frames the valid part ends right after the five header bytes.
  EXPECT_EQ(report->valid_end, 5u);
  EXPECT_FALSE(report->notice.has_value());
}

TEST(WalReadFrames, IntactLogEndsCleanWithItsHighestLsn) {
  const SmallLog log = small_log(4);
  auto report = scan(log.bytes);
  ASSERT_TRUE(report.has_value()) << report.error().message;
  EXPECT_EQ(report->stop, WalStop::CleanEnd);
  EXPECT_EQ(report->intact_frames, 4u);
  EXPECT_EQ(report->max_lsn, log.lsns.back());
  EXPECT_EQ(report->valid_end, log.bytes.size());
  EXPECT_FALSE(report->data_after);
  EXPECT_FALSE(report->notice.has_value());
}

// A log cut at every byte inside its last frame keeps the earlier frames and stops at that frame's start.
TEST(WalReadFrames, TruncationAtEveryByteOfTheLastFrame) {
  const SmallLog log = small_log(3);
  const std::uint64_t last = log.starts.back();
  // Starts one byte into the last frame, so the cuts fall inside its length, its checksum and its
  // payload in turn. Wherever the cut falls, the valid end is the start of that frame and the
  // highest LSN is 13, from the second one.
  for (std::uint64_t cut = last + 1; cut < log.bytes.size(); ++cut) {
    const Bytes bytes(log.bytes.begin(), log.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    auto report = scan(bytes);
    ASSERT_TRUE(report.has_value()) << cut << ": " << report.error().message;
    EXPECT_EQ(report->stop, WalStop::TornTail) << cut;
    EXPECT_EQ(report->valid_end, last) << cut;
    EXPECT_EQ(report->intact_frames, 2u) << cut;
    EXPECT_EQ(report->max_lsn, log.lsns[1]) << cut;
    EXPECT_FALSE(report->data_after) << cut;
    EXPECT_EQ(report->notice, short_notice(last, cut, 2)) << cut;
  }
  // A cut exactly between two frames cannot be told from a log that never had the third, so it
  // counts as a clean end with no damage.
  auto at_boundary = scan(Bytes(log.bytes.begin(), log.bytes.begin() + static_cast<std::ptrdiff_t>(last)));
  ASSERT_TRUE(at_boundary.has_value());
  EXPECT_EQ(at_boundary->stop, WalStop::CleanEnd);
  EXPECT_EQ(at_boundary->intact_frames, 2u);
}

// One bit flipped anywhere in any frame: recovery keeps exactly the frames before it, never one after.
TEST(WalReadFrames, BitFlipInEveryByteOfEveryFrame) {
  const SmallLog log = small_log(4);
  const std::size_t frames = log.starts.size();
  for (std::size_t k = 0; k < frames; ++k) {
    const std::uint64_t start = log.starts[k];
    // The last frame has no successor to mark its end, so the end of the file does.
    const std::uint64_t end = k + 1 < frames ? log.starts[k + 1] : log.bytes.size();
    for (std::uint64_t at = start; at < end; ++at) {
      for (int bit = 0; bit < 8; ++bit) {
        Bytes bytes = log.bytes;
        bytes[at] ^= static_cast<std::uint8_t>(1u << bit);
        auto report = scan(bytes);
        ASSERT_TRUE(report.has_value()) << at << "/" << bit << ": " << report.error().message;
        SCOPED_TRACE("frame " + std::to_string(k) + " byte " + std::to_string(at) + " bit " + std::to_string(bit));
        // A flip in the four length bytes changes where the frame seems to end, so the kind of
        // stop depends on the new length; one that reaches past the file reads as torn. The checks
        // before the `if` hold for every flip, wherever it lands.
        EXPECT_NE(report->stop, WalStop::CleanEnd);
        EXPECT_EQ(report->valid_end, start);
        EXPECT_EQ(report->intact_frames, k);
        EXPECT_EQ(report->max_lsn, k == 0 ? 0 : log.lsns[k - 1]);
        ASSERT_TRUE(report->notice.has_value());
        if (at >= start + 4) {
          // The length field is intact, so the damaged frame is found whole and the frames after it count.
          EXPECT_EQ(report->stop, WalStop::CorruptFrame);
          // With four frames and damage in the one at index 1, two later frames are found. They
          // are counted for the report but not recovered. For the last frame the count is 0, there
          // is no data after it, and the short notice is used.
          EXPECT_EQ(report->later_frames, frames - 1 - k);
          EXPECT_EQ(report->data_after, k + 1 < frames);
          EXPECT_EQ(report->notice->starts_with("[tessel] WAL recovery stopped at a corrupt frame"), k + 1 < frames);
        }
      }
    }
  }
}

TEST(WalReadFrames, MiddleDamageGivesTheLongNotice) {
  const SmallLog log = small_log(3);
  Bytes bytes = log.bytes;
  // Offset 9 is the second payload byte, behind the eight bytes of length and checksum. The length
  // stays intact, so the reader can step over this frame and find the third.
  bytes[log.starts[1] + 9] ^= 0x01;
  auto report = scan(bytes);
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->stop, WalStop::CorruptFrame);
  EXPECT_EQ(report->intact_frames, 1u);
  EXPECT_EQ(report->later_frames, 1u);
  EXPECT_TRUE(report->data_after);
  // `dropped` runs from the start of the damaged frame to the end of the file, so it includes that
  // frame as well as the good one after it.
  const std::string at = std::to_string(log.starts[1]), len = std::to_string(bytes.size()),
                    dropped = std::to_string(bytes.size() - log.starts[1]);
  EXPECT_EQ(report->notice,
            "[tessel] WAL recovery stopped at a corrupt frame at byte offset " + at + " (of " + len +
                "); recovered 1 intact frame(s) before it. At least 1 later frame(s) still decode cleanly, and all " +
                dropped +
                " byte(s) from the stop point to the end of the file are left out of the recovered state (a writer's "
                "open keeps them whole in a `.quarantine-` copy): a frame's effect depends on every frame before "
                "it, so the log cannot be trusted past the corruption. This looks like mid-file damage rather than a "
                "crash tail \u2014 committed work is being dropped. Check the storage this log lives on, and treat the "
                "last checkpoint plus the 1 recovered frame(s) as the surviving state.");
}

TEST(WalReadFrames, OnlyFrameFlippedIsCorruptAtTheHeaderEnd) {
  Bytes bytes = wal_log({node_commit(1, {"a"})});
  // Byte 13 is the first payload byte: five bytes of log header, then eight of frame header. With
  // nothing after the damaged frame this looks like a crash tail, hence the short notice although
  // the stop is CorruptFrame.
  bytes[13] ^= 0x40;
  auto report = scan(bytes);
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->stop, WalStop::CorruptFrame);
  EXPECT_EQ(report->valid_end, 5u);
  EXPECT_EQ(report->intact_frames, 0u);
  EXPECT_EQ(report->later_frames, 0u);
  EXPECT_FALSE(report->data_after);
  EXPECT_EQ(report->notice, short_notice(5, bytes.size(), 0));
}

TEST(WalReadFrames, PayloadWithUnreadBytesIsCorrupt) {
  // The three zero bytes are framed by the same helper as a good commit, so it is the payload that
  // stops the scan. A frame counts as intact only if its payload also decodes.
  const Bytes bytes = wal_log({node_commit(1, {"a"}), Bytes{0x00, 0x00, 0x00}});
  auto report = scan(bytes);
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->stop, WalStop::CorruptFrame);
  EXPECT_EQ(report->intact_frames, 1u);
}

TEST(WalReadFrames, LengthBeyondTheFileIsTornWhateverItsChecksum) {
  Bytes bytes = wal_log({node_commit(1, {"a"})});
  const std::uint64_t start = bytes.size();
  // A length of 0xFFFFFFFF, a zero checksum and two payload bytes. The length reaches far past the
  // end of the file, so the frame is torn before its checksum can matter, and the bytes present
  // belong to it and are not data after it.
  for (std::uint8_t b : {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02}) bytes.push_back(b);
  auto report = scan(bytes);
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->stop, WalStop::TornTail);
  EXPECT_EQ(report->valid_end, start);
  EXPECT_FALSE(report->data_after);
}

struct ZeroTail {
  const char* name;
  std::uint32_t checksum_field;
  std::size_t zeros;
  std::optional<std::size_t> non_zero_at;  // within the zeros after the 8-byte header
  bool data_after;
};
void PrintTo(const ZeroTail& c, std::ostream* os) { *os << c.name; }

class WalZeroTail : public ::testing::TestWithParam<ZeroTail> {};

TEST_P(WalZeroTail, DataAfterOnlyWhenSomethingIsNotZero) {
  Bytes bytes = wal_log({node_commit(1, {"a"}), node_commit(2, {"b"})});
  const std::uint64_t start = bytes.size();
  // A zero length stops the scan with its own reason. The checksum field and what follows then
  // decide whether the tail is mere zero padding or holds data.
  testing::put_u32_le(bytes, 0);
  testing::put_u32_le(bytes, GetParam().checksum_field);
  const std::size_t tail = bytes.size();
  bytes.resize(tail + GetParam().zeros, 0);
  if (GetParam().non_zero_at) bytes[tail + *GetParam().non_zero_at] = 0x20;
  auto report = scan(bytes);
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->stop, WalStop::ZeroLengthFrame);
  EXPECT_EQ(report->valid_end, start);
  EXPECT_EQ(report->intact_frames, 2u);
  EXPECT_EQ(report->data_after, GetParam().data_after);
  // The short notice is expected even where data_after is true; here the difference shows in that
  // flag alone.
  EXPECT_EQ(report->notice, short_notice(start, bytes.size(), 2));
}

// A non-zero checksum counts as data even if zeros follow. In the last case the one non-zero byte
// is the final one of 20000, so a check that stops early would take the tail for padding.
INSTANTIATE_TEST_SUITE_P(Tails, WalZeroTail,
                         ::testing::Values(ZeroTail{"header_only", 0, 0, std::nullopt, false},
                                           ZeroTail{"long_zero_tail", 0, 20000, std::nullopt, false},
                                           ZeroTail{"checksum_non_zero", 7, 100, std::nullopt, true},
                                           ZeroTail{"first_tail_byte", 0, 100, 0, true},
                                           ZeroTail{"past_one_block", 0, 20000, 19999, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct VersionCase {
  std::uint8_t version;
  std::string error;  // empty: read like 12
};
// The unary plus turns the one-byte version into an int, which prints as a number and not as a
// character.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << +c.version; }

class WalVersion : public ::testing::TestWithParam<VersionCase> {};

// Shared by version 0 and version 13: both fall outside the readable range and get the same
// advice, while version 1 has a message of its own.
const std::string kNewer =
    " (this build reads v2-v12). A WAL newer than the binary cannot be replayed safely: open the graph with a "
    "matching tessel build to recover it, or delete the '-wal' sidecar to discard work committed since the last "
    "save() checkpoint.";

TEST_P(WalVersion, AcceptsTwoToTwelve) {
  // The version byte is the one thing that differs between the cases; the commit is the same, so
  // an accepted version must give LSN 5.
  const Bytes bytes = wal_log({node_commit(5, {"a"})}, GetParam().version);
  auto report = scan(bytes);
  const std::string& expected = GetParam().error;
  if (expected.empty()) {
    ASSERT_TRUE(report.has_value()) << report.error().message;
    EXPECT_EQ(report->version, GetParam().version);
    EXPECT_EQ(report->stop, WalStop::CleanEnd);
    EXPECT_EQ(report->max_lsn, 5u);
  } else {
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error().kind, IoErrorKind::InvalidData);
    EXPECT_EQ(report.error().message, expected);
  }
  // Asks the version check directly as well, so that it and the scan cannot disagree about which
  // versions are readable.
  auto direct = wal_version_error(GetParam().version);
  EXPECT_EQ(direct.has_value(), !expected.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Versions, WalVersion,
    ::testing::Values(
        VersionCase{0, "unsupported WAL format version 0" + kNewer},
        VersionCase{1,
                    "Unsupported pre-0.14 bincode persistence: WAL format v1. This build reads Postcard persistence "
                    "only. Open the artifact with tessel 0.13.4 and re-save or re-export it, then retry; alternatively "
                    "rebuild it from the original source."},
        VersionCase{2, ""}, VersionCase{11, ""}, VersionCase{12, ""},
        VersionCase{13, "unsupported WAL format version 13" + kNewer}),
    [](const auto& info) { return "v" + std::to_string(info.param.version); });

}  // namespace
}  // namespace tessel::graph::io::wal

namespace tessel::graph::io::wal {
namespace {

// The first log has five bytes with a wrong fourth letter, so it fails on its magic. The second
// has the right letters but no version byte and fails as a short read. wal_read_frames is strict
// here, whereas wal_read_file takes those same four bytes as an empty log.
TEST(WalReadFrames, BadMagicAndShortHeaderFail) {
  auto magic = scan(Bytes{'T', 'W', 'A', 'X', 12});
  ASSERT_FALSE(magic.has_value());
  EXPECT_EQ(magic.error().kind, IoErrorKind::InvalidData);
  EXPECT_EQ(magic.error().message, "not a tessel WAL file (bad magic)");
  auto short_header = scan(Bytes{'T', 'W', 'A', 'L'});
  ASSERT_FALSE(short_header.has_value());
  EXPECT_EQ(short_header.error().kind, IoErrorKind::UnexpectedEof);
  EXPECT_EQ(short_header.error().message, "failed to fill whole buffer");
}

TEST(WalReadFile, MissingLogIsEmptyAndSilent) {
  tessel::testing::TempDir dir;
  std::ostringstream diagnostics;
  // A missing file is not an error: the summary is empty and nothing is printed.
  auto summary = wal_read_file(dir / "absent.tsl-wal", diagnostics);
  ASSERT_TRUE(summary.has_value()) << summary.error();
  EXPECT_EQ(summary->intact_frames, 0u);
  EXPECT_EQ(summary->max_lsn, 0u);
  EXPECT_EQ(diagnostics.str(), "");
}

// What a writer killed while creating its log leaves: an empty file, or part of the header. It holds no
// commit, so it reads as an empty log; a short file that is not the header's beginning is still refused.
class WalShortFileTest : public ::testing::TestWithParam<Bytes> {};

TEST_P(WalShortFileTest, APartOfTheHeaderIsAnEmptyLog) {
  tessel::testing::TempDir dir;
  const auto path = dir / "g.tsl-wal";
  tessel::testing::write_file(path, GetParam());
  std::ostringstream diagnostics;
  auto summary = wal_read_file(path, diagnostics);
  ASSERT_TRUE(summary.has_value()) << summary.error();
  EXPECT_EQ(summary->intact_frames, 0u);
  EXPECT_EQ(summary->max_lsn, 0u);
  EXPECT_EQ(diagnostics.str(), "");
}

// The cases run from no bytes up to the four letters, which lack just the version byte.
INSTANTIATE_TEST_SUITE_P(Prefixes, WalShortFileTest,
                         ::testing::Values(Bytes{}, Bytes{'T'}, Bytes{'T', 'W', 'A'}, Bytes{'T', 'W', 'A', 'L'}));

TEST(WalReadFile, AShortFileThatIsNoHeaderIsRefused) {
  tessel::testing::TempDir dir;
  const auto path = dir / "g.tsl-wal";
  // The second letter is wrong, so this is not the beginning of a header. The error is still the
  // one for a short read and not the one for bad magic, because the file has fewer than five
  // bytes.
  tessel::testing::write_file(path, Bytes{'T', 'X', 'A'});
  std::ostringstream diagnostics;
  auto summary = wal_read_file(path, diagnostics);
  ASSERT_FALSE(summary.has_value());
  EXPECT_EQ(summary.error(), "failed to read the write-ahead log at '" + path.string() + "': failed to fill whole buffer");
}

TEST(WalReadFile, TornLogSummarisesItsPrefixAndPrintsTheNotice) {
  tessel::testing::TempDir dir;
  Bytes bytes = wal_log({node_commit(4, {"a"}), node_commit(9, {"b"}), node_commit(6, {"c"})});
  // Cut by erasing, never by a resize: the compiler cannot see the log is longer than three bytes and warns
  // that a resize to its length less three could grow it past any object's size.
  bytes.erase(bytes.end() - 3, bytes.end());
  const std::uint64_t cut = bytes.size();
  const auto path = dir / "g.tsl-wal";
  tessel::testing::write_file(path, bytes);
  std::ostringstream diagnostics;
  auto summary = wal_read_file(path, diagnostics);
  ASSERT_TRUE(summary.has_value()) << summary.error();
  EXPECT_EQ(summary->intact_frames, 2u);
  EXPECT_EQ(summary->max_lsn, 9u);
  // Finds where the third frame starts, which works only while the three commits encode to frames
  // of equal length. If a frame took 20 bytes, the cut file would have 62: 62 + 3 - 5 is 60, two
  // thirds of that is 40, and the start is 45.
  const std::uint64_t last = 5 + 2 * (bytes.size() + 3 - 5) / 3;
  EXPECT_EQ(diagnostics.str(), short_notice(last, cut, 2) + "\n");
}

TEST(WalReadFile, RefusalsNameThePath) {
  tessel::testing::TempDir dir;
  std::ostringstream diagnostics;
  const auto bad = dir / "bad.tsl-wal";
  // A header without frames is enough to be refused for its version.
  tessel::testing::write_file(bad, Bytes{'T', 'W', 'A', 'L', 13});
  auto version = wal_read_file(bad, diagnostics);
  ASSERT_FALSE(version.has_value());
  EXPECT_EQ(version.error(), "failed to read the write-ahead log at '" + bad.string() +
                                 "': unsupported WAL format version 13" + kNewer);
  const auto fifo = dir / "fifo.tsl-wal";
  // Opening a FIFO for reading blocks by default until a writer appears, so a test that hangs here
  // means the reader waited on the pipe instead of refusing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto special = wal_read_file(fifo, diagnostics);
  ASSERT_FALSE(special.has_value());
  EXPECT_EQ(special.error(), "failed to read the write-ahead log at '" + fifo.string() + "': not a regular file");
  // Refusals travel in the returned error; the stream stays empty.
  EXPECT_EQ(diagnostics.str(), "");
}

TEST(WalResetToHeader, CutsTheLogToAFreshHeader) {
  tessel::testing::TempDir dir;
  const auto path = dir / "g.tsl-wal";
  tessel::testing::write_file(path, wal_log({node_commit(1, {"a"})}, 7));
  // Starts from figures that do not fit the file. The reset has to set the end offset to 5, raise
  // the reset count from 2 to 3 and write a version 12 header, although the log was version 7.
  WalWriterState writer{path, -1, 99, 2};
  ASSERT_TRUE(wal_reset_to_header(writer).has_value());
  EXPECT_EQ(tessel::testing::read_file(path), wal_header(12));
  EXPECT_EQ(writer.end_offset, 5u);
  EXPECT_EQ(writer.reset_count, 3u);

  // Resetting does not create a log: a missing one is reported as NotFound and the path stays
  // empty.
  WalWriterState missing{dir / "none-wal", -1, 0, 0};
  auto absent = wal_reset_to_header(missing);
  ASSERT_FALSE(absent.has_value());
  EXPECT_EQ(absent.error().kind, IoErrorKind::NotFound);
  EXPECT_FALSE(std::filesystem::exists(dir / "none-wal"));

  // A link at the log's path is refused and its target left alone.
  const auto target = dir / "target";
  tessel::testing::write_file(target, Bytes{1, 2, 3});
  std::filesystem::create_symlink(target, dir / "link-wal");
  WalWriterState linked{dir / "link-wal", -1, 0, 0};
  EXPECT_FALSE(wal_reset_to_header(linked).has_value());
  EXPECT_EQ(tessel::testing::read_file(target), (Bytes{1, 2, 3}));
  // A refused reset must not count as one.
  EXPECT_EQ(linked.reset_count, 0u);
}

}  // namespace
}  // namespace tessel::graph::io::wal
