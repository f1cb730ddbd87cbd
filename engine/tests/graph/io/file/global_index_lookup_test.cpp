#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/persisted_global.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/disk/generation_layout.hpp"
#include "graph/storage/disk/property_index.hpp"
#include "graph/storage/disk/writer_lock.hpp"
#include "graph/storage/disk_graph.hpp"
#include "graph/storage/mapped/io_error.hpp"
#include "support/cypher_write.hpp"
#include "support/disk_mode_graph.hpp"
#include "support/graph_listing.hpp"

// Label-free lookups of a disk root through its global indexes of "title", "nid" (which every save ensures),
// "name" and "when" (built here once, then kept by the saves' refresh): whatever state the indexes are in (fresh,
// stale after a write, pending after a failed build, removed or damaged on disk), a statement gives the rows
// of the same statement on the graph in memory, which walks every node; EXPLAIN names the global index
// exactly where the scan reads it.
namespace tessel::graph::io::global_index_lookup {
namespace {

namespace fs = std::filesystem;
namespace disk = storage::disk;
using dir_graph::DirGraph;

// Titles, nids and names over four types: texts shared across types, a prefix run ("alpha", "alphabet"),
// the empty text, an integer, a text that spells a date, and nodes without a name whose title stands in.
DirGraph code_graph() {
  DirGraph graph = DirGraph::new_empty();
  tessel::testing::run_write(
      graph,
      "CREATE (:Function {id: 'f1', title: 'alpha', nid: 'N-1'}),"
      " (:Function {id: 'f2', title: 'alphabet', nid: 'N-2', name: 'beta'}),"
      " (:Class {id: 'c1', title: 'alpha', nid: 7}), (:Class {id: 'c2', title: '', nid: ''}),"
      " (:Module {id: 'm1', name: 'gamma', nid: 'N-3'}), (:Module {id: 'm2', title: 'beta'}),"
      " (:Doc {id: 'd1', title: '2024-01-02', nid: 'N-1'}), (:Doc {id: 'd2', title: 'zeta', when: date('2024-01-02')})");
  return graph;
}

struct Lookup {
  const char* statement;
  const char* seek;  // the EXPLAIN row naming the global index on a fresh root, or none
  const char* fallback = nullptr;  // the one named when the first cannot serve
};

const Lookup kLookups[] = {
    {"MATCH (n {title: 'alpha'}) RETURN n.id ORDER BY n.id", "(title) global equality"},
    {"MATCH (n) WHERE n.nid = 'N-1' RETURN n.id ORDER BY n.id", "(nid) global equality"},
    // The map is read in name order: the nid serves, the title is tested per candidate.
    {"MATCH (n {title: 'alpha', nid: 'N-1'}) RETURN n.id", "(nid) global equality", "(title) global equality"},
    {"MATCH (n {name: 'beta'}) RETURN n.id ORDER BY n.id", "(name) global equality"},
    {"MATCH (n) WHERE n.title STARTS WITH 'alp' RETURN n.id ORDER BY n.id", "(title) global prefix"},
    {"MATCH (n {title: 'omega'}) RETURN n.id", "(title) global equality"},
    {"MATCH (n {nid: 7}) RETURN n.id", nullptr},
    {"MATCH (n {title: ''}) RETURN n.id", nullptr},
    {"MATCH (n) WHERE n.title STARTS WITH '' RETURN n.id ORDER BY n.id", nullptr},
    {"MATCH (n {title: '2024-01-02'}) RETURN n.id ORDER BY n.id", nullptr},
    // A text spelling a date equals a stored date, which no text index holds.
    {"MATCH (n {when: '2024-01-02'}) RETURN n.id", nullptr},
};

std::vector<std::string> lookup_rows(const DirGraph& graph) {
  std::vector<std::string> rows;
  for (const Lookup& lookup : kLookups) {
    rows.push_back(std::string("-- ") + lookup.statement);
    for (std::string& row : tessel::testing::statement_rows(graph, lookup.statement)) rows.push_back(std::move(row));
  }
  return rows;
}

// The global index each lookup's EXPLAIN names, "-" for none.
std::vector<std::string> seeks(const DirGraph& graph) {
  std::vector<std::string> out;
  for (const Lookup& lookup : kLookups) {
    std::string seek = "-";
    for (const std::string& row : tessel::testing::statement_rows(graph, std::string("EXPLAIN ") + lookup.statement)) {
      const std::size_t at = row.find("IndexSeek (");
      if (at != std::string::npos) seek = row.substr(at + 10, row.find('"', at) - at - 10);
    }
    out.push_back(seek);
  }
  return out;
}

std::vector<std::string> fresh_seeks() {
  std::vector<std::string> out;
  for (const Lookup& lookup : kLookups) out.push_back(lookup.seek != nullptr ? lookup.seek : "-");
  return out;
}

std::vector<std::string> no_seeks() { return std::vector<std::string>(std::size(kLookups), "-"); }

// Only the lookups of properties other than those given keep their index.
std::vector<std::string> seeks_without(const std::vector<std::string>& properties) {
  const auto usable = [&](const char* seek) {
    return seek != nullptr && std::none_of(properties.begin(), properties.end(), [&](const std::string& property) {
             return std::string_view(seek).starts_with("(" + property + ")");
           });
  };
  std::vector<std::string> out;
  for (const Lookup& lookup : kLookups)
    out.push_back(usable(lookup.seek) ? lookup.seek : usable(lookup.fallback) ? lookup.fallback : "-");
  return out;
}

fs::path generation_of(const tessel::testing::DiskModeGraph& root) {
  auto current = disk::read_current_generation(root.dir->path() / "graph");
  EXPECT_TRUE(current.has_value());
  return current ? current->directory : fs::path();
}

void save(DirGraph& graph) {
  auto saved = save_disk_dir_graph(graph);
  ASSERT_TRUE(saved.has_value()) << saved.error();
}

void reopen(tessel::testing::DiskModeGraph& root) {
  root.graph.reset();
  auto opened = load_disk_graph_dir(root.dir->path() / "graph");
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  root.graph = std::move(*opened);
}

// The fixture as a saved root with a global "name" index beside the two every save writes, opened again.
tessel::testing::DiskModeGraph saved_root() {
  auto root = tessel::testing::disk_mode_graph(code_graph());
  for (const char* property : {"name", "when"}) {
    auto built = dir_graph::build_global_index(*root.graph, property);
    EXPECT_TRUE(built.has_value()) << built.error().message;
  }
  save(*root.graph);
  reopen(root);
  return root;
}

struct StateCase {
  const char* name;
  std::function<void(tessel::testing::DiskModeGraph&, DirGraph& memory)> arrange;
  std::vector<std::string> seeks;
};
void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

std::function<void(tessel::testing::DiskModeGraph&, DirGraph&)> write_both(std::string statement) {
  return [statement](tessel::testing::DiskModeGraph& root, DirGraph& memory) {
    tessel::testing::run_write(*root.graph, statement);
    tessel::testing::run_write(memory, statement);
  };
}

// The root reopened after one member of its "title" bundle was changed by `damage`.
std::function<void(tessel::testing::DiskModeGraph&, DirGraph&)> damaged(int member,
                                                                         std::function<void(const fs::path&)> damage) {
  return [=](tessel::testing::DiskModeGraph& root, DirGraph&) {
    const disk::BundlePaths paths = disk::global_index_bundle_paths(generation_of(root), "title");
    const fs::path* members[] = {&paths.meta, &paths.keys, &paths.offsets, &paths.ids};
    damage(*members[member]);
    reopen(root);
  };
}

void flip_middle_byte(const fs::path& file) {
  std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
  const auto middle = static_cast<std::streamoff>(fs::file_size(file) / 2);
  stream.seekg(middle);
  const char byte = static_cast<char>(stream.get() ^ 0x10);
  stream.seekp(middle);
  stream.put(byte);
}

void cut_last_byte(const fs::path& file) { fs::resize_file(file, fs::file_size(file) - 1); }

class GlobalIndexLookup : public ::testing::TestWithParam<StateCase> {};

TEST_P(GlobalIndexLookup, GivesTheRowsOfTheWalkOverAllNodes) {
  DirGraph memory = code_graph();
  auto root = saved_root();
  GetParam().arrange(root, memory);
  EXPECT_EQ(lookup_rows(*root.graph), lookup_rows(memory));
  EXPECT_EQ(seeks(*root.graph), GetParam().seeks);
  EXPECT_EQ(seeks(memory), no_seeks());

  // The next save writes every index the lookups could not use again.
  save(*root.graph);
  reopen(root);
  EXPECT_EQ(lookup_rows(*root.graph), lookup_rows(memory));
  EXPECT_EQ(seeks(*root.graph), fresh_seeks());
}

INSTANTIATE_TEST_SUITE_P(
    States, GlobalIndexLookup,
    ::testing::Values(
        StateCase{"Fresh", [](auto&, auto&) {}, fresh_seeks()},
        // Another property of a node: no global index reads it.
        StateCase{"AnotherPropertyWritten", write_both("MATCH (n {id: 'f1'}) SET n.colour = 'red'"), fresh_seeks()},
        StateCase{"NidWritten", write_both("MATCH (n {id: 'm1'}) SET n.nid = 'N-1'"), seeks_without({"nid"})},
        // A title is read by every global index ("name" falls back to it): all of them are stale.
        StateCase{"Retitled", write_both("MATCH (n {id: 'm1'}) SET n.title = 'alpha'"), no_seeks()},
        StateCase{"NodeAdded", write_both("CREATE (:Extra {id: 'e1', title: 'alpha', nid: 'N-1', name: 'beta'})"),
                  no_seeks()},
        StateCase{"NodeRemoved", write_both("MATCH (n {id: 'f1'}) DETACH DELETE n"), no_seeks()},
        StateCase{"BundleRemoved",
                  [](tessel::testing::DiskModeGraph& root, DirGraph&) {
                    const disk::BundlePaths paths = disk::global_index_bundle_paths(generation_of(root), "title");
                    fs::remove(paths.ids);
                    reopen(root);
                  },
                  seeks_without({"title"})},
        StateCase{"MetaFlipped", damaged(0, flip_middle_byte), seeks_without({"title"})},
        StateCase{"KeysFlipped", damaged(1, flip_middle_byte), seeks_without({"title"})},
        StateCase{"OffsetsFlipped", damaged(2, flip_middle_byte), seeks_without({"title"})},
        StateCase{"IdsFlipped", damaged(3, flip_middle_byte), seeks_without({"title"})},
        StateCase{"MetaCut", damaged(0, cut_last_byte), seeks_without({"title"})},
        StateCase{"KeysCut", damaged(1, cut_last_byte), seeks_without({"title"})},
        StateCase{"OffsetsCut", damaged(2, cut_last_byte), seeks_without({"title"})},
        StateCase{"IdsCut", damaged(3, cut_last_byte), seeks_without({"title"})}),
    [](const auto& info) { return std::string(info.param.name); });

// The "title" bundle under its legacy name, with a legacy metadata file (entry count and key bytes only).
TEST(GlobalIndexLookupLegacy, ALegacyBundleIsReadAndWrittenAgainInTheCurrentForm) {
  DirGraph memory = code_graph();
  auto root = saved_root();
  const fs::path generation = generation_of(root);
  const disk::BundlePaths current = disk::global_index_bundle_paths(generation, "title");
  const disk::BundlePaths legacy = disk::bundle_member_paths(generation, "global_index_title");
  auto meta = disk::property_index_v2_meta_parse(current.meta);
  ASSERT_TRUE(meta.has_value()) << meta.error().message;
  {
    std::ofstream out(legacy.meta, std::ios::binary);
    for (const std::uint64_t field : {meta->entry_count, meta->key_bytes})
      for (int i = 0; i < 8; ++i) out.put(static_cast<char>((field >> (8 * i)) & 0xFF));
  }
  fs::rename(current.keys, legacy.keys);
  fs::rename(current.offsets, legacy.offsets);
  fs::rename(current.ids, legacy.ids);
  fs::remove(current.meta);
  reopen(root);
  EXPECT_EQ(lookup_rows(*root.graph), lookup_rows(memory));
  EXPECT_EQ(seeks(*root.graph), fresh_seeks());

  save(*root.graph);
  EXPECT_TRUE(fs::exists(disk::global_index_bundle_paths(generation_of(root), "title").meta));
  EXPECT_FALSE(fs::exists(disk::bundle_member_paths(generation_of(root), "global_index_title").meta));
}

struct FailureCase {
  const char* name;
  const char* blocked;  // the property whose bundle cannot be written
  const char* write;    // run before the save, or none
  const char* text;     // the save's failure text before the file system's
  std::vector<std::string> seeks;  // after the failed save
  std::vector<std::string> after;  // after the next save, reopened
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class GlobalIndexBuildFailure : public ::testing::TestWithParam<FailureCase> {};

// A directory where the bundle's keys file goes: the build cannot write it. The save fails with the step's
// text, the lookups of the property go to the walk, and the save after the obstacle is gone succeeds.
TEST_P(GlobalIndexBuildFailure, FailsTheSaveWithItsTextAndLeavesTheIndexUnused) {
  const FailureCase& c = GetParam();
  DirGraph memory = code_graph();
  auto root = c.write == nullptr ? tessel::testing::disk_mode_graph(code_graph()) : saved_root();
  if (c.write != nullptr) {
    tessel::testing::run_write(*root.graph, c.write);
    tessel::testing::run_write(memory, c.write);
  }
  storage::DiskGraph* disk = graph_backend_for_write(*root.graph).disk_for_write();
  ASSERT_TRUE(disk::disk_prepare_write(disk->write_state).has_value());
  const fs::path obstacle = disk::global_index_bundle_paths(disk->write_state.working_dir->path(), c.blocked).keys;
  fs::create_directories(obstacle / "occupied");

  auto saved = save_disk_dir_graph(*root.graph);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), std::string(c.text) + storage::mapped::IoError::from_errno(EISDIR).message);
  EXPECT_EQ(lookup_rows(*root.graph), lookup_rows(memory));
  EXPECT_EQ(seeks(*root.graph), c.seeks);

  fs::remove_all(obstacle);
  save(*root.graph);
  reopen(root);
  EXPECT_EQ(lookup_rows(*root.graph), lookup_rows(memory));
  EXPECT_EQ(seeks(*root.graph), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, GlobalIndexBuildFailure,
    ::testing::Values(FailureCase{"Title", "title", nullptr, "title index build failed: ", no_seeks(),
                                  seeks_without({"name"})},
                      // The title index was written before: it serves while the nid index is pending.
                      FailureCase{"Nid", "nid", nullptr, "nid index build failed: ", seeks_without({"nid", "name"}),
                                  seeks_without({"name"})},
                      // The stale "name" index is the refresh's first rebuild; pending, it is built by the next.
                      FailureCase{"Refresh", "name", "MATCH (n {id: 'm2'}) SET n.title = 'delta'",
                                  "property index rebuild failed: ", no_seeks(), fresh_seeks()}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel::graph::io::global_index_lookup
