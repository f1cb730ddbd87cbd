/*
 * Checks columnarize_nodes, which moves nodes with their own property maps into the column store
 * of their type while readers keep seeing the same values. The fixture mixes column-form and
 * row-form nodes; its tests compare node texts from before and after the call and then inspect the
 * raw records, row numbers, type lists and recorded dtypes. Two tests cover the column memory
 * budget and the spill directory. The parameterised suite first makes the type lists disagree with
 * the nodes and expects the call to put them right.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../dir_graph/graph_builder.hpp"
#include "batch_fixture.hpp"
#include "graph/dir_graph/columnarize.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/shared_member.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/disk/type_index.hpp"

namespace tessel::graph::mutation {
namespace {

using dir_graph::columnarize_nodes;
using dir_graph::needs_columnarize;
using testing::frame;
using testing::node_text;
using testing::Row;

// Node indices follow the order of insertion: 0 and 1 from the batch, 2 and 3 in row form, and 4
// for the Doc. The tests use these numbers directly.
class Columnarize : public ::testing::Test {
 protected:
  // Items: two column-form nodes from a batch, then two row-form nodes with their own maps; one Doc.
  void SetUp() override {
    ASSERT_TRUE(add_nodes_batch(graph,
                                frame({"code", "name", "n"}, {Row{Value::int64(1), Value::string("one"), Value::int64(1)},
                                                              Row{Value::int64(2), Value::null(), Value::int64(2)}}),
                                "Item", "code", "name", std::nullopt)
                    .has_value());
    // This "n" is a string while the other items hold integers, and "extra" occurs on this node
    // alone, so the rebuilt store must cope with mixed values and with empty cells.
    dir_graph::testing::add_node(graph, "Item", Value::int64(3), Value::string("three"),
                                 {{"n", Value::string("x")}, {"extra", Value::boolean(true)}});
    dir_graph::testing::add_node(graph, "Item", Value::int64(4), Value::null(), {{"n", Value::int64(4)}});
    dir_graph::testing::add_node(graph, "Doc", Value::string("d"), Value::string("doc"), {{"size", Value::int64(9)}});
  }

  // The bound is the number of nodes SetUp adds; a node that a test adds later is not included.
  std::vector<std::string> all_nodes() {
    std::vector<std::string> out;
    for (dir_graph::NodeIndex n = 0; n < 5; ++n) out.push_back(node_text(graph, n));
    return out;
  }

  DirGraph graph = DirGraph::new_empty();
};

TEST_F(Columnarize, EveryNodeMovesToItsTypesStoreUnchanged) {
  const std::vector<std::string> before = all_nodes();
  columnarize_nodes(graph);
  EXPECT_EQ(all_nodes(), before);
  for (dir_graph::NodeIndex n = 0; n < 5; ++n) {
    const storage::NodeRecord* record = storage::storage_node_record(graph_backend(graph), n);
    ASSERT_NE(record, nullptr);
    // A non-null column_row marks the column form. The record's own id and title must then be
    // null, as the node's readers now get both from the store.
    ASSERT_NE(record->column_row(), nullptr) << "node " << n;
    EXPECT_TRUE(record->id().is_null());
    EXPECT_TRUE(record->title().is_null());
  }
  // Rows follow ascending node order within each type.
  for (dir_graph::NodeIndex n = 0; n < 4; ++n) {
    // The items are nodes 0 to 3, so row and index coincide; the Doc, node 4, starts again at row
    // 0 of its own store.
    EXPECT_EQ(storage::storage_node_record(graph_backend(graph), n)->column_row()->row, n);
  }
  EXPECT_EQ(storage::storage_node_record(graph_backend(graph), 4)->column_row()->row, 0u);
  // Four rows for four items: the two that were already in column form are not stored a second
  // time.
  EXPECT_EQ(storage::storage_column_store(graph_backend(graph), storage::InternedKey::from_name("Item"))->total_rows(),
            4u);
  // "size" and "extra" occurred in row-form maps alone, so their dtypes must be recorded from
  // those maps.
  EXPECT_EQ(graph_node_type_metadata(graph)->at("Doc").at("size"), "Int64");
  EXPECT_EQ(graph_node_type_metadata(graph)->at("Item").at("extra"), "Boolean");
}

// graph_state includes the row counts, so a second run that appended rows would be noticed even if
// the nodes read the same.
TEST_F(Columnarize, RunningAgainChangesNothing) {
  columnarize_nodes(graph);
  const std::string once = testing::graph_state(graph);
  columnarize_nodes(graph);
  EXPECT_EQ(testing::graph_state(graph), once);
}

TEST_F(Columnarize, RemovedNodesLeaveTheTypeIndex) {
  ASSERT_TRUE(storage::storage_remove_node(graph_backend_for_write(graph), 1));
  // The removal left the node in the type list, as a direct storage removal does.
  ASSERT_EQ(testing::node_count_of_type_list(graph, "Item"), 4u);
  columnarize_nodes(graph);
  EXPECT_EQ(testing::node_count_of_type_list(graph, "Item"), 3u);
  EXPECT_EQ(storage::storage_column_store(graph_backend(graph), storage::InternedKey::from_name("Item"))->total_rows(),
            3u);
  // With node 1 gone the rows close up: node 0 keeps row 0, node 2 moves to row 1 and node 3 to
  // row 2.
  EXPECT_EQ(storage::storage_node_record(graph_backend(graph), 2)->column_row()->row, 1u);
  // Spelled out in full to show that the id, title and properties moved along with the changed row
  // number.
  EXPECT_EQ(node_text(graph, 2), "Int64(3)|String(\"three\")|extra=Boolean(true);n=String(\"x\");");
}

// A type gets a schema from the properties its maps hold; one whose nodes hold none and that has no schema
// is left alone.
TEST_F(Columnarize, TypeWithoutSchemaKeepsItsRecords) {
  const dir_graph::NodeIndex bare =
      dir_graph::testing::add_node(graph, "Tag", Value::string("t"), Value::string("tag"));
  const dir_graph::TypeSchemaMap* schemas = graph_type_schemas(graph);
  // The precondition holds either way: there is no schema map at all, or there is one without an
  // entry for "Tag".
  ASSERT_TRUE(schemas == nullptr || !schemas->contains("Tag"));
  columnarize_nodes(graph);
  const storage::NodeRecord* tag = storage::storage_node_record(graph_backend(graph), bare);
  ASSERT_NE(tag, nullptr);
  // The node stays in row form with its id in the record, and no store is made for its type.
  EXPECT_NE(tag->property_map(), nullptr);
  EXPECT_EQ(tag->id(), Value::string("t"));
  EXPECT_EQ(storage::storage_column_store(graph_backend(graph), storage::InternedKey::from_name("Tag")), nullptr);
  // The skipped type does not keep the others from being moved.
  EXPECT_NE(storage::storage_node_record(graph_backend(graph), 4)->column_row(), nullptr);
}


// Over the column memory budget the rebuilt stores go to files of the graph's spill directory, which the
// graph registers for removal; their rows still read as before.
TEST_F(Columnarize, StoresOverTheColumnBudgetAreSpilledAfterTheRebuild) {
  const std::vector<std::string> before = all_nodes();
  // A budget of 1 is less than the stores need; it is set first because the call itself does the
  // spilling.
  graph_set_column_memory_budget(graph, 1);
  columnarize_nodes(graph);
  ASSERT_TRUE(graph_spill_dir(graph).has_value());
  EXPECT_FALSE(std::filesystem::is_empty(*graph_spill_dir(graph)));
  bool any_spilled = false;
  // A cleared dirty flag is taken as the sign of a spilled store; the test within the budget
  // expects the flag to be set on all stores.
  for (const auto& [type, store] : storage::storage_column_stores(graph_backend(graph))) any_spilled |= !store->dirty;
  EXPECT_TRUE(any_spilled);
  EXPECT_EQ(all_nodes(), before);
  // The path is copied first, because the graph is then moved into a local that is destroyed at
  // the end of its block, and the directory must disappear with it.
  const std::filesystem::path dir = *graph_spill_dir(graph);
  { DirGraph last_holder(std::move(graph)); }  // the last holder of the directory list lets it go
  EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST_F(Columnarize, WithinTheBudgetNothingIsSpilled) {
  // 1 << 30 is far more than five small nodes take, so no spill directory may appear.
  graph_set_column_memory_budget(graph, std::uint64_t{1} << 30);
  columnarize_nodes(graph);
  EXPECT_FALSE(graph_spill_dir(graph).has_value());
  for (const auto& [type, store] : storage::storage_column_stores(graph_backend(graph))) EXPECT_TRUE(store->dirty);
}

// Type lists a save can meet that no longer match the nodes: removals that did not reach the index (a
// direct storage removal), a freed slot taken since by a node of another type, nodes added without an
// entry, a node entered twice. Whatever the list says, every live node ends with exactly one row, in its
// own type's store, and reads back as it did.
struct StaleIndexCase {
  // damage runs on a graph with items at 0, 1 and 2 and a Doc at 3. lists_after gives the expected
  // lists including their order, since they are compared as vectors.
  std::string name;
  std::function<void(DirGraph&)> damage;
  std::map<std::string, std::vector<std::uint32_t>> lists_after;
};

void PrintTo(const StaleIndexCase& c, std::ostream* out) { *out << c.name; }

class ColumnarizeStaleIndex : public ::testing::TestWithParam<StaleIndexCase> {};

TEST_P(ColumnarizeStaleIndex, EveryLiveNodeGetsOneRowInItsOwnTypesStore) {
  DirGraph graph = DirGraph::new_empty();
  dir_graph::testing::add_node(graph, "Item", Value::int64(1), Value::string("one"), {{"n", Value::int64(1)}});
  dir_graph::testing::add_node(graph, "Item", Value::int64(2), Value::string("two"), {{"n", Value::int64(2)}});
  dir_graph::testing::add_node(graph, "Item", Value::int64(3), Value::null(), {{"n", Value::string("x")}});
  dir_graph::testing::add_node(graph, "Doc", Value::string("d"), Value::string("doc"), {{"size", Value::int64(9)}});
  GetParam().damage(graph);
  std::map<dir_graph::NodeIndex, std::string> before;
  // Read after the damage and from storage, not from the type lists, so it includes live nodes
  // that the lists miss.
  storage::NodeIndices live = storage::storage_node_indices(graph_backend(graph));
  while (const auto node = live.next()) before[*node] = node_text(graph, *node);

  columnarize_nodes(graph);

  std::map<std::string, std::vector<std::uint32_t>> lists;
  for (const auto& [type, view] : storage::disk::type_indices_entries(graph_type_indices(graph))) {
    lists[std::string(type)] = storage::disk::type_indices_view_to_vec(view);
  }
  EXPECT_EQ(lists, GetParam().lists_after);
  for (const auto& [type, nodes] : lists) {
    const auto store = storage::storage_column_store(graph_backend(graph), storage::InternedKey::from_name(type));
    ASSERT_NE(store, nullptr) << type;
    // As many rows as list entries: neither a removed node nor a doubled entry may leave a row
    // behind.
    EXPECT_EQ(store->total_rows(), nodes.size()) << type;
    // Rows are numbered by ascending node index even where the list has another order: for the Doc
    // list 3, 1, node 1 has row 0 and node 3 has row 1.
    std::vector<std::uint32_t> ascending = nodes;
    std::sort(ascending.begin(), ascending.end());
    for (std::uint32_t row = 0; row < ascending.size(); ++row) {
      const storage::NodeRecord* record = storage::storage_node_record(graph_backend(graph), ascending[row]);
      ASSERT_NE(record->column_row(), nullptr) << "node " << ascending[row];
      EXPECT_EQ(record->column_row()->row, row) << "node " << ascending[row];
    }
  }
  for (const auto& [node, text] : before) EXPECT_EQ(node_text(graph, node), text) << "node " << node;
  // Once the lists and records agree, the check that asks for another run must be satisfied.
  EXPECT_FALSE(needs_columnarize(graph));
}

INSTANTIATE_TEST_SUITE_P(
    Damage, ColumnarizeStaleIndex,
    ::testing::Values(
        StaleIndexCase{"RemovedSlotTakenByAnotherType",
                       [](DirGraph& g) {
                         // Removing the node frees slot 1 and the next node added takes it, so the
                         // Item list still names an index that now belongs to a Doc.
                         ASSERT_TRUE(storage::storage_remove_node(graph_backend_for_write(g), 1));
                         ASSERT_EQ(dir_graph::testing::add_node(g, "Doc", Value::string("e"), Value::string("later"),
                                                                {{"size", Value::int64(3)}}),
                                   1u);
                       },
                       {{"Item", {0, 2}}, {"Doc", {3, 1}}}},
        StaleIndexCase{"LiveNodeMissingFromTheIndex",
                       [](DirGraph& g) {
                         // Built by hand and added through storage alone, so node 4 is live but
                         // stands in no type list. Its type and property keys must be interned in
                         // this graph to be resolved later.
                         storage::NodeRecord record;
                         record.set_id(Value::int64(4));
                         record.node_type = graph_intern(g, "Item");
                         storage::PropertyMap map;
                         map[graph_intern(g, "n")] = Value::int64(4);
                         record.properties = std::move(map);
                         storage::storage_add_node(graph_backend_for_write(g), std::move(record));
                       },
                       {{"Item", {0, 1, 2, 4}}, {"Doc", {3}}}},
        StaleIndexCase{"NodeListedTwice",
                       [](DirGraph& g) { storage::disk::type_indices_push(graph_type_indices_for_write(g), "Item", 1); },
                       {{"Item", {0, 1, 2}}, {"Doc", {3}}}},
        StaleIndexCase{"NodeListedUnderAnotherType",
                       [](DirGraph& g) { storage::disk::type_indices_push(graph_type_indices_for_write(g), "Doc", 0); },
                       {{"Item", {0, 1, 2}}, {"Doc", {3}}}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::mutation
