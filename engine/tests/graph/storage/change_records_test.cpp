/*
 * Journals writes to an in-memory graph and checks that undoing the records from last to first
 * puts the graph back. The fixture builds map-backed and column-backed nodes. Tests make their
 * starting state first, then attach a change record list, so that only later writes are
 * journalled. They compare the kinds and contents of the records, and several then roll back and
 * compare the graph with a state saved earlier. Column writes are judged against a picture of the
 * whole store, edge additions also by how many of them share one record.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graph/storage/backend.hpp"
#include "graph/storage/backend_adds.hpp"
#include "graph/storage/change_record_list.hpp"
#include "graph/storage/change_record_undo.hpp"
#include "graph/storage/column_row_reads.hpp"
#include "graph/storage/column_store/column_layout.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/memory_graph_writes.hpp"
#include "graph/storage/node_before_image.hpp"
#include "support/store_picture.hpp"
#include "support/param_names.hpp"
#include "storage_test_keys.hpp"

namespace tessel::graph::storage {
namespace {

using datatypes::Value;
using testing::kA;
using testing::kCalls;
using testing::kItem;

// No test gives kOther a column store, so its nodes keep their properties in a map. The values of
// kB and kC also serve as column keys, and add_column_nodes interns the same spellings.
constexpr InternedKey kOther = InternedKey::from_name("Other");
constexpr InternedKey kB = InternedKey::from_name("b");
constexpr InternedKey kC = InternedKey::from_name("c");

class ChangeRecords : public ::testing::Test {
 protected:
  // Asks the backend for write access on every call instead of keeping a pointer, so a helper used
  // after a write still reaches the graph the backend holds by then.
  MemoryGraph& graph() { return *backend.memory_graph_for_write(); }
  // emplace() destroys a list that is already attached along with its records, so a test attaches
  // once, after its setup.
  ChangeRecordList& attach() { return graph().change_records.emplace(); }
  // Dereferences the optional unchecked: valid only after attach() and before roll_back() has
  // taken the list off.
  const ChangeRecordJournal& records() { return graph().change_records->records; }
  std::vector<std::uint8_t> kinds() {
    std::vector<std::uint8_t> out;
    for (const ChangeRecord& record : records()) out.push_back(change_record_kind(record));
    return out;
  }
  // Rollback as the statement runner does it: the list taken off, then undone from the last record.
  void roll_back() {
    // Taking the list off first leaves the graph without one while the undo runs, so the undo's
    // own writes have no list to add records to.
    ChangeRecordList list = *std::exchange(graph().change_records, std::nullopt);
    // A later record can rest on an earlier one. With a node added and then an edge from it, the
    // edge has to go before its node does.
    for (auto it = list.records.rbegin(); it != list.records.rend(); ++it) {
      // A failed assertion returns from this helper only; the calling test goes on to its own
      // checks.
      ASSERT_TRUE(undo_storage_change_record(graph(), *it));
    }
  }
  // The nodes all share their type and first two values, so tests tell them apart by index.
  NodeIndex add_map_node(PropertyMap properties) {
    return storage_add_node(backend, NodeRecord{Value::int64(7), Value::string("t"), kOther, std::move(properties)});
  }
  // Two column-backed Item nodes: row 0 with a = 1 and b = "x", row 1 with a = 2 only.
  void add_column_nodes() {
    // "c" is interned although neither row holds it: later writes add it as a new column.
    StringInterner names;
    for (const char* name : {"a", "b", "c"}) names.intern(name);
    auto store = std::make_shared<column_store::ColumnStore>(
        column_store::ColumnStore::create(std::make_shared<column_store::TypeSchema>(), {}, names));
    const column_store::RowProperties first{{kA.value, Value::int64(1)}, {kB.value, Value::string("x")}};
    const column_store::RowProperties second{{kA.value, Value::int64(2)}};
    store->push_row(first);
    store->push_row(second);
    // The nodes added below carry nothing but a row number, so their values can be read only
    // through this entry for their type.
    graph().column_stores[kItem] = store;
    // On an empty graph these become nodes 0 and 1, and tests pass the same number as node and as
    // row. Call this before adding other nodes, or the two numbers drift apart.
    for (std::uint32_t row = 0; row < 2; ++row) {
      storage_add_node(backend, NodeRecord{Value::null(), Value::null(), kItem, ColumnRow{row}});
    }
  }
  // Reads the map entry on each call, so a test sees whichever store the entry holds after a write
  // or a rollback.
  column_store::ColumnStore& store() { return *graph().column_stores.at(kItem); }
  GraphBackend backend;
};

TEST_F(ChangeRecords, NoListMeansNoneAndNoCopyOfASharedGraph) {
  // A second handle keeps the graph shared, which lets the test see whether merely asking for the
  // list forces a copy. graph() stays unused until that is checked, because it asks for write
  // access itself.
  const GraphBackend reader = backend;
  EXPECT_EQ(storage_change_records_mut(backend), nullptr);
  EXPECT_TRUE(backend.memory_graph_shared());
  add_map_node({});  // writes without a list journal nothing
  EXPECT_FALSE(graph().change_records.has_value());
  attach();
  EXPECT_EQ(storage_change_records_mut(backend), &*graph().change_records);
}

TEST_F(ChangeRecords, NodeAndEdgeAdditionsAndEdgeRemovalsAreJournalledAndUndone) {
  const NodeIndex kept = add_map_node({});
  const NodeIndex peer = add_map_node({});
  const EdgeIndex old_edge = storage_add_edge(backend, kept, peer, EdgeRecord{{{kA, Value::int64(1)}}, kCalls});
  attach();
  const NodeIndex added = add_map_node({});
  const EdgeIndex new_edge = storage_add_edge(backend, added, kept, EdgeRecord{{}, kCalls});
  // The removal follows the addition on purpose: a freed slot is the next one taken, so in the
  // other order both edges would have the same index and could not be checked apart.
  ASSERT_TRUE(memory_graph_remove_edge(graph(), old_edge));
  // Kind 0 is the added node, 3 the added edge and 5 the removed edge. The two nodes and the edge
  // made before attach() leave no record.
  EXPECT_EQ(kinds(), (std::vector<std::uint8_t>{0, 3, 5}));
  EXPECT_TRUE(graph().change_records->journalled_nodes.contains(added));
  EXPECT_TRUE(graph().change_records->journalled_edges.contains(new_edge));
  const auto& removed = std::get<EdgeRemoved>(records()[2]);
  // The record keeps both ends because the edge itself is gone by the time the undo has to link it
  // again.
  EXPECT_EQ((std::pair{removed.source, removed.target}), (std::pair{kept, peer}));

  roll_back();
  EXPECT_FALSE(graph().graph.node_live(added));
  EXPECT_FALSE(graph().graph.edge_live(new_edge));
  // The edge returns under its old index with its values and ends, so an index taken before the
  // statement still names it.
  ASSERT_TRUE(graph().graph.edge_live(old_edge));
  EXPECT_EQ(graph().graph.edge(old_edge)->properties, (std::vector<EdgeRecord::Property>{{kA, Value::int64(1)}}));
  EXPECT_EQ(graph().graph.edge_source(old_edge), kept);
  EXPECT_EQ(graph().graph.node_count(), 2u);
  EXPECT_EQ(graph().graph.edge_count(), 1u);
}

TEST_F(ChangeRecords, PropertyRecordsFollowTheSnapshotOrderAndAnEmptyOnePushesNothing) {
  ChangeRecordList& list = attach();
  // With no cells there is nothing to undo, so even the leading record of kind 22 is left out.
  push_node_properties_change_records({}, list, kItem, 0);
  EXPECT_TRUE(list.records.empty());
  // The keys stand as b, then a, so records sorted by key would fail the test. The nullopt marks a
  // cell that was empty.
  NodeColumnSnapshot snapshot{{{kB, Value::int64(1)}, {kA, std::nullopt}},
                              std::make_shared<const column_store::ColumnLayout>()};
  push_node_properties_change_records(std::move(snapshot), list, kItem, 4);
  // One record of kind 22 leads, then one of kind 21 per cell. Undone from the last, the cells are
  // put back before the 22 is reached.
  EXPECT_EQ(kinds(), (std::vector<std::uint8_t>{22, 21, 21}));
  const auto& first = std::get<ColumnCellBefore>(list.records[1]);
  EXPECT_EQ(first.key, kB);
  EXPECT_EQ(first.row, 4u);
  ASSERT_NE(first.old_value, nullptr);
  EXPECT_EQ(*first.old_value, Value::int64(1));
  // An empty cell is recorded as a null pointer, which keeps it apart from a cell with a value.
  EXPECT_EQ(std::get<ColumnCellBefore>(list.records[2]).old_value, nullptr);
  push_write_change_record(list, SecondaryLabelEntryRef{kA}, 3, true);
  const auto& added = std::get<IndexEntryAdded>(list.records.back());
  EXPECT_TRUE(added.value_was_absent);
  EXPECT_EQ(added.node, 3u);
}

// ---- before-images of property writes ----

TEST_F(ChangeRecords, SnapshotRecordsNothingWithoutAListOrALiveNode) {
  add_column_nodes();
  const NodeIndex map_node = add_map_node({});
  // Without a list the call must return quietly and not attach one.
  snapshot_node_before_write(graph(), 0);
  EXPECT_FALSE(graph().change_records.has_value());
  // Removed before the list exists: a removal under a list journals itself.
  memory_graph_remove_node(graph(), map_node);
  attach();
  // Three ways of not being live: a removed node, an index beyond the graph and the no-index
  // marker.
  for (const NodeIndex node : {map_node, NodeIndex{999}, kNoIndex}) snapshot_node_before_write(graph(), node);
  EXPECT_TRUE(records().empty());
}

TEST_F(ChangeRecords, AColumnNodeIsRecordedWithAllItsProperties) {
  add_column_nodes();
  attach();
  // The caller can supply the value to record for a key: row 0 holds "x" under b, yet the record
  // must carry "given". Key a has no override and is read from the row.
  const std::pair<InternedKey, Value> override{kB, Value::string("given")};
  snapshot_node_before_write(graph(), 0, std::span(&override, 1));
  ASSERT_EQ(kinds(), (std::vector<std::uint8_t>{22, 21, 21}));
  // Record 0 is the one of kind 22, so the cells start at 1: a, then b.
  for (const auto& [at, held] : {std::pair{1, Value::int64(1)}, std::pair{2, Value::string("given")}}) {
    const auto& cell = std::get<ColumnCellBefore>(records()[at]);
    ASSERT_NE(cell.old_value, nullptr) << at;
    EXPECT_EQ(*cell.old_value, held) << at;
  }
  // Row 1's empty b cell is recorded as empty.
  snapshot_node_before_write(graph(), 1);
  const auto& empty = std::get<ColumnCellBefore>(records().back());
  EXPECT_EQ(empty.key, kB);
  EXPECT_EQ(empty.old_value, nullptr);
}

TEST_F(ChangeRecords, AMapNodeIsImagedOnceAndPutBack) {
  const NodeIndex node = add_map_node({{kA, Value::int64(1)}});
  attach();
  snapshot_node_before_write(graph(), node);
  // Writes straight into the record, past the journal, so the records counted below come from the
  // two snapshot calls alone.
  graph().graph.node_mut(node)->property_map()->insert_or_assign(kA, Value::int64(2));
  // The node is already imaged, so this call adds nothing; the single record still holds a = 1
  // from before the write.
  snapshot_node_before_write(graph(), node);
  ASSERT_EQ(kinds(), (std::vector<std::uint8_t>{1}));
  roll_back();
  EXPECT_EQ(graph().graph.node(node)->property_map()->at(kA), Value::int64(1));
}

// Many writes to one wide row (SET n += a large map) journal the row once, not once per write, and the one
// image still undoes them all, a column the writes added included.
TEST_F(ChangeRecords, AColumnNodeIsImagedOnceAndPutBack) {
  add_column_nodes();
  const auto before = ::tessel::testing::picture_of(store());
  attach();
  for (const auto& [key, value] : {std::pair{kA, Value::int64(9)}, std::pair{kB, Value::string("y")},
                                   std::pair{kC, Value::int64(3)}}) {
    memory_graph_set_node_property(graph(), 0, key, value);
  }
  // The first write images the cells a and b. Column c did not exist then and has no cell record,
  // so removing it falls to the record of kind 22.
  EXPECT_EQ(kinds(), (std::vector<std::uint8_t>{22, 21, 21}));
  roll_back();
  EXPECT_EQ(::tessel::testing::picture_of(store()), before);
}

// One write to one cell; row doubles as the node's index, as add_column_nodes sets it up.
struct WriteCase {
  const char* name;
  std::uint32_t row;
  InternedKey key;
  Value value;
};

// GoogleTest finds this by argument type and prints the case's name instead of its raw bytes.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

// ChangeRecords already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class SnapshotWriteRollback : public ChangeRecords, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(SnapshotWriteRollback, RestoresTheNode) {
  add_column_nodes();
  const auto before = ::tessel::testing::picture_of(store());
  const auto properties_before = column_row_properties(store(), GetParam().row);
  attach();
  snapshot_node_before_write(graph(), GetParam().row);
  // Changes the store directly, without the node write function, so the snapshot above is the sole
  // source of records.
  column_store::make_unique_segment(graph().column_stores.at(kItem))
      .set_value(GetParam().row, GetParam().key.value, GetParam().value);
  // Guards the test itself: if the write changed nothing, the checks after the rollback would pass
  // without proving anything.
  ASSERT_NE(column_row_properties(store(), GetParam().row), properties_before);
  roll_back();
  EXPECT_EQ(column_row_properties(store(), GetParam().row), properties_before);
  EXPECT_EQ(::tessel::testing::picture_of(store()), before);
}

// The widening case puts text into a, whose column held integers, so the rollback has to restore
// the column's kind as well as the value 1. The new column case must leave no trace of c.
INSTANTIATE_TEST_SUITE_P(Writes, SnapshotWriteRollback,
                         ::testing::Values(WriteCase{"overwrite", 0, kA, Value::int64(9)},
                                           WriteCase{"fill_empty_cell", 1, kB, Value::string("y")},
                                           WriteCase{"clear_cell", 0, kB, Value::null()},
                                           WriteCase{"new_column", 1, kC, Value::int64(3)},
                                           WriteCase{"widening_value", 0, kA, Value::string("text")}),
                         test_support::CaseName{});

// A statement's edge additions, as steps: 'e' adds an edge from the first to the second node already there,
// 'n' adds a node, 'r' removes the oldest edge that was there before the statement (its slot is the next an
// edge takes). Consecutive additions into the slots just above share one record; anything between them, or
// a slot out of line, starts a new one. Rollback must leave the graph as it was either way.
struct EdgeRunCase {
  std::string name;
  // At most three 'r' steps are possible, since the setup makes three old edges; a fourth would
  // make at() throw.
  std::string steps;
  // The journal's records: kind 3 as "3x<count>", other kinds as their number.
  std::vector<std::string> records;
};

void PrintTo(const EdgeRunCase& c, std::ostream* os) { *os << c.name; }

class EdgeRunRecords : public ChangeRecords, public ::testing::WithParamInterface<EdgeRunCase> {};

TEST_P(EdgeRunRecords, ShareARecordOnlyWhenConsecutiveAndRollBackWhole) {
  const NodeIndex from = add_map_node({});
  const NodeIndex to = add_map_node({});
  std::vector<EdgeIndex> old_edges;
  // Each old edge carries its own number, so a rollback that swapped two of them would show.
  for (std::int64_t i = 0; i < 3; ++i)
    old_edges.push_back(storage_add_edge(backend, from, to, EdgeRecord{{{kA, Value::int64(i)}}, kCalls}));
  attach();
  std::size_t removed = 0;
  std::vector<EdgeIndex> added;
  for (const char step : GetParam().steps) {
    // New edges run the opposite way to the old ones, so one left behind in a reused slot would
    // fail the source check at the end.
    if (step == 'e') added.push_back(storage_add_edge(backend, to, from, EdgeRecord{{}, kCalls}));
    if (step == 'n') add_map_node({});
    if (step == 'r') {
      ASSERT_TRUE(memory_graph_remove_edge(graph(), old_edges.at(removed++)));
    }
  }
  std::vector<std::string> journalled;
  for (const ChangeRecord& record : records()) {
    const auto* run = std::get_if<EdgeAdded>(&record);
    journalled.push_back(run ? "3x" + std::to_string(run->count) : std::to_string(change_record_kind(record)));
  }
  EXPECT_EQ(journalled, GetParam().records);

  roll_back();
  for (const EdgeIndex edge : added) {
    // An added edge that took a freed slot has the index of an old edge, which must be live again
    // after the rollback, so it is left out of this check.
    if (std::find(old_edges.begin(), old_edges.end(), edge) == old_edges.end()) {
      EXPECT_FALSE(graph().graph.edge_live(edge));
    }
  }
  EXPECT_EQ(graph().graph.node_count(), 2u);
  EXPECT_EQ(graph().graph.edge_count(), 3u);
  for (std::int64_t i = 0; i < 3; ++i) {
    const EdgeIndex edge = old_edges[static_cast<std::size_t>(i)];
    ASSERT_TRUE(graph().graph.edge_live(edge)) << "edge " << i;
    EXPECT_EQ(graph().graph.edge(edge)->properties, (std::vector<EdgeRecord::Property>{{kA, Value::int64(i)}}));
    EXPECT_EQ(graph().graph.edge_source(edge), from);
  }
}

// The old edges fill slots 0 to 2. In "reee" slot 0 is freed and taken first, giving "3x1"; the
// next two edges go to 3 and 4, out of line with 0, and share "3x2". In "eeneee" the edge slots do
// follow on, but the node's record between them splits the run.
INSTANTIATE_TEST_SUITE_P(
    Steps, EdgeRunRecords,
    ::testing::Values(EdgeRunCase{"one_edge", "e", {"3x1"}},
                      EdgeRunCase{"a_run_of_fresh_slots", "eeeee", {"3x5"}},
                      EdgeRunCase{"a_node_between_ends_the_run", "eeneee", {"3x2", "0", "3x3"}},
                      // The freed slot lies below the run: the edge that takes it cannot join the run.
                      EdgeRunCase{"a_reused_slot_is_its_own_record", "eere", {"3x2", "5", "3x1"}},
                      EdgeRunCase{"a_run_after_a_reused_slot", "reee", {"5", "3x1", "3x2"}}),
    test_support::CaseName{});

}  // namespace
}  // namespace tessel::graph::storage
