/*
 * Exercises what happens to a log that a crash or damage left behind, on real files in temporary
 * directories. A scan yields a report of where the valid frames end and why it stopped; the repair
 * and quarantine functions use that report to save bytes in side files, and truncation is a
 * separate step. The later tests cover the guard that refuses to ignore commits newer than a
 * checkpoint, and wal_open_writer, which goes from a damaged file to an appendable log in one
 * call. Expected offsets follow from the layout: a 5-byte header, then frames of 4 length bytes, 4
 * checksum bytes and the payload.
 */
#include "graph/io/wal/wal_recovery.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <sstream>

#include "graph/io/wal/wal_test_log.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::io::wal {
namespace {

using testing::Bytes;
using testing::node_commit;
using testing::wal_log;

// Passed in place of the current time so that side file names can be predicted. It has the shape
// that wal_quarantine_timestamp produces.
constexpr const char* kStamp = "20250102T030405Z";

// A log written to a file and opened for reading and writing, with its scan.
struct OpenLog {
  // Declared first because path is built from it in the constructor's initializer list, and
  // members are initialized in declaration order.
  tessel::testing::TempDir dir;
  std::filesystem::path path;
  int fd = -1;
  WalScanReport report;

  explicit OpenLog(const Bytes& bytes) : path(dir / "graph.tsl-wal") {
    tessel::testing::write_file(path, bytes);
    // Write access is needed because file_truncate_to shortens the log through this descriptor.
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    WalFileReader reader(fd);
    auto scanned = wal_read_frames(reader, bytes.size());
    // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
    // constructor. After a failed scan the report keeps its default state.
    EXPECT_TRUE(scanned.has_value());
    if (scanned) report = *scanned;
  }
  ~OpenLog() { ::close(fd); }
};

// One-letter names and commit numbers 1 to 3 encode to the same size, so the three frames have
// equal length. Tests rely on this when they compute a frame's length as (size - 5) / 3; a longer
// name in one commit would break those offsets.
Bytes three_frames() { return wal_log({node_commit(1, {"a"}), node_commit(2, {"b"}), node_commit(3, {"c"})}); }

TEST(WalTimestamp, IsCompactUtc) {
  EXPECT_TRUE(std::regex_match(wal_quarantine_timestamp(), std::regex(R"(\d{8}T\d{6}Z)")));
}

TEST(WalRepairTornTail, SavesTheTailByteForByteAndNumbersRepeats) {
  const Bytes full = three_frames();
  // The third frame's header now claims one byte more than the file holds, so the scan stops at
  // that frame's start and valid_end covers the header and two frames.
  const Bytes torn(full.begin(), full.end() - 1);
  OpenLog log(torn);
  ASSERT_EQ(log.report.stop, WalStop::TornTail);
  const std::uint64_t at = log.report.valid_end;
  std::ostringstream diagnostics;
  auto first = wal_repair_torn_tail(log.fd, log.path, log.report, kStamp, diagnostics);
  ASSERT_TRUE(first.has_value()) << first.error();
  // Two layers: the outer result says whether the repair succeeded, the inner optional whether
  // there was a tail worth saving.
  ASSERT_TRUE(first->has_value());
  const auto expected_name = log.dir / ("graph.tsl-wal.torn-20250102T030405Z-at-" + std::to_string(at));
  EXPECT_EQ((*first)->path, expected_name);
  EXPECT_EQ((*first)->offset, at);
  EXPECT_EQ((*first)->length, torn.size() - at);
  // The side file holds the bytes from the cut to the end of the file, not the frames in front of
  // it.
  EXPECT_EQ(tessel::testing::read_file(expected_name), Bytes(torn.begin() + static_cast<std::ptrdiff_t>(at), torn.end()));
  EXPECT_EQ(diagnostics.str(), "[tessel] WARN the write-ahead log ended in " + std::to_string(torn.size() - at) +
                                   " non-empty byte(s) at offset " + std::to_string(at) +
                                   " that are not a complete frame; they were cut off and saved unchanged at '" +
                                   expected_name.string() +
                                   "'. A crash mid-append leaves such a tail, and an unacknowledged commit is not in "
                                   "the served graph.\n");
  // The log itself is not shortened by the repair.
  EXPECT_EQ(tessel::testing::read_file(log.path), torn);

  // The log is unchanged, so the same report still describes it and the call can be repeated. With
  // the same stamp and offset the name is already taken, which forces the numbered suffixes -1 and
  // -2.
  auto second = wal_repair_torn_tail(log.fd, log.path, log.report, kStamp, diagnostics);
  ASSERT_TRUE(second.has_value() && second->has_value());
  EXPECT_EQ((*second)->path.filename().string(), expected_name.filename().string() + "-1");
  auto third = wal_repair_torn_tail(log.fd, log.path, log.report, kStamp, diagnostics);
  ASSERT_TRUE(third.has_value() && third->has_value());
  EXPECT_EQ((*third)->path.filename().string(), expected_name.filename().string() + "-2");
}

TEST(WalRepairTornTail, ZeroTailIsNotSaved) {
  Bytes bytes = three_frames();
  // Zeros after the last frame read as a frame of length 0, which the scan reports as its own kind
  // of stop.
  bytes.resize(bytes.size() + 4096, 0);
  OpenLog log(bytes);
  ASSERT_EQ(log.report.stop, WalStop::ZeroLengthFrame);
  std::ostringstream diagnostics;
  auto repaired = wal_repair_torn_tail(log.fd, log.path, log.report, kStamp, diagnostics);
  ASSERT_TRUE(repaired.has_value());
  // Success without a side file: a tail of zeros holds no data to keep.
  EXPECT_FALSE(repaired->has_value());
  EXPECT_EQ(diagnostics.str(), "");
  // The directory has one entry, the log itself.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(log.dir.path()), {}), 1);
}

TEST(WalRepairTornTail, CopyThatCannotBeMadeRefusesAndLeavesNothing) {
  const Bytes full = three_frames();
  OpenLog log(Bytes(full.begin(), full.end() - 2));
  // The open log's path claims a directory that does not exist, so the side file cannot be created.
  const auto elsewhere = log.dir / "missing" / "graph.tsl-wal";
  std::ostringstream diagnostics;
  // The bytes are read through the descriptor while the path supplies the side file's name and the
  // wording of the error, so a good descriptor with an impossible path fails exactly at creating
  // the copy.
  auto repaired = wal_repair_torn_tail(log.fd, elsewhere, log.report, kStamp, diagnostics);
  ASSERT_FALSE(repaired.has_value());
  const std::uint64_t at = log.report.valid_end, n = log.report.file_len - at;
  EXPECT_EQ(repaired.error(), "WAL '" + elsewhere.string() + "' ends in " + std::to_string(n) +
                                  " non-empty byte(s) at offset " + std::to_string(at) +
                                  " that are not a complete frame, and they could not be saved (creating the copy: No "
                                  "such file or directory (os error 2)); refusing to open rather than drop them. Free "
                                  "space or fix the directory and retry, or move the log aside explicitly.");
  // The warning speaks of bytes already saved, so it must not appear when saving failed.
  EXPECT_EQ(diagnostics.str(), "");
}

TEST(WalCopyToSideFile, NeverWritesThroughALink) {
  OpenLog log(three_frames());
  const auto target = log.dir / "victim";
  tessel::testing::write_file(target, Bytes{7});
  // Occupies the first name the copy would try. Opening it for writing would follow the link and
  // overwrite the victim; the link has to count as a taken name, which moves the copy on to "-1".
  std::filesystem::create_symlink(target, log.dir / "graph.tsl-wal.tag");
  // Copies the range from 0 to 5, which is the header.
  auto side = wal_copy_to_side_file(log.fd, log.path, "tag", 0, 5);
  ASSERT_TRUE(side.has_value()) << side.error();
  EXPECT_EQ(side->filename().string(), "graph.tsl-wal.tag-1");
  EXPECT_EQ(tessel::testing::read_file(target), Bytes{7});
  EXPECT_EQ(tessel::testing::read_file(*side), testing::wal_header());

  // Asks for 10 bytes past the end of the file, so the copy comes up short after it has started.
  auto too_long = wal_copy_to_side_file(log.fd, log.path, "tag", 0, log.report.file_len + 10);
  ASSERT_FALSE(too_long.has_value());
  EXPECT_EQ(too_long.error(), "copied " + std::to_string(log.report.file_len) + " of " +
                                  std::to_string(log.report.file_len + 10) + " bytes");
  // "tag" is the link and "tag-1" the earlier copy, so "tag-2" is the name this attempt would
  // take. A partial copy must not stay behind under it.
  EXPECT_FALSE(std::filesystem::exists(log.dir / "graph.tsl-wal.tag-2"));
}

TEST(WalQuarantineDamage, CopiesTheWholeLogAsItWas) {
  Bytes bytes = three_frames();
  // The start of the second frame: the header plus one frame length.
  const std::uint64_t second = 5 + (bytes.size() - 5) / 3;
  // The payload starts 8 bytes into the frame, so this changes its third byte. The length field
  // stays intact and the checksum no longer matches.
  bytes[second + 10] ^= 0x08;
  OpenLog log(bytes);
  ASSERT_EQ(log.report.stop, WalStop::CorruptFrame);
  // The intact third frame follows the damage. That separates this case from a torn tail, where
  // nothing usable comes after.
  ASSERT_TRUE(log.report.data_after);
  std::ostringstream diagnostics;
  auto side = wal_quarantine_damage(log.fd, log.path, log.report, log.report.later_frames, kStamp, diagnostics);
  ASSERT_TRUE(side.has_value()) << side.error();
  EXPECT_EQ(side->path, log.dir / "graph.tsl-wal.quarantine-20250102T030405Z");
  EXPECT_EQ(side->offset, second);
  // Offset and length describe the part set aside, here two frames, while the side file itself is
  // a copy of the whole log.
  EXPECT_EQ(side->length, bytes.size() - second);
  EXPECT_EQ(tessel::testing::read_file(side->path), bytes);
  EXPECT_EQ(diagnostics.str(), "[tessel] ERROR the write-ahead log held damage at byte offset " +
                                   std::to_string(second) + " with data after it; " +
                                   std::to_string(bytes.size() - second) +
                                   " byte(s) (at least 1 later frame(s)) were set aside, and the log continues from "
                                   "its valid prefix. The original log is preserved unchanged at '" +
                                   side->path.string() + "'. Commits in the set-aside bytes are not part of the served "
                                   "graph.\n");
}

TEST(FileTruncateTo, ShortensOnlyWhenShorter) {
  OpenLog log(three_frames());
  const std::uint64_t len = log.report.file_len;
  // A target beyond the current length leaves the file alone; a plain ftruncate would have
  // extended it with zeros.
  ASSERT_TRUE(file_truncate_to(log.fd, len, len + 100).has_value());
  EXPECT_EQ(std::filesystem::file_size(log.path), len);
  ASSERT_TRUE(file_truncate_to(log.fd, len, 5).has_value());
  EXPECT_EQ(tessel::testing::read_file(log.path), testing::wal_header());
  // 2^63 is one more than a signed 64-bit file offset can hold. The claimed length of 2^64 - 1
  // makes the target count as shorter, so the call gets as far as the range check.
  auto huge = file_truncate_to(log.fd, ~std::uint64_t{0}, std::uint64_t{1} << 63);
  ASSERT_FALSE(huge.has_value());
  EXPECT_EQ(huge.error().kind, IoErrorKind::InvalidInput);
}

TEST(SyncPath, DirectoriesFilesAndTheRoot) {
  tessel::testing::TempDir dir;
  tessel::testing::write_file(dir / "f", Bytes{1});
  EXPECT_TRUE(sync_path(dir.path()).has_value());
  EXPECT_TRUE(sync_path(dir / "f").has_value());
  EXPECT_TRUE(sync_parent_dir(dir / "f").has_value());
  // The root has no directory above it, and syncing its parent must still succeed.
  EXPECT_TRUE(sync_parent_dir("/").has_value());
  auto missing = sync_path(dir / "none");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, IoErrorKind::NotFound);
}

