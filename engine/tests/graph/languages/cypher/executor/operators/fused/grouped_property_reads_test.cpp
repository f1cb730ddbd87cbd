#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/languages/cypher/statement/code_graph_fixture.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/fork_fold.hpp"
#include "support/cypher_write.hpp"
#include "support/disk_mode_graph.hpp"
#include "support/mapped_mode_graph.hpp"
#include "support/temp_dir.hpp"

// A fused grouping by a node property reads each node's value through its own reader, which takes a set cell
// of the type's first column segment straight from its column. Whatever a write or a save left in the column
// store (a cell set again, widened, removed, a row added, dropped or renumbered, a mapped base with cells or
// null marks over it, a continuation segment), the fused count must group the nodes as the clause-by-clause
// plan reads them.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using storage::column_store::ColumnStore;
using tessel::testing::run_writes;

// Functions fn:a .. fn:f whose `kind` is method, method, free, free, free and none, each called once by the
// one Class W.
DirGraph loaded_functions() {
  DirGraph graph = DirGraph::new_empty();
  const auto fn = [](const char* id, std::optional<const char*> kind) {
    return std::vector<Value>{Value::string(std::string("fn:") + id), Value::string(id),
                              kind ? Value::string(*kind) : Value::null()};
  };
  auto functions = mutation::add_nodes_batch(
      graph,
      frame_of({"id", "name", "kind"}, {fn("a", "method"), fn("b", "method"), fn("c", "free"), fn("d", "free"),
                                        fn("e", "free"), fn("f", std::nullopt)}),
      "Function", "id", "name", std::nullopt);
  if (!functions) throw std::runtime_error(functions.error());
  auto classes = mutation::add_nodes_batch(
      graph, frame_of({"id", "name", "kind"}, {{Value::string("cls:W"), Value::string("W"), Value::string("free")}}),
      "Class", "id", "name", std::nullopt);
  if (!classes) throw std::runtime_error(classes.error());
  const NodeIndex caller = node_of(graph, "Class", "cls:W");
  for (const char* id : {"fn:a", "fn:b", "fn:c", "fn:d", "fn:e", "fn:f"})
    add_edge(graph, caller, node_of(graph, "Function", id), "CALLS");
  return graph;
}

// A graph of one case, with the directory its files lie in and any other holder that shares its storage.
struct HeldGraph {
  std::unique_ptr<tessel::testing::TempDir> dir = std::make_unique<tessel::testing::TempDir>();
  dir_graph::SharedGraph graph;
  std::unique_ptr<DirGraph> other_holder;
};

HeldGraph in_memory(const std::vector<std::string>& writes) {
  HeldGraph held;
  held.graph = std::make_shared<DirGraph>(loaded_functions());
  run_writes(*held.graph, writes);
  return held;
}

// The functions saved, opened from the file in `mode`, then written.
HeldGraph opened(storage::StorageMode mode, const std::vector<std::string>& before_save,
                 const std::vector<std::string>& after_open) {
  HeldGraph held;
  DirGraph graph = loaded_functions();
  run_writes(graph, before_save);
  held.graph = tessel::testing::open_graph_file(tessel::testing::saved_graph_file(graph, *held.dir), mode);
  run_writes(*held.graph, after_open);
  return held;
}

// The functions in disk mode, saved and opened again so that their rows lie in the column file, then written;
// with `reopened` saved and opened once more, so that the cells changed since come back as patches over the
// file.
HeldGraph on_disk(const std::vector<std::string>& writes, bool reopened) {
  HeldGraph held;
  tessel::testing::DiskModeGraph disk = tessel::testing::reopened_disk_mode_graph(loaded_functions());
  run_writes(*disk.graph, writes);
  if (reopened) {
    tessel::testing::reopen_disk_mode_graph(disk);
  }
  held.dir = std::move(disk.dir);
  held.graph = std::move(disk.graph);
  return held;
}

const ColumnStore& functions_store(const DirGraph& graph) {
  const auto store = storage::storage_column_store(graph_backend(graph), storage::InternedKey::from_name("Function"));
  if (store == nullptr) throw std::runtime_error("no Function store");
  return *store;
}

// The column of `property` in the first segment, or null.
const storage::column_store::TypedColumn* first_segment_column(const ColumnStore& store, std::string_view property) {
  if (store.schema == nullptr) return nullptr;
  const auto slot = store.schema->slot_of(storage::InternedKey::from_name(property).value);
  return slot && *slot < store.columns.size() ? store.columns[*slot].get() : nullptr;
}

bool any_absent_row(const ColumnStore& store) {
  for (std::uint32_t row = 0; row < store.rows; ++row)
    if (store.row_is_absent(row)) return true;
  return false;
}

