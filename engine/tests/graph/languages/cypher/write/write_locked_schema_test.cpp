/*
 * Runs writing statements against a small graph whose schema is locked, and checks that one
 * breaking the schema is refused with an exact message and leaves the graph picture unchanged. A
 * fresh graph is built for each run, so cases share no state. One table of cases drives both an
 * in-memory run and a disk-root comparison, and a separate test holds a statement the lock must
 * let through.
 */
#include <gtest/gtest.h>

#include <string>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/graph_picture.hpp"
#include "support/disk_write_differential.hpp"

// A locked schema holds for every write, not only for the nodes CREATE makes: properties SET writes on nodes
// (through SET, its maps and MERGE's SET items) and relationships CREATE and MERGE make.
namespace tessel::graph::languages::cypher::write {
namespace {

using statement::ExecuteOptions;

// Person records age (integer) and name; Robot records name; KNOWS runs Person -> Person.
dir_graph::DirGraph locked() {
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  const auto created = execute_mut(graph,
                                   "CREATE (:Person {id: 1, name: 'Ann', age: 30}), (:Person {id: 2, name: 'Bob'}), "
                                   "(:Robot {id: 3, name: 'R'})",
                                   ExecuteOptions{});
  // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this function has
  // a graph to return.
  EXPECT_TRUE(created.has_value()) << created.error().message();
  // CREATE above makes no KNOWS relationship, so its endpoint types are recorded by hand. The lock
  // comes last, after the data and the endpoint types are in place.
  graph.record_connection_endpoint_types("KNOWS", "Person", "Person", {});
  dir_graph::set_graph_schema_locked(graph, true);
  return graph;
}

struct LockCase {
  std::string name;
  std::string statement;
  // Held without the "Cypher execution error: " prefix, which the test puts in front.
  std::string message;
};
// GoogleTest finds this overload through the argument's namespace and names the case in its output
// instead of dumping the struct's bytes.
void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

// The leading :: is needed: inside tessel a plain testing would find tessel::testing, not
// GoogleTest.
class LockedSchemaWrites : public ::testing::TestWithParam<LockCase> {};

TEST_P(LockedSchemaWrites, AreRefusedAndLeaveTheGraphAsItWas) {
  const LockCase& c = GetParam();
  dir_graph::DirGraph graph = locked();
  const std::string before = storage::testing::graph_picture(graph_backend(graph));
  const auto result = execute_mut(graph, c.statement, ExecuteOptions{});
  ASSERT_FALSE(result.has_value()) << "the statement was meant to be refused";
  EXPECT_EQ(result.error().message(), "Cypher execution error: " + c.message);
  EXPECT_EQ(storage::testing::graph_picture(graph_backend(graph)), before);
}

const std::string kAgeKind = "Schema violation: Person.age expects integer, got string.";

TEST_P(LockedSchemaWrites, AreRefusedAlikeOnADiskRoot) {
  tessel::testing::expect_disk_write_as_in_memory(locked(), GetParam().statement);
}

// Two cases do valid work before the failing step, so they also test the undoing of earlier
// writes. SetOfAWrongKind sets age from 30 to 31 and then fails on 'old', and the picture must
// show 30 again. CreateOfAnUnrecordedRelationshipType asks for a valid KNOWS before the refused
// KNOWZ.
INSTANTIATE_TEST_SUITE_P(
    EachWriteClause, LockedSchemaWrites,
    ::testing::Values(
        LockCase{"SetOfAWrongKind", "MATCH (n:Person {id: 1}) SET n.age = 31 WITH n SET n.age = 'old'", kAgeKind},
        LockCase{"SetOfAMapWithAWrongKind", "MATCH (n:Person {id: 2}) SET n += {age: 'old'}", kAgeKind},
        LockCase{"MergeOnMatchSetOfAWrongKind", "MERGE (n:Person {id: 1}) ON MATCH SET n.age = 'old'", kAgeKind},
        LockCase{"SetOfAnUnrecordedProperty", "MATCH (n:Robot {id: 3}) SET n.nmae = 'x'",
                 "Schema violation: Unknown property 'nmae' on Robot. Did you mean 'name'?\n  Valid properties: name"},
        LockCase{"CreateOfAnUnrecordedRelationshipType",
                 "MATCH (a:Person {id: 1}), (b:Person {id: 2}) CREATE (a)-[:KNOWS]->(b), (b)-[:KNOWZ]->(a)",
                 "Schema violation: Unknown edge type 'KNOWZ'. Did you mean 'KNOWS'?\n  Valid edge types: KNOWS"},
        LockCase{"CreateBetweenUnrecordedEndpointTypes",
                 "MATCH (a:Person {id: 1}), (r:Robot {id: 3}) CREATE (a)-[:KNOWS]->(r)",
                 "Schema violation: KNOWS edges connect Person -> Person, not Person -> Robot."}),
    [](const auto& info) { return info.param.name; });

TEST(LockedSchemaWrites, AdmitRecordedPropertiesOfTheirKindAndNulls) {
  dir_graph::DirGraph graph = locked();
  const auto result = execute_mut(graph,
                                  "MATCH (a:Person {id: 1}), (b:Person {id: 2}) SET a.age = 31, b.nmae = null "
                                  "CREATE (a)-[:KNOWS]->(b) RETURN a.age",
                                  ExecuteOptions{});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  // Two items are set but one is counted: a.age. Person records no nmae, yet setting it to null on
  // b is neither refused nor counted.
  EXPECT_EQ(result->counters.properties_set, 1U);
  EXPECT_EQ(result->counters.relationships_created, 1U);
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::write