// One sidecar log and the verdict expected for a checkpoint at commit 5. Each number in lsns
// becomes one frame, in the given order.
struct GuardCase {
  const char* name;
  std::vector<std::uint64_t> lsns;
  bool damage_all;  // every frame's checksum broken: no intact frame
  bool refused;
};
void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }

class WalGuard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(WalGuard, RefusesOnlyIntactCommitsBeyondTheCheckpoint) {
  tessel::testing::TempDir dir;
  const auto graph = dir / "graph.tsl";
  std::vector<Bytes> payloads;
  for (std::uint64_t lsn : GetParam().lsns) payloads.push_back(node_commit(lsn, {"n"}));
  Bytes bytes = wal_log(payloads);
  // Byte 9 is the first checksum byte, after 5 header and 4 length bytes. It exists only if the
  // log has a frame, so damage_all must not be combined with empty lsns.
  if (GetParam().damage_all) bytes[9] ^= 0x01;  // the first frame's checksum: nothing after it is used
  tessel::testing::write_file(dir / "graph.tsl-wal", bytes);
  std::ostringstream diagnostics;
  auto guard = wal_unreplayed_commits_guard(graph, 5, diagnostics);
  // The reader behind the guard has to agree with it: it returns the sidecar's path when there are
  // commits beyond the checkpoint, and an empty optional when there are none.
  auto read = wal_sidecar_read(graph, 5, diagnostics);
  ASSERT_TRUE(read.has_value());
  if (!GetParam().refused) {
    EXPECT_TRUE(guard.has_value()) << guard.error();
    EXPECT_FALSE(read->has_value());
    return;
  }
  ASSERT_FALSE(guard.has_value());
  EXPECT_EQ(*read, dir / "graph.tsl-wal");
  EXPECT_EQ(guard.error(),
            "the write-ahead log at '" + (dir / "graph.tsl-wal").string() +
                "' holds commits this checkpoint does not contain, and this open attaches no log \u2014 it would "
                "neither replay them nor keep them, and the first save over this path would strand them in front of a "
                "newer checkpoint for a later durable open to replay back over it. Open the graph through a durable "
                "entry point (a durable graph handle, or a Session, at level 'full' or 'normal') to replay them "
                "first, or move the sidecar aside first to deliberately discard those commits.");
}

