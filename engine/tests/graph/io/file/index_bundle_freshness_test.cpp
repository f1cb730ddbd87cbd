#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "datatypes/data_frame.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/persisted_equality.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/mutation/batch_entry.hpp"
#include "graph/storage/disk/generation_layout.hpp"
#include "graph/storage/disk/property_index.hpp"
#include "support/cypher_write.hpp"
#include "support/disk_mode_graph.hpp"
#include "support/graph_listing.hpp"

// Which persisted equality bundles of a reopened disk root each kind of write leaves fresh: a write makes
// stale the bundles of the (type, property) pairs it wrote, and of the whole type only when it changed the
// type's members or titles. A fresh bundle is shared into the next generation as the same file; a stale one
// is written again from the nodes, and the rows after the next open are those of the graph in memory.
namespace tessel::graph::io::bundle_freshness {
namespace {

namespace fs = std::filesystem;
namespace disk = storage::disk;
using datatypes::Value;
using dir_graph::DirGraph;
using dir_graph::PropertyIndexKey;

// Fruit with two indexed texts (`name`, which falls back to the title, and `colour`) and an unindexed
// integer `n`; one Tag with an indexed `name`. Three bundles, two of them on the same type.
DirGraph fruit_graph() {
  DirGraph graph = DirGraph::new_empty();
  for (const char* text : {"CREATE (:Fruit {id: 'f1', name: 'apple', colour: 'red', n: 1}),"
                  " (:Fruit {id: 'f2', name: 'banana', colour: 'yellow', n: 2}),"
                  " (:Fruit {id: 'f3', title: 'fig', colour: 'purple', n: 3}), (:Tag {id: 't1', name: 'sweet'})",
                  "CREATE INDEX FOR (n:Fruit) ON (n.name)", "CREATE INDEX FOR (n:Fruit) ON (n.colour)",
                  "CREATE INDEX FOR (n:Tag) ON (n.name)"})
    tessel::testing::run_write(graph, text);
  return graph;
}

const PropertyIndexKey kBundles[] = {{"Fruit", "name"}, {"Fruit", "colour"}, {"Tag", "name"}};

// A batch of Fruit rows keyed by id, written with the given conflict handling; a title column when named.
std::function<void(DirGraph&)> fruit_batch(std::vector<std::string> columns, std::vector<std::vector<Value>> rows,
                                           const char* conflict, std::optional<std::string> title = std::nullopt) {
  return [=](DirGraph& graph) {
    auto frame = datatypes::DataFrame::from_rows(columns, rows);
    ASSERT_TRUE(frame.has_value()) << frame.error();
    auto written = mutation::add_nodes(graph, std::move(*frame), "Fruit", "id", title, conflict);
    ASSERT_TRUE(written.has_value()) << written.error();
  };
}

// The batch written under a column memory budget so small that the batch's end moves the stores to files.
std::function<void(DirGraph&)> spilled(std::function<void(DirGraph&)> write) {
  return [write](DirGraph& graph) {
    graph_set_column_memory_budget(graph, 1);
    write(graph);
    graph_set_column_memory_budget(graph, std::nullopt);
  };
}

std::function<void(DirGraph&)> statements(std::vector<std::string> texts) {
  return [texts](DirGraph& graph) {
    for (const std::string& text : texts) tessel::testing::run_write(graph, text);
  };
}

struct WriteCase {
  const char* name;
  std::function<void(DirGraph&)> write;
  // Fresh after the write, in the order of kBundles.
  std::vector<bool> fresh;
};

fs::path generation_of(const tessel::testing::DiskModeGraph& root) {
  auto current = disk::read_current_generation(root.dir->path() / "graph");
  EXPECT_TRUE(current.has_value());
  return current ? current->directory : fs::path();
}

ino_t keys_inode(const fs::path& generation, const PropertyIndexKey& key) {
  const auto paths = disk::bundle_member_paths(
      generation, disk::property_index_v2_identity(disk::kTypedBundlePrefix,
                                                   disk::PropertyIndexIdentity::typed(key.node_type, key.property)));
  struct stat info {};
  return ::lstat(paths.keys.c_str(), &info) == 0 ? info.st_ino : 0;
}

const char* kQueries[] = {
    "MATCH (n:Fruit {name: 'apple'}) RETURN n.id ORDER BY n.id",
    "MATCH (n:Fruit {name: 'fig'}) RETURN n.id ORDER BY n.id",
    "MATCH (n:Fruit) WHERE n.name IN ['banana', 'kiwi', 'plum'] RETURN n.id ORDER BY n.id",
    "MATCH (n:Fruit {colour: 'red'}) RETURN n.id ORDER BY n.id",
    "MATCH (n:Fruit) WHERE n.colour IN ['green', 'yellow', 'purple', 'blue'] RETURN n.id, n.colour ORDER BY n.id",
    "MATCH (n:Fruit) RETURN n.id, n.name, n.colour, n.n ORDER BY n.id",
    "MATCH (n:Tag {name: 'sweet'}) RETURN n.id",
    "MATCH (n:Tag {name: 'sour'}) RETURN n.id",
};

std::vector<std::string> all_rows(const DirGraph& graph) { return tessel::testing::statements_rows(graph, kQueries); }

class IndexBundleFreshness : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IndexBundleFreshness, AWriteMakesStaleOnlyWhatItTouched) {
  DirGraph memory = fruit_graph();
  GetParam().write(memory);
  auto root = tessel::testing::reopened_disk_mode_graph(fruit_graph());
  const fs::path before = generation_of(root);
  GetParam().write(*root.graph);
  for (std::size_t i = 0; i < std::size(kBundles); ++i) {
    EXPECT_EQ(dir_graph::persisted_equality_is_fresh(*root.graph, kBundles[i]), GetParam().fresh[i])
        << kBundles[i].node_type << "." << kBundles[i].property;
  }
  EXPECT_EQ(all_rows(*root.graph), all_rows(memory));

