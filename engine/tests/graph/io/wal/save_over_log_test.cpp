/*
 * Sets up an old graph file and a log in a temporary directory, runs a save over them and checks
 * what became of both files. The SaveOverLog cases go through save_graph_locked. The torn-tail and
 * unreadable cases call prepare_save_destination_wal directly, which takes the stream that
 * receives its warnings. The order of setup matters: first the graph file with its checkpoint,
 * then the log, then the call under test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/io/io_fixtures.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/io/wal/wal_test_log.hpp"
#include "support/temp_dir.hpp"

// A save replaces a graph file beside which a write-ahead log may lie: commits the old file's checkpoint holds
// let the log start over, commits past it refuse the save, and what the log cannot keep is set aside first.
namespace tessel::graph::io {
namespace {

using wal::testing::Bytes;
using wal::testing::node_commit;
using wal::testing::wal_header;
using wal::testing::wal_log;

// A sample graph saved at `path`, its file recording the given checkpoint as a writer that keeps the log
// records it (this library's saves record none of their own).
void saved_graph(const std::filesystem::path& path, std::uint64_t checkpoint) {
  auto graph = testing::sample_graph();
  ASSERT_TRUE(save_graph_locked(graph, path).has_value());
  const auto checkpointed = testing::with_metadata(tessel::testing::read_file(path),
                                                   [&](metadata::FileMetadata& m) { m.checkpoint_lsn = checkpoint; });
  ASSERT_FALSE(checkpointed.empty());
  tessel::testing::write_file(path, checkpointed);
}

// Makes one frame for each LSN, adding a node named after it, in the order given and without
// sorting. {2, 10, 4} gives the header and then n2, n10 and n4, which lets a case hide the highest
// LSN in the middle.
Bytes commits(const std::vector<std::uint64_t>& lsns) {
  std::vector<Bytes> payloads;
  for (const std::uint64_t lsn : lsns) payloads.push_back(node_commit(lsn, {"n" + std::to_string(lsn)}));
  return wal_log(payloads);
}

std::string stranded(const std::filesystem::path& log) {
  return "the write-ahead log at '" + log.string() +
         "' holds commits its destination checkpoint does not contain; open that destination at level 'full' or "
         "'normal' to recover them before save-as, or move the sidecar aside first to deliberately discard those "
         "commits.";
}

// A directory holding the graph's path and the path of its log; neither file exists yet.
struct GraphAndLog {
  // Declared first because both paths are built from it and members are initialised in declaration
  // order.
  tessel::testing::TempDir dir;
  std::filesystem::path path = dir / "graph.tsl";
  std::filesystem::path log = dir / "graph.tsl-wal";
};

struct SaveOverLogCase {
  std::string name;
  std::optional<std::uint64_t> checkpoint;  // of the file already at the path; none: no file there
  std::optional<Bytes> log;                 // the log beside it; none: no log
  std::optional<Bytes> log_after;           // the log once the save ran; none: no log either
  bool refused = false;
};
void PrintTo(const SaveOverLogCase& c, std::ostream* os) { *os << c.name; }

class SaveOverLog : public ::testing::TestWithParam<SaveOverLogCase> {};

TEST_P(SaveOverLog, KeepsEveryCommitTheNewFileLacks) {
  const SaveOverLogCase& c = GetParam();
  const GraphAndLog files;
  const auto& [dir, path, log] = files;
  if (c.checkpoint) saved_graph(path, *c.checkpoint);
  const std::optional<Bytes> file_before =
      c.checkpoint ? std::optional<Bytes>(tessel::testing::read_file(path)) : std::nullopt;
  // Written after saved_graph, which itself saves to this path: a log already lying there would be
  // judged by that first save, which could refuse or cut the log before the test begins.
  if (c.log) tessel::testing::write_file(log, *c.log);
  auto graph = testing::sample_graph();
  // Makes the new graph differ from the old file in its data, not just in the recorded checkpoint.
  testing::add_node(*graph, "Bulk", datatypes::Value::int64(1), datatypes::Value::string("new"), {});
  auto saved = save_graph_locked(graph, path);
  if (c.refused) {
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().kind, GraphSaveError::Kind::Refused);
    EXPECT_EQ(saved.error().message, stranded(log));
    // Neither the file nor the log was touched.
    if (file_before) {
      EXPECT_EQ(tessel::testing::read_file(path), *file_before);
    }
    // Where there was no file before, a refused save must not leave one behind.
    EXPECT_EQ(std::filesystem::exists(path), file_before.has_value());
  } else {
    ASSERT_TRUE(saved.has_value()) << saved.error().message;
    EXPECT_NE(tessel::testing::read_file(path), file_before.value_or(Bytes{}));
  }
  ASSERT_EQ(std::filesystem::exists(log), c.log_after.has_value());
  if (c.log_after) {
    EXPECT_EQ(tessel::testing::read_file(log), *c.log_after);
  }
}

// The highest LSN in the log is weighed against the file's checkpoint. With checkpoint 5, commits
// 3 and 5 are covered and the log shrinks to a bare header, while commit 6 refuses the save. In
// {2, 10, 4} against 9 the last frame is covered but the middle one is not, so judging by the last
// frame would lose commit 10. Without a file no commit is covered, and even commit 1 refuses. A
// log without frames keeps its bytes, including an older version byte.
INSTANTIATE_TEST_SUITE_P(
    Saves, SaveOverLog,
    ::testing::Values(
        SaveOverLogCase{"NoLogCreatesNone", 5, std::nullopt, std::nullopt, false},
        SaveOverLogCase{"ABareHeaderIsLeftAlone", 5, wal_header(), wal_header(), false},
        SaveOverLogCase{"AnOlderVersionWithoutFramesIsLeftAlone", 5, wal_header(7), wal_header(7), false},
        SaveOverLogCase{"CommitsUpToTheCheckpointStartOver", 5, commits({3, 5}), wal_header(), false},
        SaveOverLogCase{"ACommitPastTheCheckpointRefuses", 5, commits({3, 6}), commits({3, 6}), true},
        SaveOverLogCase{"ALaterFramePastTheCheckpointRefuses", 9, commits({2, 10, 4}), commits({2, 10, 4}), true},
        SaveOverLogCase{"NoFileMeansNoCheckpoint", std::nullopt, commits({1}), commits({1}), true}),
    [](const auto& info) { return info.param.name; });

TEST(SaveOverLog, ATornTailIsSavedAsideBeforeTheLogStartsOver) {
  const GraphAndLog files;
  const auto& [dir, path, log] = files;
  saved_graph(path, 5);
  const Bytes intact = commits({4, 5});
  Bytes torn = intact;
  const Bytes last = commits({6});
  // The +5 skips the log header in front of the frame. Commit 6 lies past checkpoint 5 but does
  // not refuse the save: its frame is incomplete, so it does not count as a commit and its bytes
  // go to a side file.
  torn.insert(torn.end(), last.begin() + 5, last.end() - 1);  // the frame of commit 6 less its final byte
  tessel::testing::write_file(log, torn);
  std::ostringstream diagnostics;
  ASSERT_TRUE(prepare_save_destination_wal(path, diagnostics).has_value());
  EXPECT_EQ(tessel::testing::read_file(log), wal_header());
  std::vector<std::filesystem::path> side_files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().filename().string().starts_with("graph.tsl-wal.torn-")) side_files.push_back(entry.path());
  ASSERT_EQ(side_files.size(), 1u);
  // The side file's name ends in the offset where the tail began, which equals the length of the
  // intact part.
  EXPECT_TRUE(side_files[0].filename().string().ends_with("-at-" + std::to_string(intact.size())));
  EXPECT_EQ(tessel::testing::read_file(side_files[0]),
            Bytes(torn.begin() + static_cast<std::ptrdiff_t>(intact.size()), torn.end()));
  EXPECT_NE(diagnostics.str().find("[tessel] WARN the write-ahead log ended in " +
                                   std::to_string(torn.size() - intact.size()) + " non-empty byte(s) at offset " +
                                   std::to_string(intact.size())),
            std::string::npos)
      << diagnostics.str();
}

struct UnreadableCase {
  std::string name;
  Bytes graph_file;  // written at the graph's path
  Bytes log;
  std::string message;  // "{graph}" and "{log}" stand for the two paths
};
void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class SaveOverUnreadable : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(SaveOverUnreadable, FailsWithTheReadersTextAndTouchesNothing) {
  const UnreadableCase& c = GetParam();
  const GraphAndLog files;
  const auto& [dir, path, log] = files;
  tessel::testing::write_file(path, c.graph_file);
  tessel::testing::write_file(log, c.log);
  std::ostringstream diagnostics;
  auto prepared = prepare_save_destination_wal(path, diagnostics);
  ASSERT_FALSE(prepared.has_value());
  std::string expected = c.message;
  using Mark = std::pair<std::string, std::string>;
  // Replaces a mark wherever it occurs, since one expected message has "{graph}" twice. The search
  // starts again from the front after a replacement, so the inner loop ends only if the path does
  // not contain the mark itself.
  for (const auto& [mark, value] : {Mark{"{graph}", path.string()}, Mark{"{log}", log.string()}})
    for (std::size_t at = expected.find(mark); at != std::string::npos; at = expected.find(mark))
      expected.replace(at, mark.size(), value);
  EXPECT_EQ(prepared.error().message, expected);
  EXPECT_EQ(tessel::testing::read_file(path), c.graph_file);
  EXPECT_EQ(tessel::testing::read_file(log), c.log);
}

// In the first case neither file is readable and the error names the log, so the log is examined
// before the graph file. In the other two the log holds commit 1, which makes the checkpoint
// matter; a checkpoint that cannot be read fails the call instead of counting as none. 'RGF' alone
// has the right magic but too little after it.
INSTANTIATE_TEST_SUITE_P(
    Saves, SaveOverUnreadable,
    ::testing::Values(
        UnreadableCase{"ALogWithABadMagic", {'x'}, {'N', 'O', 'P', 'E', 12, 0, 0, 0},
                       "failed to read the write-ahead log at '{log}': not a tessel WAL file (bad magic)"},
        UnreadableCase{"AGraphFileThatIsNoGraph", {'N', 'O', 'P', 'E', 1, 2, 3}, commits({1}),
                       "cannot read the checkpoint of '{graph}' to judge its write-ahead log: '{graph}' is not a "
                       "tessel graph: it does not start with the .tsl container magic \"RGF\" (first bytes: 4e 4f 50 "
                       "45 = \"NOPE\"). Check the path \u2014 a disk-mode graph is a directory, not a file inside "
                       "it, and every .tsl tessel has ever written begins with RGF."},
        UnreadableCase{"AGraphFileCutInItsHead", {'R', 'G', 'F'}, commits({1}),
                       "cannot read the checkpoint of '{graph}' to judge its write-ahead log: file is truncated "
                       "\u2014 header incomplete"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::io
