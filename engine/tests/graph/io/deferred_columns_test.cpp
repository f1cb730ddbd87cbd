#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "graph/io/load_driver.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/io/deferred_graph_fixture.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/column_store/packed_codec.hpp"
#include "support/result_rows_json.hpp"
#include "support/temp_dir.hpp"

// An opened graph leaves its columns in their saved form until a statement reads them. Whatever a statement
// then does (reads, writes, saves, copies, index builds, listings), it must see what it would have seen had
// the open decoded every column; a column that does not decode refuses the statements with the open's error.
namespace tessel::graph::io {
namespace {

using datatypes::Value;
using dir_graph::DirGraph;
using dir_graph::SharedGraph;
using languages::cypher::statement::ExecuteOptions;
using testing::graph_picture;

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) { return tessel::testing::read_file(path); }

struct Operation {
  std::string name;
  // What the operation answers; it may write to the graph.
  std::function<std::string(SharedGraph&)> run;
};
void PrintTo(const Operation& operation, std::ostream* os) { *os << operation.name; }

Operation statements(std::string name, std::vector<std::string> texts) {
  return {std::move(name), [texts](SharedGraph& graph) {
            std::string out;
            for (const std::string& text : texts) out += testing::statement_answer(*graph, text) + "\n";
            return out;
          }};
}

const std::vector<Operation>& operations() {
  static const std::vector<Operation> table = {
      statements("FilterAndProject", {"MATCH (f:Fn) WHERE f.name = 'fn_77' RETURN f.id, f.path, f.lines, f.tags"}),
      statements("AnchoredById", {"MATCH (c:Fn)-[:CALLS]->(f:Fn {id: 'f3'}) RETURN c.id, c.name ORDER BY c.id"}),
      statements("WholeNodes", {"MATCH (f:Fn) RETURN f ORDER BY f.id LIMIT 4", "MATCH (f:File) RETURN f.size ORDER BY f.id"}),
      statements("Aggregate", {"MATCH (f:Fn) RETURN f.public, count(*), sum(f.lines), max(f.score) ORDER BY f.public"}),
      statements("Set", {"MATCH (f:Fn {id: 'f10'}) SET f.name = 'renamed', f.lines = 'many'",
                         "MATCH (f:Fn) WHERE f.name = 'renamed' RETURN f.id, f.lines, f.path"}),
      statements("Remove", {"MATCH (f:Fn {id: 'f15'}) REMOVE f.path, f.tags", "MATCH (f:Fn {id: 'f15'}) RETURN f"}),
      statements("CreateIntoTheType", {"CREATE (:Fn {id: 'new', name: 'fresh', score: 1.5, extra: true})",
                                       "MATCH (f:Fn) WHERE f.score > 1.0 AND f.score < 2.0 RETURN f.id, f.name, f.extra"}),
      statements("Delete", {"MATCH (f:Fn {id: 'f20'}) DETACH DELETE f", "MATCH (f:Fn) RETURN count(f), count(f.tags)"}),
      statements("IndexBuild", {"CREATE INDEX FOR (n:Fn) ON (n.path)",
                                "MATCH (f:Fn) WHERE f.path STARTS WITH 'src/pkg4/mod2' RETURN count(f)"}),
      statements("SchemaListing", {"CALL db.schema.nodeTypeProperties()", "CALL db.propertyKeys()"}),
      {"CopyThenWrite",
       [](SharedGraph& graph) {
         SharedGraph copy = std::make_shared<DirGraph>(*graph);
         std::string out = testing::statement_answer(*copy, "MATCH (f:Fn {id: 'f8'}) SET f.path = 'elsewhere'");
         out += testing::statement_answer(*copy, "MATCH (f:Fn {id: 'f8'}) RETURN f.path") + "\n";
         out += testing::statement_answer(*copy, "MATCH (f:Fn) WHERE f.path STARTS WITH 'src/pkg1' RETURN count(*)") + "\n";
         return out + testing::statement_answer(*graph, "MATCH (f:Fn {id: 'f8'}) RETURN f.path") + "\n";
       }},
  };
  return table;
}

// The call graph of a size saved, with the picture of the graph it was saved from: no operation changes
// either (each runs on graphs opened from the file), so each size is made and saved once.
struct SavedCallGraph {
  tessel::testing::TempDir dir;
  std::vector<std::string> picture;
  std::filesystem::path file() const { return dir / "g.tsl"; }
};

const SavedCallGraph& saved_call_graph(int functions) {
  static std::map<int, std::unique_ptr<SavedCallGraph>> made;
  std::unique_ptr<SavedCallGraph>& saved = made[functions];
  if (saved == nullptr) {
    auto fresh = std::make_unique<SavedCallGraph>();
    SharedGraph original = testing::call_graph(functions);
    if (auto written = save_graph_locked(original, fresh->file()); !written) {
      throw std::runtime_error("the call graph did not save: " + written.error().message);
    }
    fresh->picture = graph_picture(*original);
    saved = std::move(fresh);
  }
  return *saved;
}

class DeferredColumns : public ::testing::TestWithParam<std::tuple<Operation, int>> {};

// The same operation on the graph as opened and on the same graph with every column decoded first: same
// answers, same records after it, same bytes saved.
TEST_P(DeferredColumns, AnswerAsDecodedColumnsDo) {
  const auto& [operation, functions] = GetParam();
  tessel::testing::TempDir dir;
  const SavedCallGraph& original = saved_call_graph(functions);

  SharedGraph lazy = testing::open_saved(original.file());
  SharedGraph decoded = testing::open_saved(original.file());
  ASSERT_NE(lazy, nullptr);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(graph_picture(*decoded), original.picture);
  ASSERT_EQ(testing::deferred_columns(*decoded), 0u);
  ASSERT_GT(testing::deferred_columns(*lazy), 0u);

  EXPECT_EQ(operation.run(lazy), operation.run(decoded));
  EXPECT_EQ(graph_picture(*lazy), graph_picture(*decoded));
  ASSERT_TRUE(save_graph_locked(lazy, dir / "lazy.tsl").has_value());
  ASSERT_TRUE(save_graph_locked(decoded, dir / "decoded.tsl").has_value());
  EXPECT_EQ(file_bytes(dir / "lazy.tsl"), file_bytes(dir / "decoded.tsl"));
}

INSTANTIATE_TEST_SUITE_P(Operations, DeferredColumns,
                         ::testing::Combine(::testing::ValuesIn(operations()), ::testing::Values(300, 90'000)),
                         [](const auto& info) {
                           return std::get<0>(info.param).name + (std::get<1>(info.param) > 1000 ? "Framed" : "OneFrame");
                         });

// A graph saved without a change and opened again saves to the bytes it was opened from, its columns unread.
TEST(DeferredColumnsSave, UnreadColumnsSaveToTheSameBytes) {
  tessel::testing::TempDir dir;
  SharedGraph original = testing::call_graph(90'000);
  ASSERT_TRUE(save_graph_locked(original, dir / "g.tsl").has_value());
  SharedGraph lazy = testing::open_saved(dir / "g.tsl");
  ASSERT_NE(lazy, nullptr);
  ASSERT_GT(testing::deferred_columns(*lazy), 0u);
  ASSERT_TRUE(save_graph_locked(lazy, dir / "again.tsl").has_value());
  EXPECT_EQ(file_bytes(dir / "again.tsl"), file_bytes(dir / "g.tsl"));
}

// Readers side by side, each the first to read a column of the opened graph, or decoding the columns it names
// ahead while another reads them: every one answers what the graph holds.
TEST(DeferredColumnsThreads, FirstReadsSideBySideAnswerAlike) {
  tessel::testing::TempDir dir;
  SharedGraph original = testing::call_graph(90'000);
  ASSERT_TRUE(save_graph_locked(original, dir / "g.tsl").has_value());
  const std::vector<std::string> queries = {
      "MATCH (f:Fn) WHERE f.name = 'fn_4242' RETURN f.id, f.path, f.lines",
      "MATCH (f:Fn) WHERE f.path STARTS WITH 'src/pkg3/mod1' RETURN count(f), sum(f.lines)",
      "MATCH (f:Fn {id: 'f777'}) RETURN f.name, f.score, f.public, f.tags",
      "MATCH (f:Fn) WHERE f.lines = 7 RETURN count(f.path), min(f.name), max(f.score)",
  };
  std::vector<std::string> expected;
  for (const std::string& query : queries) expected.push_back(testing::statement_answer(*original, query));

  for (int round = 0; round < 3; ++round) {
    SharedGraph lazy = testing::open_saved(dir / "g.tsl");
    ASSERT_NE(lazy, nullptr);
    constexpr int kThreads = 8;
    const std::vector<std::string> answers = testing::answers_side_by_side(*lazy, queries, kThreads);
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(answers[t], expected[t % queries.size()]) << "round " << round;
  }
}

// A column whose saved bytes do not decode (the section's digest matches: a writer's fault) is found at the
// first statement that reads it: that statement, and every later one, a write or a save, fails with the
// error the open gave before columns were read lazily; what was read before it answers.
struct BrokenColumnCase {
  std::string name;
  int functions;
  std::function<void(SectionBytes&)> edit;
  std::string message;
};
void PrintTo(const BrokenColumnCase& c, std::ostream* os) { *os << c.name; }

class DeferredColumnFault : public ::testing::TestWithParam<BrokenColumnCase> {};

TEST_P(DeferredColumnFault, FailsAtFirstReadWithTheOpensError) {
  const BrokenColumnCase& broken_case = GetParam();
  tessel::testing::TempDir dir;
  SharedGraph original = testing::call_graph(broken_case.functions);
  ASSERT_TRUE(save_graph_locked(original, dir / "g.tsl").has_value());
  const auto broken = testing::with_section_payload(file_bytes(dir / "g.tsl"), "columns:Fn", broken_case.edit);
  ASSERT_FALSE(broken.empty());
  tessel::testing::write_file(dir / "broken.tsl", broken);

  SharedGraph graph = testing::open_saved(dir / "broken.tsl");
  ASSERT_NE(graph, nullptr);
  const std::string fine = "MATCH (f:Fn {id: 'f9'}) RETURN f.lines";
  EXPECT_EQ(testing::statement_answer(*graph, fine), fine + " -> [[9]]");
  // A statement reports it as the file fault it is, the open's own text after the kind.
  const std::string refused = " -> error: File I/O error: " + broken_case.message;
  for (const std::string& statement : {std::string("MATCH (f:Fn) WHERE f.path = 'x' RETURN f.id"), fine,
                                       std::string("MATCH (f:Fn {id: 'f9'}) SET f.lines = 1")}) {
    EXPECT_EQ(testing::statement_answer(*graph, statement), statement + refused);
  }
  const auto saved = save_graph_locked(graph, dir / "again.tsl");
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message, broken_case.message);
  EXPECT_FALSE(std::filesystem::exists(dir / "again.tsl"));
}

// The byte at `at` of the record of `path`.
std::function<void(SectionBytes&)> set_path_byte(std::size_t at, std::uint8_t value) {
  return [at, value](SectionBytes& payload) {
    for (const auto& record : storage::column_store::packed_records_within(payload)) {
      if (record.name == "path") payload[static_cast<std::size_t>(record.blob.data() - payload.data()) + at] = value;
    }
  };
}

// A text byte of `path` made invalid UTF-8: the text follows the row offsets and the end offset.
std::function<void(SectionBytes&)> break_path_text(int rows, std::size_t text_index = 0) {
  return set_path_byte(8 * (static_cast<std::size_t>(rows) + 1) + text_index, 0xFF);
}

// The text bytes of `path` in `call_graph(functions)`, whose function i lies in package i % 13. Counted per
// package, not per function: the table that asks for it is built at every start of the test binary.
std::uint64_t path_text_bytes(int functions) {
  std::uint64_t bytes = 0;
  for (int package = 0; package < 13; ++package) {
    const auto in_package = static_cast<std::uint64_t>(functions / 13 + (package < functions % 13 ? 1 : 0));
    bytes += in_package * (std::string("src/pkg" + std::to_string(package) + "/mod0.py").size() + 24);
  }
  return bytes;
}

// The end offset of `path` (the text's length) told 2^56 bytes longer than the text the record holds.
std::string end_offset_message(int functions) {
  const std::uint64_t held = path_text_bytes(functions) + static_cast<std::uint64_t>(functions);
  return "column 'path' (string): data+nulls has " + std::to_string(held) + " bytes; expected " +
         std::to_string(held + (std::uint64_t{1} << 56));
}

INSTANTIATE_TEST_SUITE_P(
    Columns, DeferredColumnFault,
    ::testing::Values(
        BrokenColumnCase{"OneFrame", 300, break_path_text(300),
                         "column 'path' contains invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 0"},
        BrokenColumnCase{"Framed", 90'000, break_path_text(90'000),
                         "column 'path' contains invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 0"},
        // Far into the text, where a later piece of a check side by side meets it.
        BrokenColumnCase{"FramedTextFarIn", 90'000, break_path_text(90'000, 2'000'001),
                         "column 'path' contains invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 2000001"},
        // Row 70,000's end offset past the text (its high byte set).
        BrokenColumnCase{"FramedOffset", 90'000, set_path_byte(8 * 70'000 + 7, 0x01),
                         "column 'path' has invalid string offset at index 70000"},
        BrokenColumnCase{"FramedEndOffset", 90'000, set_path_byte(8 * 90'000 + 7, 0x01), end_offset_message(90'000)}),
    [](const auto& info) { return info.param.name; });

// An opened graph reads the columns no statement has read yet from the file it was opened from, when a
// statement first needs them. A file replaced by a save (a new file renamed into place) leaves the open graph
// as it was; a file written over in place must be refused by the first statement that reads a changed column,
// never read as if it were the graph that was opened.

// Large enough that the section of `Fn` is cut into several frames.
constexpr int kFunctions = 90'000;

// `bytes` written over the file at `path` from its first byte, in place: the file is neither truncated nor
// replaced, so a mapping of it sees the new bytes.
void write_over_in_place(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    ASSERT_GT(n, 0);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// The saved file with every 'p' of the path texts turned into 'q': the same graph's shape, other texts.
std::vector<std::uint8_t> other_paths(const std::vector<std::uint8_t>& saved) {
  return testing::with_section_payload(saved, "columns:Fn", [](SectionBytes& payload) {
    for (const auto& record : storage::column_store::packed_records_within(payload)) {
      if (record.name != "path") continue;
      const auto at = static_cast<std::size_t>(record.blob.data() - payload.data());
      // The text follows the row offsets (one more than rows) and ends where the null flags begin.
      for (std::size_t i = at + 8 * (kFunctions + 1); i < at + record.blob.size() - kFunctions; ++i) {
        if (payload[i] == 'p') payload[i] = 'q';
      }
    }
  });
}

const std::string kPaths = "MATCH (f:Fn) WHERE f.id IN ['f1', 'f2'] RETURN f.id, f.path ORDER BY f.id";
const std::string kCount = "MATCH (f:Fn) RETURN count(*)";

// A graph saved to "g.tsl", the bytes of the same file with other paths, and the graph opened from the file.
class FileChangedAfterOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(save_graph_locked(original, dir / "g.tsl").has_value());
    changed = other_paths(tessel::testing::read_file(dir / "g.tsl"));
    ASSERT_FALSE(changed.empty());
    ASSERT_GE(changed.size(), std::filesystem::file_size(dir / "g.tsl") - 64) << "the files are of one layout";
    graph = testing::open_saved(dir / "g.tsl");
    ASSERT_NE(graph, nullptr);
  }
  tessel::testing::TempDir dir;
  SharedGraph original = testing::call_graph(kFunctions);
  std::vector<std::uint8_t> changed;
  SharedGraph graph;
};

TEST_F(FileChangedAfterOpen, WrittenInPlaceIsRefusedWhereAColumnIsRead) {
  write_over_in_place(dir / "g.tsl", changed);
  // What the open decoded needs nothing of the file.
  EXPECT_EQ(testing::statement_answer(*graph, kCount), kCount + " -> [[90000]]");
  EXPECT_EQ(testing::statement_answer(*graph, kPaths),
            kPaths + " -> error: File I/O error: the 'columns:Fn' section of this .tsl file changed after the graph "
                     "was opened from it: its columns are read from the file when first needed, and these bytes are "
                     "no longer the ones the open checked. Open the graph again.");
  // Opened again, the file is the graph it now holds.
  SharedGraph reopened = testing::open_saved(dir / "g.tsl");
  ASSERT_NE(reopened, nullptr);
  // The rows after the statement's text, with the paths' 'p' turned into 'q'.
  std::string expected = testing::statement_answer(*original, kPaths);
  for (std::size_t i = kPaths.size(); i < expected.size(); ++i) expected[i] = expected[i] == 'p' ? 'q' : expected[i];
  EXPECT_EQ(testing::statement_answer(*reopened, kPaths), expected);
}

TEST_F(FileChangedAfterOpen, ReplacedBySaveLeavesTheOpenGraph) {
  tessel::testing::write_file(dir / "next.tsl", changed);
  std::filesystem::rename(dir / "next.tsl", dir / "g.tsl");
  EXPECT_EQ(testing::statement_answer(*graph, kPaths), testing::statement_answer(*original, kPaths));
  EXPECT_EQ(testing::graph_picture(*graph), testing::graph_picture(*original));
}

}  // namespace
}  // namespace tessel::graph::io
