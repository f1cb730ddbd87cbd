/*
 * Saves a small code graph to a file, opens it again in a chosen storage mode and compares the
 * result with the graph it came from. The first two tests steer the working directory through
 * TMPDIR, so the variable has to be set before the open. The later ones compare listings of the
 * whole graph, which must come out the same whichever backend holds the data, and check the
 * backend kind apart from that. A mapped graph made directly from one in memory serves as the
 * source where a save from mapped mode is wanted.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "graph/io/metadata/file_metadata.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/engine/storage_modes.hpp"
#include "graph/languages/cypher/statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/statement/code_graph_by_value.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "support/graph_listing.hpp"
#include "support/mapped_mode_graph.hpp"
#include "support/scoped_env.hpp"

// Graph files opened in mapped mode: the column stores move into column files of a private working directory,
// the graph answers and takes writes as in memory, and a save records the mode it was made in.
namespace tessel::graph::io {
namespace {

using storage::BackendKind;
using storage::StorageMode;

// Lists one level only, in the unspecified order of directory_iterator, so callers may rely on the
// count or on a sole entry but not on positions. A missing directory throws, which ends the test
// as a failure.
std::vector<std::filesystem::path> entries(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) found.push_back(entry.path());
  return found;
}

// Follows one mapped open from the creation of its directory to its removal, with the graph
// released by hand in between.
TEST(MappedModeOpen, ColumnFilesLieInAPrivateDirectoryGoneWithTheGraph) {
  tessel::testing::TempDir dir;
  const auto file = tessel::testing::saved_graph_file(languages::cypher::statement::testing::build_code_graph(), dir);
  // dir is also handed to saved_graph_file, so the working directory goes into a subdirectory that
  // starts empty; what turns up there comes from the open alone.
  const auto temporary = dir.path() / "tmp";
  std::filesystem::create_directory(temporary);
  // Has to stand before the open, which is when the location is chosen, and stays in force to the
  // end of the test.
  const tessel::testing::ScopedEnv tmpdir("TMPDIR", temporary.c_str());
  auto graph = tessel::testing::open_graph_file(file, StorageMode::Mapped);
  ASSERT_EQ(graph_backend(*graph).kind(), BackendKind::Mapped);
  const auto made = entries(temporary);
  // An ASSERT, because made[0] is read from here on.
  ASSERT_EQ(made.size(), 1u);
  EXPECT_TRUE(made[0].filename().string().starts_with("tessel-mapped-")) << made[0];
  struct stat info {};
  // lstat does not follow a symbolic link, so a link that points to a directory would fail the
  // S_ISDIR check.
  ASSERT_EQ(::lstat(made[0].c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The mask keeps the set-user, set-group and sticky bits along with the nine permission bits, so
  // the mode must be exactly 0700: full access for the owner and nothing else.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(info.st_uid, ::getuid());
  std::size_t mapped_stores = 0;
  for (const auto& [type, store] : storage::storage_column_stores(graph_backend(*graph))) {
    ASSERT_NE(store->mapped_base, nullptr);
    const std::string path = store->mapped_base->bytes->path().string();
    // The slash closes the directory name. Without it a file in a sibling whose name merely begins
    // the same way, such as "x-12" beside "x-1", would pass.
    EXPECT_TRUE(path.starts_with(made[0].string() + "/")) << path;
    ++mapped_stores;
  }
  EXPECT_EQ(mapped_stores, 3u) << "Function, Class and File";
  // Reads a property while the files still exist; the store checks above look only at where the
  // files lie.
  EXPECT_FALSE(tessel::testing::statement_rows(*graph, "MATCH (f:Function) RETURN f.name").empty());
  // Releasing the graph must remove the directory itself and not just its files, since an empty
  // directory left behind would still be an entry of temporary.
  graph.reset();
  EXPECT_TRUE(entries(temporary).empty());
}

// An open that cannot make its working directory gives an error that names the place, and does not
// fall back to a graph in memory.
TEST(MappedModeOpen, NoWorkingDirectoryIsNoGraph) {
  tessel::testing::TempDir dir;
  const auto file = tessel::testing::saved_graph_file(languages::cypher::statement::testing::build_code_graph(), dir);
  const auto missing = dir.path() / "missing";
  const tessel::testing::ScopedEnv tmpdir("TMPDIR", missing.c_str());
  // Calls the engine directly, since the error text itself is under test.
  const auto loaded = engine::open_graph_in_mode(file, engine::StorageMode::mapped);
  ASSERT_FALSE(loaded.has_value());
  // The ending is built from ENOENT by the same conversion, so the test does not depend on the
  // platform's wording for it.
  EXPECT_EQ(loaded.error(), "creating a private working directory under '" + missing.string() + "': " +
                                        error::IoError::from_errno(ENOENT).message);
  // The parent directory must already exist; the open does not create it on the way.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// One path through save and open. In memory_mapped, for instance, the graph is saved from Default,
// nothing is recorded, Mapped is asked for and a Mapped backend opens.
struct ReopenCase {
  const char* name;
  StorageMode saved_from;
  // With no value the choice is left to the file.
  std::optional<StorageMode> asked;
  std::optional<std::string> recorded;  // the saved record's storage mode
  BackendKind opened;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReopenCase; failures then show the name and not raw bytes.
void PrintTo(const ReopenCase& c, std::ostream* os) { *os << c.name; }

class MappedModeReopen : public ::testing::TestWithParam<ReopenCase> {};

// A graph file opens in the mode asked for, or else in the mode it was saved from.
TEST_P(MappedModeReopen, OpensInTheModeAskedForOrTheOneRecorded) {
  const ReopenCase& c = GetParam();
  const dir_graph::DirGraph built = languages::cypher::statement::testing::build_code_graph();
  tessel::testing::TempDir dir;
  tessel::testing::MappedModeGraph mapped = tessel::testing::mapped_mode_graph(built);
  // A reference into either graph, so both must live until the save is done. The mapped one is
  // built in every case, even when it is not the source.
  const dir_graph::DirGraph& source = c.saved_from == StorageMode::Mapped ? *mapped.graph : built;
  // Checks the record before any file is involved, which separates a wrong record from a wrong
  // open.
  EXPECT_EQ(metadata::build_file_metadata(source, 1).storage_mode, c.recorded);
  const auto file = tessel::testing::saved_graph_file(source, dir);
  const auto opened = tessel::testing::open_graph_file(file, c.asked);
  EXPECT_EQ(graph_backend(*opened).kind(), c.opened);
  // Compared with built and not with source, so a loss on the way into mapped mode would show as
  // well.
  EXPECT_EQ(tessel::testing::whole_graph_listing(*opened), tessel::testing::whole_graph_listing(built));
}

// All four pairs of source mode and request. mapped_in_memory shows that the request wins over the
// record: "mapped" is recorded, Default is asked for and a Memory backend opens.
INSTANTIATE_TEST_SUITE_P(
    Cases, MappedModeReopen,
    ::testing::Values(ReopenCase{"mapped_as_saved", StorageMode::Mapped, std::nullopt, "mapped", BackendKind::Mapped},
                      ReopenCase{"mapped_in_memory", StorageMode::Mapped, StorageMode::Default, "mapped", BackendKind::Memory},
                      ReopenCase{"memory_as_saved", StorageMode::Default, std::nullopt, std::nullopt, BackendKind::Memory},
                      ReopenCase{"memory_mapped", StorageMode::Default, StorageMode::Mapped, std::nullopt, BackendKind::Mapped}),
    [](const auto& info) { return std::string(info.param.name); });

// Writes of every kind reach a mapped graph as they reach the graph in memory, and a save and a new open keep
// them: changed and removed cells over the mapped files, new rows, new types, removed nodes and relationships,
// and a property of two kinds in one type (a column the file cannot hold, kept in memory).
TEST(MappedModeOpen, TakesWritesAsTheGraphInMemoryAndKeepsThemThroughASave) {
  dir_graph::DirGraph memory = languages::cypher::statement::testing::build_code_graph();
  // Must run before the mapped graph is made from memory, so that both start with the same two
  // Mixed rows, one holding a number and one a string.
  ASSERT_TRUE(languages::cypher::write::execute_mut(memory, "CREATE (:Mixed {v: 1}), (:Mixed {v: 'one'})", {}));
  tessel::testing::MappedModeGraph mapped = tessel::testing::mapped_mode_graph(memory);
  const auto mixed = storage::storage_column_store(graph_backend(*mapped.graph), storage::InternedKey::from_name("Mixed"));
  ASSERT_NE(mixed, nullptr);
  EXPECT_EQ(mixed->mapped_base, nullptr) << "a column of two kinds stays in memory";
  // Every write below goes through this reference, and so do the later checks and the save.
  dir_graph::DirGraph& writer = dir_graph::make_mut(mapped.graph);
  // Order matters: the node 'new' must exist before the statement that links it to 'util'. The
  // last one gives both Mixed rows a third kind of value.
  for (const char* text : {
           "MATCH (f:Function {name: 'util'}) SET f.lines = 50, f.note = 'changed'",
           "MATCH (f:Function {name: 'main'}) REMOVE f.lines",
           "MATCH (f:Function {name: 'lonely'}) DETACH DELETE f",
           "MATCH (:Function {name: 'ping'})-[r:CALLS]->() DELETE r",
           "CREATE (:Function {id: 'fn:new', name: 'new', lines: 4})",
           "MATCH (a:Function {name: 'new'}), (b:Function {name: 'util'}) CREATE (a)-[:CALLS {line: 7}]->(b)",
           "CREATE (:Module {name: 'm'})",
           "MATCH (m:Mixed) SET m.v = 2.5",
       }) {
    const auto want = languages::cypher::write::execute_mut(memory, text, {});
    const auto got = languages::cypher::write::execute_mut(writer, text, {});
    ASSERT_TRUE(want.has_value() && got.has_value()) << text;
    // A write must not turn the graph into one held in memory; the listings alone would not reveal
    // that.
    EXPECT_EQ(graph_backend(writer).kind(), BackendKind::Mapped);
    // Compared after each statement, so the message names the first one that makes the graphs
    // differ.
    EXPECT_EQ(tessel::testing::whole_graph_listing(writer), tessel::testing::whole_graph_listing(memory)) << text;
  }
  tessel::testing::TempDir dir;
  // No mode is asked for, so a Mapped backend can only come from what the save recorded.
  const auto reopened = tessel::testing::open_graph_file(tessel::testing::saved_graph_file(writer, dir), std::nullopt);
  EXPECT_EQ(graph_backend(*reopened).kind(), BackendKind::Mapped);
  EXPECT_EQ(tessel::testing::whole_graph_listing(*reopened), tessel::testing::whole_graph_listing(memory));
}

}  // namespace
}  // namespace tessel::graph::io
