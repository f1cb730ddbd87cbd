#include "graph/dir_graph/dead_rows.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graph/dir_graph/store_reads.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/disk_graph.hpp"
#include "support/cypher_write.hpp"
#include "support/disk_mode_graph.hpp"
#include "support/graph_listing.hpp"

// A save drops the column rows of removed nodes: each type's store then holds one row per live node, every
// node reads its own values from its new row (in the graph saved and after a fresh open alike), and a type
// none of whose nodes went keeps its store as it was.
namespace tessel::graph::io {
namespace {

using storage::InternedKey;

struct DeadRowsCase {
  const char* name;
  std::vector<std::string> writes;  // run on the reopened root before the save
  std::uint64_t rows_before;        // rows of the Item store before the save, the removed ones' among them
  std::uint64_t item_rows;          // rows of the Item store after the save
};
void PrintTo(const DeadRowsCase& c, std::ostream* os) { *os << c.name; }

// Five items and three tags, every item with a number and a text, one relationship per item.
const std::vector<std::string> kBuild = {
    "CREATE (:Item {id: 'i1', n: 1, s: 'one'}), (:Item {id: 'i2', n: 2, s: 'two'}), (:Item {id: 'i3', n: 3, s: 'three'}), "
    "(:Item {id: 'i4', n: 4, s: 'four'}), (:Item {id: 'i5', n: 5, s: 'five'})",
    "CREATE (:Tag {id: 't1', label: 'red'}), (:Tag {id: 't2', label: 'green'}), (:Tag {id: 't3', label: 'blue'})",
    "MATCH (i:Item), (t:Tag {id: 't1'}) CREATE (i)-[:TAGGED {w: i.n}]->(t)",
};

std::shared_ptr<storage::column_store::ColumnStore> store_of(const dir_graph::DirGraph& graph, const char* type) {
  const auto& stores = graph_backend(graph).disk()->column_stores;
  const auto found = stores.find(InternedKey::from_name(type));
  return found == stores.end() ? nullptr : found->second;
}

class DeadRows : public ::testing::TestWithParam<DeadRowsCase> {};

TEST_P(DeadRows, LeaveOneRowPerLiveNodeAndEveryValueWhereItWas) {
  auto memory = dir_graph::DirGraph::new_empty();
  tessel::testing::run_writes(memory, kBuild);
  auto disk = tessel::testing::reopened_disk_mode_graph(memory);
  tessel::testing::run_writes(*disk.graph, GetParam().writes);
  // The answers from the same writes on the graph in memory: reading them from the disk graph before its
  // save would make every node's record, and the save would then find each node's row in its record alone.
  tessel::testing::run_writes(memory, GetParam().writes);
  const std::vector<std::string> expected = tessel::testing::whole_graph_listing(memory);
  const auto tags = store_of(*disk.graph, "Tag");
  ASSERT_NE(tags, nullptr);
  ASSERT_EQ(store_of(*disk.graph, "Item")->total_rows(), GetParam().rows_before);

  auto saved = save_disk_dir_graph(*disk.graph);
  ASSERT_TRUE(saved.has_value()) << saved.error();

  const auto items = store_of(*disk.graph, "Item");
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(items->total_rows(), GetParam().item_rows);
  EXPECT_EQ(store_of(*disk.graph, "Tag")->total_rows(), 3u);
  EXPECT_EQ(tessel::testing::whole_graph_listing(*disk.graph), expected);
  auto opened = load_disk_graph_dir(disk.dir->path() / "graph");
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  EXPECT_EQ(store_of(**opened, "Item")->total_rows(), GetParam().item_rows);
  EXPECT_EQ(tessel::testing::whole_graph_listing(**opened), expected);
  // A write after the save reaches the node's new row, not the one it held before.
  tessel::testing::run_write(*disk.graph, "MATCH (i:Item) SET i.n = i.n * 10");
  tessel::testing::run_write(**opened, "MATCH (i:Item) SET i.n = i.n * 10");
  EXPECT_EQ(tessel::testing::statement_rows(*disk.graph, "MATCH (i:Item) RETURN i.id, i.n, i.s ORDER BY i.id"),
            tessel::testing::statement_rows(**opened, "MATCH (i:Item) RETURN i.id, i.n, i.s ORDER BY i.id"));
}

// The reopened root of the items and tags after one write on it.
tessel::testing::DiskModeGraph reopened_after(const std::string& write) {
  auto memory = dir_graph::DirGraph::new_empty();
  tessel::testing::run_writes(memory, kBuild);
  auto disk = tessel::testing::reopened_disk_mode_graph(memory);
  tessel::testing::run_write(*disk.graph, write);
  return disk;
}

struct DropCase {
  const char* name;
  const char* write;
  bool items_replaced;  // whether the Item store is a new one afterwards
  std::uint32_t item_rows;
};
void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class DeadRowsDropped : public ::testing::TestWithParam<DropCase> {};

// Only a type with a removed node's row gets a new store; the Tag type, whose rows all belong to live
// nodes, keeps its own. The slots the topology writes name the new rows whether or not a node's record is
// made: the items in node order hold rows 0, 1, 2, ..., and each row's node is the one whose slot names it.
TEST_P(DeadRowsDropped, OnlyWhereARowLostItsNode) {
  auto disk = reopened_after(GetParam().write);
  const auto tags = store_of(*disk.graph, "Tag");
  const auto items = store_of(*disk.graph, "Item");
  dir_graph::drop_dead_rows(*disk.graph);
  EXPECT_EQ(store_of(*disk.graph, "Tag"), tags);
  EXPECT_EQ(store_of(*disk.graph, "Item") != items, GetParam().items_replaced);
  EXPECT_EQ(store_of(*disk.graph, "Item")->total_rows(), GetParam().item_rows);
  const storage::DiskGraph& read = *graph_backend(*disk.graph).disk();
  const auto item_type = InternedKey::from_name("Item").value;
  std::vector<std::uint32_t> rows;
  std::vector<std::uint32_t> row_nodes;
  for (std::uint32_t node = 0; node < read.topology.node_slot_count(); ++node) {
    const auto slot = read.topology.node_slot(node);
    if (!slot.live() || slot.node_type != item_type) continue;
    rows.push_back(slot.row);
    row_nodes.push_back(node);
  }
  std::vector<std::uint32_t> dense(GetParam().item_rows);
  for (std::uint32_t row = 0; row < dense.size(); ++row) dense[row] = row;
  EXPECT_EQ(rows, dense);
  if (GetParam().items_replaced) {
    const auto listed = store_of(*disk.graph, "Item")->row_node_list();
    EXPECT_EQ(std::vector<std::uint32_t>(listed.begin(), listed.end()), row_nodes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Writes, DeadRowsDropped,
    ::testing::Values(DropCase{"ARemovedItem", "MATCH (i:Item {id: 'i2'}) DETACH DELETE i", true, 4},
                      DropCase{"AChangedItem", "MATCH (i:Item {id: 'i2'}) SET i.s = 'changed'", false, 5}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Removals, DeadRows,
    ::testing::Values(
        DeadRowsCase{"TwoOfFiveInTheMiddle", {"MATCH (i:Item) WHERE i.id IN ['i2', 'i4'] DETACH DELETE i"}, 5, 3},
        DeadRowsCase{"TheFirstRow", {"MATCH (i:Item {id: 'i1'}) DETACH DELETE i"}, 5, 4},
        DeadRowsCase{"TheLastRows", {"MATCH (i:Item) WHERE i.id IN ['i4', 'i5'] DETACH DELETE i"}, 5, 3},
        DeadRowsCase{"EveryItem", {"MATCH (i:Item) DETACH DELETE i"}, 5, 0},
        // The moved node's record is made by the write before the removal: its row must follow it too.
        DeadRowsCase{"AChangedNodeMoves",
                     {"MATCH (i:Item {id: 'i5'}) SET i.n = 50, i.s = 'fifty'",
                      "MATCH (i:Item) WHERE i.id IN ['i1', 'i3'] DETACH DELETE i"},
                     5, 3},
        // A node added after the removal takes the freed slot; the rows still follow node order.
        DeadRowsCase{"ANodeAddedIntoAFreedSlot",
                     {"MATCH (i:Item {id: 'i2'}) DETACH DELETE i", "CREATE (:Item {id: 'i6', n: 6, s: 'six'})"},
                     6, 5}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel::graph::io