// Commit 5 is already in checkpoint 5, so at_checkpoint passes and 6 is the first number refused.
// In beyond_first_then_lower the 9 comes before the 2, so looking at the last frame alone would
// miss it.
INSTANTIATE_TEST_SUITE_P(Checkpoint5, WalGuard,
                         ::testing::Values(GuardCase{"at_checkpoint", {3, 5}, false, false},
                                           GuardCase{"one_beyond", {3, 6}, false, true},
                                           GuardCase{"beyond_first_then_lower", {9, 2}, false, true},
                                           GuardCase{"only_damaged_frames", {9}, true, false},
                                           GuardCase{"empty_log", {}, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WalGuard, NoSidecarPassesAndUnreadableOnePassesItsError) {
  tessel::testing::TempDir dir;
  std::ostringstream diagnostics;
  EXPECT_TRUE(wal_unreplayed_commits_guard(dir / "graph.tsl", 0, diagnostics).has_value());
  // A full five-byte header with the wrong magic. The guard cannot tell what such a file holds, so
  // it reports the read error instead of letting the open pass.
  tessel::testing::write_file(dir / "graph.tsl-wal", Bytes{'N', 'O', 'P', 'E', 12});
  auto guard = wal_unreplayed_commits_guard(dir / "graph.tsl", 0, diagnostics);
  ASSERT_FALSE(guard.has_value());
  EXPECT_EQ(guard.error(), "failed to read the write-ahead log at '" + (dir / "graph.tsl-wal").string() +
                               "': not a tessel WAL file (bad magic)");
}

}  // namespace
}  // namespace tessel::graph::io::wal