struct StoreCase {
  std::string label;
  std::function<HeldGraph()> make;
  // The storage state the case is about, so that a fixture that stops reaching it fails rather than passes
  // on a plain store.
  std::function<bool(const DirGraph&)> reaches_state;
  // The groups of `kind`, as (value, count) rows in any order.
  std::vector<std::string> groups;
};

void PrintTo(const StoreCase& c, std::ostream* out) { *out << c.label; }

std::string group(const std::string& key, std::int64_t n) { return cells({key, I(n)}); }

const std::string kSetCellAgain = "MATCH (f:Function {id: 'fn:c'}) SET f.kind = 'method'";
const std::string kRemoveCell = "MATCH (f:Function {id: 'fn:a'}) REMOVE f.kind";
const std::string kSetNone = "MATCH (f:Function {id: 'fn:f'}) SET f.kind = 'free'";
const std::string kDeleteOne = "MATCH (f:Function {id: 'fn:d'}) DETACH DELETE f";
const std::string kCreateOne =
    "MATCH (w:Class {id: 'cls:W'}) CREATE (w)-[:CALLS]->(:Function {id: 'fn:g', name: 'g', kind: 'lambda'})";

std::vector<StoreCase> store_cases() {
  using storage::StorageMode;
  const std::vector<std::string> as_loaded{group(S("method"), 2), group(S("free"), 3), group(kNull, 1)};
  return {
      {"as loaded", [] { return in_memory({}); },
       [](const DirGraph& g) { return first_segment_column(functions_store(g), "kind") != nullptr; }, as_loaded},
      {"a cell set again in place", [] { return in_memory({kSetCellAgain}); },
       [](const DirGraph& g) { return first_segment_column(functions_store(g), "kind") != nullptr; },
       {group(S("method"), 3), group(S("free"), 2), group(kNull, 1)}},
      {"a cell removed", [] { return in_memory({kRemoveCell}); },
       [](const DirGraph& g) { return first_segment_column(functions_store(g), "kind") != nullptr; },
       {group(S("method"), 1), group(S("free"), 3), group(kNull, 2)}},
      {"a value written to a node that had none", [] { return in_memory({kSetNone}); },
       [](const DirGraph& g) { return first_segment_column(functions_store(g), "kind") != nullptr; },
       {group(S("method"), 2), group(S("free"), 4)}},
      // A text column takes no integer: the write widens it to mixed cells.
      {"a value of another kind widens the column",
       [] { return in_memory({"MATCH (f:Function {id: 'fn:b'}) SET f.kind = 7"}); },
       [](const DirGraph& g) {
         const auto* column = first_segment_column(functions_store(g), "kind");
         return column != nullptr && column->kind() == storage::column_store::ColumnKind::mixed;
       },
       {group(S("method"), 1), group(I(7), 1), group(S("free"), 3), group(kNull, 1)}},
      {"a node deleted leaves its row absent", [] { return in_memory({kDeleteOne}); },
       [](const DirGraph& g) { return any_absent_row(functions_store(g)); },
       {group(S("method"), 2), group(S("free"), 2), group(kNull, 1)}},
      {"a node created after the load takes a new row", [] { return in_memory({kCreateOne}); },
       [](const DirGraph& g) { return functions_store(g).rows == 7 && functions_store(g).next == nullptr; },
       {group(S("method"), 2), group(S("free"), 3), group(S("lambda"), 1), group(kNull, 1)}},
      // The other holder keeps reading the storage as loaded, so the writes go to a fork over it (through the
      // storage, as a statement on so small a graph would fold the fork back at once).
      {"written while another holder shares the storage",
       [] {
         HeldGraph held;
         held.graph = std::make_shared<DirGraph>(loaded_functions());
         held.other_holder = std::make_unique<DirGraph>(*held.graph);
         DirGraph& writer = *held.graph;
         storage::storage_make_unique_for_writer(graph_backend_for_write(writer));
         const storage::InternedKey kind = graph_intern(writer, "kind");
         storage::storage_set_node_property(graph_backend_for_write(writer), node_of(writer, "Function", "fn:c"), kind,
                                            Value::string("method"));
         storage::storage_remove_node_property(graph_backend_for_write(writer), node_of(writer, "Function", "fn:a"), kind);
         return held;
       },
       [](const DirGraph& g) { return graph_backend(g).kind() == storage::BackendKind::Forked; },
       {group(S("method"), 2), group(S("free"), 2), group(kNull, 2)}},
      // No write leaves a live node on a row marked absent, but the store's reads answer that row as holding
      // nothing, and so must the grouping.
      {"a live node's row marked absent",
       [] {
         HeldGraph held = in_memory({});
         DirGraph& graph = *held.graph;
         const NodeIndex node = node_of(graph, "Function", "fn:c");
         const std::uint32_t row = storage::storage_node_record(graph_backend(graph), node)->column_row()->row;
         auto* store =
             storage::storage_column_store_mut(graph_backend_for_write(graph), storage::InternedKey::from_name("Function"));
         storage::column_store::make_unique_segment(*store).mark_absent(row);
         return held;
       },
       [](const DirGraph& g) {
         return any_absent_row(functions_store(g)) &&
                storage::storage_node_live(graph_backend(g), node_of(g, "Function", "fn:c"));
       },
       {group(S("method"), 2), group(S("free"), 2), group(kNull, 2)}},
      // The save rebuilds the rows from the live nodes: the nodes after the deleted one hold other rows.
      {"saved after a delete and a create, opened again",
       [] { return opened(StorageMode::Default, {kDeleteOne, kCreateOne}, {}); },
       [](const DirGraph& g) { return functions_store(g).rows == 6 && !any_absent_row(functions_store(g)); },
       {group(S("method"), 2), group(S("free"), 2), group(S("lambda"), 1), group(kNull, 1)}},
      {"mapped: cells read from the base", [] { return opened(StorageMode::Mapped, {}, {}); },
       [](const DirGraph& g) { return functions_store(g).mapped_base != nullptr; }, as_loaded},
      {"mapped: a cell set over the base", [] { return opened(StorageMode::Mapped, {}, {kSetCellAgain}); },
       [](const DirGraph& g) { return first_segment_column(functions_store(g), "kind") != nullptr; },
       {group(S("method"), 3), group(S("free"), 2), group(kNull, 1)}},
      {"mapped: a cell removed over the base", [] { return opened(StorageMode::Mapped, {}, {kRemoveCell}); },
       [](const DirGraph& g) { return functions_store(g).explicit_nulls != nullptr; },
       {group(S("method"), 1), group(S("free"), 3), group(kNull, 2)}},
      {"mapped: a value written to a node that had none", [] { return opened(StorageMode::Mapped, {}, {kSetNone}); },
       [](const DirGraph& g) { return first_segment_column(functions_store(g), "kind") != nullptr; },
       {group(S("method"), 2), group(S("free"), 4)}},
      // The base's rows are fixed: created nodes take rows of a continuation segment.
      {"mapped: nodes created after a delete go to a continuation segment",
       [] {
         return opened(StorageMode::Mapped, {},
                       {kSetCellAgain, kDeleteOne, kCreateOne,
                        "MATCH (w:Class) CREATE (w)-[:CALLS]->(:Function {id: 'fn:h', name: 'h'})"});
       },
       [](const DirGraph& g) { return functions_store(g).next != nullptr && any_absent_row(functions_store(g)); },
       {group(S("method"), 3), group(S("free"), 1), group(S("lambda"), 1), group(kNull, 2)}},
      {"disk: cells set, removed, a node deleted and one created",
       [] { return on_disk({kSetCellAgain, kRemoveCell, kDeleteOne, kCreateOne}, false); },
       [](const DirGraph& g) { return graph_backend(g).kind() == storage::BackendKind::Disk; },
       {group(S("method"), 2), group(S("free"), 1), group(S("lambda"), 1), group(kNull, 2)}},
      {"disk: a changed cell saved as a patch of the column file", [] { return on_disk({kSetCellAgain}, true); },
       [](const DirGraph& g) {
         const ColumnStore& store = functions_store(g);
         return store.mapped_base != nullptr && !store.mapped_base->patches.empty();
       },
       {group(S("method"), 3), group(S("free"), 2), group(kNull, 1)}},
  };
}

