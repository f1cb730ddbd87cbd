#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/built_indexes.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/id_index.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/node_types.hpp"
#include "graph/dir_graph/single_property_index.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/dir_graph/unique_keys.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/languages/cypher/executor/deadline_clock.hpp"
#include "graph/languages/cypher/executor/operators/write/write_allowance.hpp"
#include "graph/languages/cypher/write/statement_undo.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/backend_adds.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/graph_picture.hpp"
#include "graph/storage/growth/storage_growth_meter.hpp"
#include "graph/storage/memory_graph.hpp"
#include "support/disk_write_differential.hpp"

namespace tessel::graph::languages::cypher::write {
namespace {

using datatypes::Value;
using statement::ExecuteOptions;

// Two P nodes keyed by a unique, required, indexed `k`, one with a secondary label, joined by one edge.
dir_graph::DirGraph keyed_p_pair() {
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  const auto created = execute_mut(
      graph, "CREATE (:P:Tagged {id: 1, name: 'a', k: 1})-[:KNOWS {w: 1}]->(:P {id: 2, name: 'b', k: 2})",
      ExecuteOptions{});
  EXPECT_TRUE(created.has_value()) << created.error().message();
  EXPECT_TRUE(dir_graph::create_single_property_index(graph, "P", "k").has_value());
  const std::vector<std::string> key{"k"};
  EXPECT_TRUE(schema::install_unique_index(graph, "P", key).has_value());
  schema::declare_schema_required(graph, "P", "k");
  return graph;
}

// Everything a statement can leave behind: the storage (nodes, properties, edges, chains), the type lists,
// secondary labels, the equality index on P.k and the uniqueness index, lookups by id, and the automatic-id
// floor.
std::string labelled_picture(const dir_graph::DirGraph& graph) {
  std::string out = storage::testing::graph_picture(graph_backend(graph)) + "\n";
  for (const auto& [type, node] : dir_graph::graph_nodes_by_type(graph)) {
    out += std::string(type) + " n" + std::to_string(node) + " labels";
    for (const std::string& label : secondary_label_names(graph, node)) out += " " + label;
    out += "\n";
  }
  for (const std::int64_t k : {1, 2, 5, 7, 9, 30, 31, 50}) {
    out += "k=" + std::to_string(k) + " ->";
    if (const auto nodes = dir_graph::equality_index_lookup(graph, "P", "k", Value::int64(k)))
      for (const auto node : *nodes) out += " n" + std::to_string(node);
    out += "\n";
  }
  std::vector<std::string> owners;
  for (const auto& [key, index] : dir_graph::graph_unique_indices(graph))
    for (const auto& [values, node] : index) {
      std::string entry = key.node_type + " n" + std::to_string(node);
      for (const Value& v : values) entry += " " + datatypes::value_debug(v);
      owners.push_back(entry);
    }
  std::sort(owners.begin(), owners.end());
  for (const std::string& owner : owners) out += owner + "\n";
  // What a lookup by id answers: a node that a refused statement deleted must be found again.
  for (const char* id : {"1", "2", "3"}) {
    const auto found =
        statement::execute_read(graph, std::string("MATCH (n:P {id: ") + id + "}) RETURN n.k", ExecuteOptions{});
    out += "id " + std::string(id) + " ->";
    if (!found.has_value()) return out + " lookup failed: " + found.error().message();
    for (const auto& row : found->rows) out += " " + datatypes::value_debug(row.at(0));
    out += "\n";
  }
  out += "next id " + std::to_string(graph_automatic_id_floor(graph));
  return out;
}

const std::string kMissingK =
    "a node with label 'P' must have the property 'k' \u2014 the NOT NULL constraint on P.k rejects the write. "
    "Supply a non-null 'k', or drop the requirement from the node type's schema.";

struct RollbackCase {
  std::string name;
  std::string statement;
  std::string message;
};
void PrintTo(const RollbackCase& c, std::ostream* os) { *os << c.name; }

class RefusedStatements : public ::testing::TestWithParam<RollbackCase> {};

TEST_P(RefusedStatements, LeaveTheGraphAsItWas) {
  const RollbackCase& c = GetParam();
  dir_graph::DirGraph graph = keyed_p_pair();
  const std::string before = labelled_picture(graph);
  const auto result = execute_mut(graph, c.statement, ExecuteOptions{});
  ASSERT_FALSE(result.has_value()) << "the statement was meant to be refused";
  EXPECT_EQ(result.error().message(), c.message);
  EXPECT_EQ(labelled_picture(graph), before);
  // The graph still takes writes after the rollback.
  const auto after = execute_mut(graph, "CREATE (n:P {id: 3, k: 3}) RETURN n.k", ExecuteOptions{});
  ASSERT_TRUE(after.has_value()) << after.error().message();
}

TEST_P(RefusedStatements, AreRefusedAlikeOnADiskRoot) {
  tessel::testing::expect_disk_write_as_in_memory(keyed_p_pair(), GetParam().statement);
}

INSTANTIATE_TEST_SUITE_P(
    EachWriteClause, RefusedStatements,
    ::testing::Values(
        RollbackCase{"CreateAfterEarlierCreates",
                     "CREATE (a:P {id: 10, k: 5})-[:KNOWS]->(b:P:Tagged {id: 11, k: 7}), (:P {id: 12, k: 1})",
                     "a node with label 'P' and property 'k' = 1 already exists \u2014 the NODE KEY constraint on P.k rejects the "
                     "duplicate. Use MERGE to upsert an existing node instead of CREATE."},
        RollbackCase{"CreateMissingARequiredField", "CREATE (:P {id: 12, k: 9})-[:R]->(:P {id: 13})",
                     kMissingK},
        RollbackCase{"SetAfterEarlierSets",
                     "MATCH (n:P {id: 1}) SET n.k = 50, n:Extra, n.name = 'z' WITH n MATCH (m:P {id: 2}) "
                     "SET m.k = 50",
                     "a node with label 'P' and property 'k' = 50 already exists \u2014 the NODE KEY constraint on P.k rejects the "
                     "duplicate. Use MERGE to upsert an existing node instead of CREATE."},
        RollbackCase{"RemoveOfARequiredField",
                     "MATCH (n:P {id: 1}) REMOVE n:Tagged, n.name WITH n MATCH ()-[r:KNOWS]->() REMOVE r.w "
                     "WITH n REMOVE n.k",
                     kMissingK},
        RollbackCase{"DeleteFollowedByARefusal",
                     "MATCH (n:P {id: 1}) DETACH DELETE n WITH 1 AS one MATCH (m:P {id: 2}) SET m.k = null",
                     kMissingK},
        RollbackCase{"DeleteRefusedForRemainingRelationships",
                     "MATCH ()-[r:KNOWS]->() SET r.w = 5 WITH 1 AS one MATCH (n:P {id: 2}) DELETE n",
                     "Cypher execution error: Cannot delete node 'b' because it still has relationships. Use DETACH DELETE to "
                     "delete the node and all its relationships."},
        RollbackCase{"MergeCreatingADuplicateKey",
                     "MERGE (n:P {id: 20, k: 9}) ON CREATE SET n:Fresh WITH n MERGE (m:P {id: 21, k: 9})",
                     "a node with label 'P' and property 'k' = 9 already exists \u2014 the NODE KEY constraint on P.k rejects the "
                     "duplicate. Use MERGE to upsert an existing node instead of CREATE."},
        RollbackCase{"ForeachPartWayThrough", "FOREACH (k IN [30, 31, 30] | CREATE (:P {id: k + 100, k: k}))",
                     "a node with label 'P' and property 'k' = 30 already exists \u2014 the NODE KEY constraint on P.k rejects the "
                     "duplicate. Use MERGE to upsert an existing node instead of CREATE."}),
    [](const auto& info) { return info.param.name; });

TEST(RefusedStatements, ReportTheRecordedViolationAsAConstraintError) {
  dir_graph::DirGraph graph = keyed_p_pair();
  const auto result = execute_mut(graph, "CREATE (:P {id: 40, k: 2})", ExecuteOptions{});
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().get_if<error::variant::ConstraintViolation>(), nullptr) << result.error().message();
}

// A CREATE of five P nodes that fails while it writes its last row, once per way a write can fail there. The
// nodes before it went into the storage, the type list, the id index, the equality index on P.k and the
// uniqueness index; every trace must be gone, and the ids it took must be handed out again.
// The reading of the statement's deadline clock while the statement runs: it stands still unless a case's
// hook moves it, so that a deadline passes where the case says, not after real time.
using StatementTime = std::chrono::steady_clock::time_point;
struct LastRowCase {
  std::string name;
  // Sets up the statement's options; `cancel` is the flag the statement watches, `now` the clock's reading.
  std::function<void(ExecuteOptions&, const std::shared_ptr<std::atomic<std::uint8_t>>& cancel, StatementTime& now)>
      arrange;
  std::string k_of_last_row;
  std::string kind;
  // The whole message; for a timeout its head, which the elapsed and limit times follow.
  std::string message;
};
void PrintTo(const LastRowCase& c, std::ostream* os) { *os << c.name; }

constexpr std::uint64_t kLastRowCharge = 5;  // one charge per created node

class FailureAtTheLastRow : public ::testing::TestWithParam<LastRowCase> {};

TEST_P(FailureAtTheLastRow, LeavesTheGraphAsItWas) {
  const LastRowCase& c = GetParam();
  dir_graph::DirGraph graph = keyed_p_pair();
  const std::string before = labelled_picture(graph);
  const std::uint64_t nodes_before = storage::storage_node_count(graph_backend(graph));
  auto cancel = std::make_shared<std::atomic<std::uint8_t>>(0);
  param::QueryParams params;
  params.emplace("padding", Value::string(std::string(4096, 'x')));
  ExecuteOptions options;
  options.params = &params;
  options.cancel = cancel;
  StatementTime now = std::chrono::steady_clock::now();
  const executor::ScopedDeadlineClock statement_clock([&now] { return now; });
  c.arrange(options, cancel, now);
  const auto result = execute_mut(graph,
                                  "UNWIND range(1, 5) AS i CREATE (:P {id: 100 + i, k: CASE WHEN i = 5 THEN " +
                                      c.k_of_last_row + " ELSE 100 + i END, s: CASE WHEN i = 5 THEN $padding END})",
                                  options);
  ASSERT_FALSE(result.has_value()) << "the statement was meant to fail at its last row";
  EXPECT_EQ(result.error().kind_name(), c.kind);
  if (c.kind == "CypherTimeout") {
    EXPECT_EQ(result.error().message().substr(0, c.message.size() + 10), c.message + " (elapsed ");
  } else {
    EXPECT_EQ(result.error().message(), c.message);
  }
  EXPECT_EQ(labelled_picture(graph), before);
  EXPECT_EQ(storage::storage_node_count(graph_backend(graph)), nodes_before);
  const auto gone = statement::execute_read(graph, "MATCH (n:P) WHERE n.id > 100 RETURN count(n)", ExecuteOptions{});
  ASSERT_TRUE(gone.has_value()) << gone.error().message();
  EXPECT_EQ(datatypes::value_debug(gone->rows.at(0).at(0)), datatypes::value_debug(Value::int64(0)));
  // The ids and keys the rolled-back nodes held are free again, and a node written under one is found by it.
  const auto again = execute_mut(graph, "CREATE (:P {id: 101, k: 101})", ExecuteOptions{});
  ASSERT_TRUE(again.has_value()) << again.error().message();
  const auto found = statement::execute_read(graph, "MATCH (n:P {id: 101}) RETURN n.k", ExecuteOptions{});
  ASSERT_TRUE(found.has_value()) << found.error().message();
  ASSERT_EQ(found->rows.size(), 1u);
  EXPECT_EQ(datatypes::value_debug(found->rows[0].at(0)), datatypes::value_debug(Value::int64(101)));
}

const std::string kTimedOut = std::string(executor::kQueryTimedOutText);

INSTANTIATE_TEST_SUITE_P(
    EachWayToFail, FailureAtTheLastRow,
    ::testing::Values(
        // The deadline is ahead of the statement's clock for the first rows; the last one moves the clock past it.
        LastRowCase{"DeadlinePassed",
                    [](ExecuteOptions& o, const auto&, StatementTime& now) {
                      const StatementTime deadline = now + std::chrono::milliseconds(200);
                      o.started_at = now;
                      o.deadline = deadline;
                      o.write_charge_hook = [&now, deadline](std::uint64_t charge) {
                        if (charge == kLastRowCharge) now = deadline + std::chrono::milliseconds(1);
                      };
                    },
                    "105", "CypherTimeout", kTimedOut},
        LastRowCase{"CancelFlagSet",
                    [](ExecuteOptions& o, const std::shared_ptr<std::atomic<std::uint8_t>>& cancel, auto&) {
                      o.write_charge_hook = [cancel](std::uint64_t charge) {
                        if (charge == kLastRowCharge) cancel->store(1);
                      };
                    },
                    "105", "Cancelled", "Query cancelled"},
        // The padding of the last row alone is past the ceiling; the four rows before it are well under.
        LastRowCase{"WriteCeiling", [](ExecuteOptions& o, const auto&, auto&) { o.max_write_bytes = 4000; }, "105",
                    "CypherExecution", "Cypher execution error: " + write_ceiling_text(4000)},
        LastRowCase{"AllocationFailed",
                    [](ExecuteOptions& o, const auto&, auto&) {
                      o.write_charge_hook = [](std::uint64_t charge) {
                        if (charge == kLastRowCharge) throw std::bad_alloc();
                      };
                    },
                    "105", "CypherExecution", "Cypher execution error: " + write_out_of_memory_text()},
        LastRowCase{"ConstraintViolated", [](ExecuteOptions&, const auto&, auto&) {}, "1", "ConstraintViolation",
                    "a node with label 'P' and property 'k' = 1 already exists \u2014 the NODE KEY constraint on P.k "
                    "rejects the duplicate. Use MERGE to upsert an existing node instead of CREATE."}),
    [](const auto& info) { return info.param.name; });

// A journal that missed a change: the statement's own removal is journalled, then the graph changes behind the
// journal's back (an element takes the slot that removal freed, or an endpoint of the removed edge goes).
// Undoing the removal cannot give the element its slot back, and every edge and index entry naming that slot
// would name the intruder, so the rollback must stop and say so rather than go on.
struct SlotFaultCase {
  std::string name;
  std::function<void(dir_graph::DirGraph&)> journalled;
  std::function<void(dir_graph::DirGraph&)> behind_the_journal;
  std::string message;
  std::size_t edges_after;
};
void PrintTo(const SlotFaultCase& c, std::ostream* os) { *os << c.name; }

class RollbackOfABrokenJournal : public ::testing::TestWithParam<SlotFaultCase> {};

TEST_P(RollbackOfABrokenJournal, StopsAndReportsAnInternalError) {
  const SlotFaultCase& c = GetParam();
  dir_graph::DirGraph graph = keyed_p_pair();
  StatementUndo undo(graph);
  c.journalled(graph);
  storage::MemoryGraph& memory = *graph_backend_for_write(graph).memory_graph_for_write();
  auto journal = std::exchange(memory.change_records, std::nullopt);
  c.behind_the_journal(graph);
  memory.change_records = std::move(journal);

  const auto undone = undo.rollback();
  ASSERT_FALSE(undone.has_value());
  const auto* fault = undone.error().get_if<error::variant::Internal>();
  ASSERT_NE(fault, nullptr) << undone.error().message();
  EXPECT_EQ(fault->message, c.message);
  // The replay stopped at the fault: the older records (the removed node's edge) stay undone.
  EXPECT_EQ(storage::storage_edge_count(graph_backend(graph)), c.edges_after);
}

INSTANTIATE_TEST_SUITE_P(
    ChangedBehindTheJournal, RollbackOfABrokenJournal,
    ::testing::Values(
        SlotFaultCase{"Node",
                      [](dir_graph::DirGraph& g) { ASSERT_TRUE(storage::storage_remove_node(graph_backend_for_write(g), 0)); },
                      [](dir_graph::DirGraph& g) {
                        storage::storage_add_node(graph_backend_for_write(g),
                                                  storage::NodeRecord{Value::int64(77), Value::string("intruder"),
                                                                      storage::InternedKey::from_name("Intruder"),
                                                                      storage::PropertyMap{}});
                      },
                      "statement rollback re-inserted a node on slot 2 instead of 0; the rollback stopped there, so "
                      "the graph holds part of the failed statement's changes and its derived indexes for that node "
                      "may be stale. Please report this with the failing query.",
                      0},
        SlotFaultCase{"Edge",
                      [](dir_graph::DirGraph& g) { ASSERT_TRUE(storage::storage_remove_edge(graph_backend_for_write(g), 0)); },
                      [](dir_graph::DirGraph& g) {
                        storage::storage_add_edge(graph_backend_for_write(g), 1, 0,
                                                  storage::EdgeRecord{{}, storage::InternedKey::from_name("BACK")});
                      },
                      "statement rollback re-inserted an edge on slot 1 instead of 0; the rollback stopped there, so "
                      "the graph holds part of the failed statement's changes and its derived indexes for that edge "
                      "may be stale. Please report this with the failing query.",
                      2},
        SlotFaultCase{"EdgeEndpointGone",
                      [](dir_graph::DirGraph& g) { ASSERT_TRUE(storage::storage_remove_edge(graph_backend_for_write(g), 0)); },
                      [](dir_graph::DirGraph& g) { ASSERT_TRUE(storage::storage_remove_node(graph_backend_for_write(g), 1)); },
                      "statement rollback stopped part way, so the graph holds part of the failed statement's "
                      "changes: edge endpoint 1 is not a live node",
                      0}),
    [](const auto& info) { return info.param.name; });


// A write whose lookups by id must first build the type's id index asks for the index's room before building
// it: without that room under its ceiling it is refused as over the ceiling and the index is never made, so
// what the write made the process hold stays within the ceiling; with the room it runs and writes every row.
struct IdIndexRoomCase {
  std::string name;
  std::uint64_t max_write_bytes;
  std::string outcome;
  bool index_built;
};
void PrintTo(const IdIndexRoomCase& c, std::ostream* os) { *os << c.name; }

class IdIndexRoom : public ::testing::TestWithParam<IdIndexRoomCase> {};

TEST_P(IdIndexRoom, IsAskedForBeforeTheIndexIsBuilt) {
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  ASSERT_TRUE(execute_mut(graph, "UNWIND range(0, 19999) AS i CREATE (:F {id: i})", ExecuteOptions{}).has_value());
  // As a graph just opened: the first lookup of F builds its index.
  graph_id_indices_for_write(graph).invalidate_type("F");
  ExecuteOptions options;
  options.max_write_bytes = GetParam().max_write_bytes;
  const std::uint64_t before = storage::StorageGrowthMeter::bytes();
  const auto written = execute_mut(
      graph, "UNWIND range(0, 9) AS i MATCH (a:F {id: i}), (b:F {id: i + 1}) CREATE (a)-[:CALLS]->(b)", options);
  const std::uint64_t grown = storage::StorageGrowthMeter::bytes() - before;
  EXPECT_LE(grown, GetParam().max_write_bytes);
  // The index, when built, is counted as what its tables hold at the least.
  EXPECT_EQ(grown >= dir_graph::IdIndex::least_table_bytes(20000, false), GetParam().index_built) << grown;
  EXPECT_EQ(written ? "created " + std::to_string(written->counters.relationships_created) : written.error().message(),
            GetParam().outcome);
  const auto calls = statement::execute_read(graph, "MATCH (a:F)-[:CALLS]->(b:F) WHERE b.id = a.id + 1 RETURN count(*)",
                                             ExecuteOptions{});
  ASSERT_TRUE(calls.has_value()) << calls.error().message();
  EXPECT_EQ(datatypes::value_debug(calls->rows.at(0).at(0)), written ? "Int64(10)" : "Int64(0)");
}

INSTANTIATE_TEST_SUITE_P(
    Ceilings, IdIndexRoom,
    ::testing::Values(IdIndexRoomCase{"NoRoomForTheIndex", 64 << 10,
                                      "Cypher execution error: " + write_ceiling_text(64 << 10), false},
                      IdIndexRoomCase{"RoomForTheIndex", 64 << 20, "created 10", true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::languages::cypher::write