namespace tessel::graph::io::wal {
namespace {

// The directory's file names besides the log, sorted.
std::vector<std::string> side_names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().filename() != "graph.tsl-wal") names.push_back(entry.path().filename().string());
  // A directory iterator promises no order, and the caller compares the whole list.
  std::sort(names.begin(), names.end());
  return names;
}

// One state of the log before it is opened for appending, and what the open must leave on disk.
struct OpenCase {
  const char* name;
  std::function<Bytes(const Bytes& log)> make;  // from an intact log of three frames
  std::uint64_t kept_frames;                     // intact frames the log keeps after the open
  std::vector<std::string> sides;                // side files, {} for none; "@" stands for the frame offset
  // True for quarantine, which copies the complete log; false for a torn tail, where the side file
  // has just the bytes that were cut off.
  bool side_is_whole_log;
};
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class WalOpenWriter : public ::testing::TestWithParam<OpenCase> {};

TEST_P(WalOpenWriter, RepairsBeforeAppending) {
  tessel::testing::TempDir dir;
  const auto path = dir / "graph.tsl-wal";
  const Bytes intact = three_frames();
  // Computed from the intact log, because the damaged variant may have another size.
  const std::uint64_t frame_len = (intact.size() - 5) / 3;
  const Bytes before = GetParam().make(intact);
  tessel::testing::write_file(path, before);
  std::ostringstream diagnostics;
  // A successful open hands over an open descriptor, which the caller has to close.
  auto writer = wal_open_writer(path, kStamp, diagnostics);
  ASSERT_TRUE(writer.has_value()) << writer.error();
  ::close(writer->fd);
  // Where the next frame would be appended: the header plus the kept frames. With none kept this
  // is 5, which means that even an empty file must have gained a header.
  const std::uint64_t end = 5 + GetParam().kept_frames * frame_len;
  EXPECT_EQ(writer->end_offset, end);
  Bytes expected(intact.begin(), intact.begin() + static_cast<std::ptrdiff_t>(end));
  // Opening also brings the version byte to the current 12. This changes the expectation for
  // version_7 alone, since the other cases come from a log that already has 12.
  expected[4] = 12;
  EXPECT_EQ(tessel::testing::read_file(path), expected);
  std::vector<std::string> sides;
  for (std::string side : GetParam().sides) {
    // The cut offset is part of a torn tail's name, and it equals the end of the kept frames. The
    // three_other_bytes case writes its 0 literally, because its cut is at the start of the file
    // and not at 5.
    if (auto at = side.find('@'); at != std::string::npos) side.replace(at, 1, std::to_string(end));
    sides.push_back(side);
  }
  ASSERT_EQ(side_names(dir.path()), sides);
  // A message is printed exactly when something was saved.
  EXPECT_EQ(diagnostics.str().empty(), sides.empty());
  if (!sides.empty()) {
    const Bytes saved = tessel::testing::read_file(dir / sides[0]);
    if (GetParam().side_is_whole_log) {
      EXPECT_EQ(saved, before);
    } else {
      // The saved tail starts at the cut. A file shorter than the header is saved from byte 0;
      // starting at end, which is 5, would point past its three bytes.
      EXPECT_EQ(saved, Bytes(before.begin() + static_cast<std::ptrdiff_t>(before.size() >= 5 ? end : 0), before.end()));
    }
  }
}