class GroupedPropertyReads : public ::testing::TestWithParam<StoreCase> {};

// The groups of the called functions' kinds, by the fused grouping that reads every node's value and by the one
// that keeps the best group from the values' hashes.
TEST_P(GroupedPropertyReads, FusedGroupsAreTheClauseByClauseGroups) {
  const StoreCase& c = GetParam();
  const HeldGraph held = c.make();
  const DirGraph& graph = *held.graph;
  ASSERT_TRUE(c.reaches_state(graph)) << "the fixture no longer reaches the state it is named after";
  const std::string by_kind = "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.kind AS k, count(*) AS n";
  for (const std::string& text : {by_kind, by_kind + " ORDER BY n DESC LIMIT 1"}) {
    SCOPED_TRACE(text);
    const Plan fused = planned(graph, text, Fusions::On);
    ASSERT_FALSE(fused.steps.empty());
    ASSERT_EQ(render_step(fused.steps.front()).rfind("FusedMatchReturnAggregate", 0), 0u)
        << "the grouping is not fused";
    const PlanRun clause_by_clause = run_plan_rows(graph, planned(graph, text, Fusions::Off), kNoParams);
    const PlanRun got = run_plan_rows(graph, fused, kNoParams);
    expect_same_rows(clause_by_clause, got, text != by_kind);
    if (text == by_kind) {
      EXPECT_EQ(in_order(got.rows, false), in_order(c.groups, false));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, GroupedPropertyReads, ::testing::ValuesIn(store_cases()),
                         [](const auto& info) { return cypher::testing::case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