  auto saved = save_disk_dir_graph(*root.graph);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  const fs::path after = generation_of(root);
  ASSERT_NE(before, after);
  for (std::size_t i = 0; i < std::size(kBundles); ++i) {
    const ino_t old_file = keys_inode(before, kBundles[i]);
    ASSERT_NE(old_file, 0u);
    EXPECT_EQ(keys_inode(after, kBundles[i]) == old_file, GetParam().fresh[i])
        << kBundles[i].node_type << "." << kBundles[i].property << ": shared into the new generation";
  }

  root.graph.reset();
  auto opened = load_disk_graph_dir(root.dir->path() / "graph");
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  for (const PropertyIndexKey& key : kBundles)
    EXPECT_TRUE((*opened)->persisted_equality().contains(key));
  EXPECT_EQ(all_rows(**opened), all_rows(memory));
  EXPECT_EQ(tessel::testing::whole_graph_listing(**opened), tessel::testing::whole_graph_listing(memory));
}

INSTANTIATE_TEST_SUITE_P(
    Writes, IndexBundleFreshness,
    ::testing::Values(
        WriteCase{"SetAnIndexedProperty", statements({"MATCH (n:Fruit {id: 'f1'}) SET n.colour = 'green'"}),
                  {true, false, true}},
        WriteCase{"SetAnUnindexedProperty", statements({"MATCH (n:Fruit) WHERE n.n >= 2 SET n.n = n.n + 100"}),
                  {true, true, true}},
        // The name is written as the node's title too: a retitling, which the type's every index reads.
        WriteCase{"SetTheNameProperty", statements({"MATCH (n:Fruit {id: 'f2'}) SET n.name = 'kiwi'"}),
                  {false, false, true}},
        WriteCase{"MergeAMap", statements({"MATCH (n:Fruit {id: 'f2'}) SET n += {colour: 'blue', n: 20}"}),
                  {true, false, true}},
        WriteCase{"MergeAMapOfUnindexedProperties", statements({"MATCH (n:Fruit {id: 'f2'}) SET n += {n: 20, w: 1.5}"}),
                  {true, true, true}},
        // The title is no property of the map: a node without a name keeps falling back to it.
        WriteCase{"ReplaceByAMap", statements({"MATCH (n:Fruit {id: 'f3'}) SET n = {colour: 'blue'}"}),
                  {true, false, true}},
        WriteCase{"RemoveAnIndexedProperty", statements({"MATCH (n:Fruit {id: 'f1'}) REMOVE n.colour"}),
                  {true, false, true}},
        WriteCase{"RemoveAnUnindexedProperty", statements({"MATCH (n:Fruit {id: 'f1'}) REMOVE n.n"}),
                  {true, true, true}},
        WriteCase{"Retitle", statements({"MATCH (n:Fruit {id: 'f3'}) SET n.title = 'pear'"}), {false, false, true}},
        WriteCase{"AddALabel", statements({"MATCH (n:Fruit {id: 'f1'}) SET n:Ripe"}), {true, true, true}},
        WriteCase{"AddARelationship",
                  statements({"MATCH (a:Fruit {id: 'f1'}), (b:Tag {id: 't1'}) CREATE (a)-[:TAGGED {w: 1}]->(b)"}),
                  {true, true, true}},
        WriteCase{"AddANode", statements({"CREATE (:Fruit {id: 'f4', name: 'apple', colour: 'green', n: 4})"}),
                  {false, false, true}},
        WriteCase{"DeleteANode", statements({"MATCH (n:Fruit {id: 'f2'}) DELETE n"}), {false, false, true}},
        WriteCase{"DetachDeleteANode",
                  statements({"MATCH (a:Fruit {id: 'f1'}), (b:Tag {id: 't1'}) CREATE (a)-[:TAGGED]->(b)",
                              "MATCH (n:Fruit {id: 'f1'}) DETACH DELETE n"}),
                  {false, false, true}},
        WriteCase{"AnotherType", statements({"MATCH (n:Tag {id: 't1'}) SET n.name = 'sour'"}), {true, true, false}},
        WriteCase{"BatchUpdateOfAnIndexedProperty",
                  fruit_batch({"id", "colour"}, {{Value::string("f1"), Value::string("blue")}}, "update"),
                  {true, false, true}},
        WriteCase{"BatchUpdateOfAnUnindexedProperty",
                  fruit_batch({"id", "n"}, {{Value::string("f1"), Value::int64(9)}, {Value::string("f3"), Value::int64(8)}},
                              "update"),
                  {true, true, true}},
        WriteCase{"BatchUpdateWithTheTitlesItHolds",
                  fruit_batch({"id", "title", "n"}, {{Value::string("f3"), Value::string("fig"), Value::int64(30)}},
                              "update", "title"),
                  {true, true, true}},
        WriteCase{"BatchUpdateThatRetitles",
                  fruit_batch({"id", "title", "n"}, {{Value::string("f3"), Value::string("plum"), Value::int64(30)}},
                              "update", "title"),
                  {false, false, true}},
        WriteCase{"BatchUpdateMovedToFiles",
                  spilled(fruit_batch({"id", "n"}, {{Value::string("f2"), Value::int64(7)}}, "update")),
                  {true, true, true}},
        WriteCase{"BatchReplace",
                  fruit_batch({"id", "name"}, {{Value::string("f2"), Value::string("kiwi")}}, "replace"),
                  {false, false, true}},
        WriteCase{"BatchAddsANode",
                  fruit_batch({"id", "colour"}, {{Value::string("f9"), Value::string("red")}}, "update"),
                  {false, false, true}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel::graph::io::bundle_freshness