Bytes drop_last(const Bytes& log) { return Bytes(log.begin(), log.end() - 1); }
Bytes flip_middle(const Bytes& log) {
  Bytes out = log;
  // Hits the second payload byte of the second frame and leaves the third frame intact behind it,
  // which leads to quarantine and one kept frame.
  out[5 + (log.size() - 5) / 3 + 9] ^= 0x10;
  return out;
}
Bytes flip_last(const Bytes& log) {
  Bytes out = log;
  // The last byte belongs to the third frame's payload. The checksum fails as in flip_middle, but
  // no data follows, so the open treats it as a torn tail and keeps two frames.
  out[log.size() - 1] ^= 0x10;
  return out;
}
Bytes zero_tail(const Bytes& log) {
  Bytes out = log;
  out.resize(out.size() + 300, 0);
  return out;
}
Bytes version_7(const Bytes& log) {
  Bytes out = log;
  // An older version that is still readable, with the frames untouched.
  out[4] = 7;
  return out;
}

// The short files differ in one point: "TWA" is the start of a valid header, so the header is
// completed and nothing is saved, while "xyz" could be someone's data and goes to a side file
// first.
INSTANTIATE_TEST_SUITE_P(
    Logs, WalOpenWriter,
    ::testing::Values(
        OpenCase{"intact", [](const Bytes& l) { return l; }, 3, {}, false},
        OpenCase{"last_frame_lost_a_byte", drop_last, 2, {"graph.tsl-wal.torn-20250102T030405Z-at-@"}, false},
        OpenCase{"zero_tail", zero_tail, 3, {}, false},
        OpenCase{"middle_frame_damaged", flip_middle, 1, {"graph.tsl-wal.quarantine-20250102T030405Z"}, true},
        OpenCase{"last_frame_damaged", flip_last, 2, {"graph.tsl-wal.torn-20250102T030405Z-at-@"}, false},
        OpenCase{"version_7", version_7, 3, {}, false},
        OpenCase{"empty_file", [](const Bytes&) { return Bytes{}; }, 0, {}, false},
        OpenCase{"magic_prefix", [](const Bytes&) { return Bytes{'T', 'W', 'A'}; }, 0, {}, false},
        OpenCase{"three_other_bytes", [](const Bytes&) { return Bytes{'x', 'y', 'z'}; }, 0,
                 {"graph.tsl-wal.torn-20250102T030405Z-at-0"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WalOpenWriterRefusal, ForeignFileAndNewerVersionAreLeftAlone) {
  tessel::testing::TempDir dir;
  const auto path = dir / "graph.tsl-wal";
  // Seven bytes, longer than a header, with another magic. Unlike the three-byte case above this
  // is refused outright, with no side file and no new header.
  const Bytes foreign{'P', 'K', 3, 4, 0, 0, 1};
  tessel::testing::write_file(path, foreign);
  std::ostringstream diagnostics;
  auto refused = wal_open_writer(path, kStamp, diagnostics);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), path.string() +
                                 " is not a tessel WAL file (bad magic) and is not empty; refusing to overwrite it. "
                                 "Move the file aside if it is stale.");
  EXPECT_EQ(tessel::testing::read_file(path), foreign);
  // One version past the newest readable one. Its frame is well formed, so the version byte alone
  // causes the refusal.
  const Bytes newer = wal_log({node_commit(1, {"a"})}, 13);
  tessel::testing::write_file(path, newer);
  auto version = wal_open_writer(path, kStamp, diagnostics);
  ASSERT_FALSE(version.has_value());
  EXPECT_TRUE(version.error().starts_with("unsupported WAL format version 13 (this build reads v2-v12)."));
  EXPECT_EQ(tessel::testing::read_file(path), newer);
  // Covers both refusals: the reason travels in the returned error and nothing goes to the
  // diagnostics stream.
  EXPECT_EQ(diagnostics.str(), "");
}

}  // namespace
}  // namespace tessel::graph::io::wal
