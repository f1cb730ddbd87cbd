/*
 * Runs Cypher write statements through execute_mut and checks their rows, counters, error texts
 * and warnings, together with the graph they leave behind. Tables of cases drive most tests: a
 * setup fills an empty in-memory graph, one statement runs on it, and the outcome is compared with
 * the text in the table. The same cases then run on a disk-backed graph, which must answer as the
 * in-memory one does. Two later sections declare an ontology over a small graph that already keeps
 * it, then run statements at the error, warn and advisory severities. A refused statement must
 * leave the graph unchanged there, while a warned one must keep its write.
 */
#include <gtest/gtest.h>

#include <set>
#include <span>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/operators/write/node_creation.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "param/json_form.hpp"
#include "support/disk_mode_graph.hpp"
#include "support/disk_write_differential.hpp"
#include "support/result_rows_json.hpp"
#include "write_test_support.hpp"

namespace tessel::graph::languages::cypher::write {
namespace {

using statement::CypherResult;
using statement::ExecuteOptions;
using statement::MutationStats;
using testing::RefusalCase;

using tessel::testing::rows_json;

// Builds the expected counters of a case. The six arguments share one type, so swapping two of
// them still compiles and shows up only as a failed comparison. For example, counters(2, 1, 0, 0,
// 0, 0) expects two nodes and one relationship created, and counters(0, 0, 0, 1, 2, 0) expects one
// node and two relationships deleted.
MutationStats counters(std::uint64_t nodes_created, std::uint64_t relationships_created, std::uint64_t properties_set,
                       std::uint64_t nodes_deleted, std::uint64_t relationships_deleted,
                       std::uint64_t properties_removed) {
  MutationStats s;
  s.nodes_created = nodes_created;
  s.relationships_created = relationships_created;
  s.properties_set = properties_set;
  s.nodes_deleted = nodes_deleted;
  s.relationships_deleted = relationships_deleted;
  s.properties_removed = properties_removed;
  return s;
}

// Runs each text as a statement of its own with default options, so a later text sees what the
// earlier ones wrote. The function must return void because ASSERT_TRUE does a plain return. That
// return leaves only this helper, at the first text that fails.
void run_setup(dir_graph::DirGraph& graph, const std::vector<std::string>& setup) {
  for (const std::string& text : setup) {
    const auto result = execute_mut(graph, text, ExecuteOptions{});
    ASSERT_TRUE(result.has_value()) << text << "\n" << result.error().message();
  }
}

// One row of the table shared by the WriteClauses tests. The in-memory and disk tests read the
// same expectations, so a changed case changes what both storages are held to.
struct ClauseCase {
  // Becomes the suffix of the test name, so it has to be unique within the table and made of
  // letters, digits and underscores, as GoogleTest demands of parameter names.
  std::string name;
  // Statements run before the tested one; an empty list means the statement meets an empty graph.
  // Their changes are not part of the expected counters, which are read from the result of the
  // tested statement alone.
  std::vector<std::string> setup;
  std::string statement;
  // The exact JSON text of all rows, as an array of row arrays. It is compared as a string, so
  // spacing and row order matter, and a case that returns several rows from a MATCH sorts them
  // with ORDER BY. A statement without RETURN gives "[]".
  std::string rows;
  // Labels count as properties here: setting two new labels expects properties_set 2, and removing
  // one label and one property expects properties_removed 2. Properties written inside a CREATE or
  // MERGE pattern are not counted, so creating a node with a name still expects properties_set 0.
  MutationStats counters;
};
// GoogleTest finds this overload by the argument's namespace and prints the case name in its
// output, where it would otherwise dump the raw bytes of the struct.
void PrintTo(const ClauseCase& c, std::ostream* os) { *os << c.name; }

class WriteClauses : public ::testing::TestWithParam<ClauseCase> {};

// The base check on an in-memory graph. The result is asserted first because the later lines
// dereference it; rows and counters are then checked with EXPECT, so one failing does not hide the
// other.
TEST_P(WriteClauses, GiveTheirRowsAndCounters) {
  const ClauseCase& c = GetParam();
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  run_setup(graph, c.setup);
  const auto result = execute_mut(graph, c.statement, ExecuteOptions{});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(rows_json(*result), c.rows);
  EXPECT_EQ(result->counters, c.counters);
}

// What a write leaves behind, independent of the order a storage walks its edges in: every node with its
// labels and properties, every relationship with its ends, type and properties.
std::vector<std::string> statement_rows(const dir_graph::DirGraph& graph, std::span<const char* const> texts) {
  // Collects one string per row over all the texts. Nothing marks which text a row came from, so
  // callers compare lists made from the same texts.
  std::vector<std::string> out;
  for (const char* text : texts) {
    const auto result = execute_read(graph, text, ExecuteOptions{});
    if (!result) {
      // A read that fails adds its error as if it were a row, so it appears in the comparison next
      // to the rows of the other texts and does not silently shorten the list.
      out.push_back("<error: " + result.error().message() + ">");
      continue;
    }
    for (const auto& row : result->rows) {
      // Each row is wrapped in a result of its own so that it becomes a separate string. Rendering
      // the whole result at once would fix the storage's row order into a single text that could
      // not be sorted afterwards.
      statement::CypherResult one;
      one.rows.push_back(row);
      out.push_back(rows_json(one));
    }
  }
  // Sorting removes the walk order while keeping duplicates, so two identical relationships still
  // count as two and a lost one is noticed.
  std::sort(out.begin(), out.end());
  return out;
}

// Shared by the full comparison and by the one that looks at nodes alone. It includes id(n), so
// two graphs agree only if their nodes also carry the same ids.
constexpr const char* kNodeContent = "MATCH (n) RETURN id(n), labels(n), properties(n)";

// Both texts are needed: a node without relationships appears only in the first. The second uses a
// directed pattern, so a relationship between two nodes gives one row, where an undirected pattern
// would give one from each end.
std::vector<std::string> graph_content(const dir_graph::DirGraph& graph) {
  static constexpr const char* kTexts[] = {kNodeContent,
                                           "MATCH (a)-[r]->(b) RETURN id(a), type(r), properties(r), id(b)"};
  return statement_rows(graph, kTexts);
}

// The graph the setup wrote, written into a disk root: the statement gives the same rows and counters and
// leaves the same graph behind as on the graph held in memory.
TEST_P(WriteClauses, GiveTheSameRowsCountersAndGraphOnADiskGraph) {
  const ClauseCase& c = GetParam();
  dir_graph::DirGraph memory = dir_graph::DirGraph::new_empty();
  run_setup(memory, c.setup);
  // The disk copy is taken after the setup and before the statement. Taken later, it would already
  // hold the statement's changes, and running the statement on it would apply them twice.
  tessel::testing::DiskModeGraph disk = tessel::testing::disk_mode_graph(memory);
  // Makes sure the test really exercises the disk storage; with an in-memory backend here the
  // comparisons below would pass without proving anything about disk.
  ASSERT_EQ(graph_backend(*disk.graph).kind(), storage::BackendKind::Disk);
  // The statement also runs on the in-memory graph because that graph is the reference for the
  // final comparison. Its rows and counters are not checked again here, since the first test
  // covers them.
  const auto want = execute_mut(memory, c.statement, ExecuteOptions{});
  const auto got = execute_mut(*disk.graph, c.statement, ExecuteOptions{});
  ASSERT_TRUE(want.has_value()) << want.error().message();
  ASSERT_TRUE(got.has_value()) << got.error().message();
  // Compared with the table and not with the in-memory result, so an error shared by both storages
  // cannot make this check pass.
  EXPECT_EQ(rows_json(*got), c.rows);
  EXPECT_EQ(got->counters, c.counters);
  EXPECT_EQ(graph_content(*disk.graph), graph_content(memory));
}

// After the write the disk graph is saved, dropped and opened again: its nodes come back from the saved
// files as the statement left them.
TEST_P(WriteClauses, LeaveTheSameNodesWhenTheDiskGraphIsSavedAndOpenedAgain) {
  const ClauseCase& c = GetParam();
  dir_graph::DirGraph memory = dir_graph::DirGraph::new_empty();
  run_setup(memory, c.setup);
  tessel::testing::DiskModeGraph disk = tessel::testing::disk_mode_graph(memory);
  ASSERT_TRUE(execute_mut(memory, c.statement, ExecuteOptions{}).has_value());
  ASSERT_TRUE(execute_mut(*disk.graph, c.statement, ExecuteOptions{}).has_value());
  // Both writes have to be done before this point, because the reads below must be answered from
  // what was saved. The in-memory graph is not reopened and serves as the expected state.
  tessel::testing::reopen_disk_mode_graph(disk);
  // Only nodes are read back here; the relationships are left to the test that compares the whole
  // graph.
  static constexpr const char* kTexts[] = {kNodeContent};
  EXPECT_EQ(statement_rows(*disk.graph, kTexts), statement_rows(memory, kTexts));
}

// The whole graph, edges and their properties too, after the write and after a save and reopen of the root.
TEST_P(WriteClauses, AnswerAndLeaveTheGraphOnADiskRootAsInMemory) {
  dir_graph::DirGraph memory = dir_graph::DirGraph::new_empty();
  run_setup(memory, GetParam().setup);
  // The helper takes the graph as the setup left it, before the statement has run, and is handed
  // the statement itself. Running the statement here first would change the starting point.
  tessel::testing::expect_disk_write_as_in_memory(memory, GetParam().statement);
}

// A chain of three people, Ann to Bob to Cy, joined by two KNOWS relationships. Cases rely on its
// gaps: only Ann has an age, only the first KNOWS has a since, and Cy has no outgoing KNOWS.
// Deleting Bob with DETACH therefore removes one node and two relationships, and leaves Ann and
// Cy.
const std::vector<std::string> kPeople{
    "CREATE (a:Person {name: 'Ann', age: 30})-[:KNOWS {since: 2001}]->(b:Person {name: 'Bob'}), "
    "(b)-[:KNOWS]->(:Person {name: 'Cy'})"};

// Some counters need tracing. SetPropertiesAndMergeMap sets age, then city and age again, giving
// 3. SetReplacingMapDropsTheRest writes name and x and drops age, giving 2 set and 1 removed,
// although name keeps its value. MergeOverRowsSeesEarlierCreations merges 1, 2, 1 and creates only
// 2 nodes, because the third row finds the first row's node. The undirected match in
// DeleteOfNodesWithAllTheirRelationshipsInOneClause meets each relationship from both ends, yet 3
// nodes and 2 relationships are counted once each. DeleteOfAPath removes Ann and Bob, and with Bob
// also his relationship to Cy, hence 2 and 2.
INSTANTIATE_TEST_SUITE_P(
    Statements, WriteClauses,
    ::testing::Values(
        ClauseCase{"CreatePathWithPropertiesAndLabels", {},
                   "CREATE (a:Person {name: 'Ann'})-[r:KNOWS {since: 2001}]->(b:Person:Admin {name: 'Bob'}) "
                   "RETURN a.name, type(r), r.since, b.name, labels(b)",
                   R"([["Ann","KNOWS",2001,"Bob",["Person","Admin"]]])", counters(2, 1, 0, 0, 0, 0)},
        ClauseCase{"CreateWithoutReturnGivesNoRows", {}, "CREATE (:A)<-[:R]-(:B)-[:R]->(:C)", "[]",
                   counters(3, 2, 0, 0, 0, 0)},
        ClauseCase{"CreateReusesTheBoundNode", kPeople,
                   "MATCH (a:Person {name: 'Ann'}) CREATE (a)-[:LIKES]->(:Dish {name: 'soup'}) WITH a "
                   "MATCH (a)-[:LIKES]->(d) RETURN d.name",
                   R"([["soup"]])", counters(1, 1, 0, 0, 0, 0)},
        ClauseCase{"CreatePerRowSeesEarlierBindings", {},
                   "UNWIND [1, 2] AS i CREATE (a:P {x: i}), (b:P {y: a.x * 10}) RETURN b.y",
                   R"([[10],[20]])", counters(4, 0, 0, 0, 0, 0)},
        ClauseCase{"TitleFollowsName", {}, "CREATE (n:Doc {name: 'readme'}) RETURN n.title", R"([["readme"]])",
                   counters(1, 0, 0, 0, 0, 0)},
        ClauseCase{"MergeFindsTheExistingNode", {"CREATE (:K {k: 1})"},
                   "MERGE (m:K {k: 1}) ON CREATE SET m.created = true ON MATCH SET m.matched = true "
                   "RETURN m.created, m.matched",
                   R"([[null,true]])", counters(0, 0, 1, 0, 0, 0)},
        ClauseCase{"MergeCreatesWhatIsMissing", {"CREATE (:K {k: 1})"},
                   "MERGE (m:K {k: 2}) ON CREATE SET m.created = true ON MATCH SET m.matched = true "
                   "RETURN m.k, m.created, m.matched",
                   R"([[2,true,null]])", counters(1, 0, 1, 0, 0, 0)},
        ClauseCase{"MergeOverRowsSeesEarlierCreations", {},
                   "UNWIND [1, 2, 1] AS k MERGE (m:K {k: k}) RETURN count(*)", R"([[3]])",
                   counters(2, 0, 0, 0, 0, 0)},
        ClauseCase{"MergeOfAPartlyMatchingPathCreatesAllOfIt", {"CREATE (:A {n: 1})"},
                   "MERGE (:A {n: 1})-[:R]->(:B {n: 2}) WITH 1 AS one MATCH (a:A) RETURN count(a)", R"([[2]])",
                   counters(2, 1, 0, 0, 0, 0)},
        ClauseCase{"MergeBetweenBoundNodesCreatesOnlyTheRelationship",
                   {"CREATE (:A {n: 1}), (:B {n: 2})"},
                   "MATCH (a:A), (b:B) MERGE (a)-[r:R]->(b) RETURN type(r)", R"([["R"]])",
                   counters(0, 1, 0, 0, 0, 0)},
        ClauseCase{"MergeBetweenBoundNodesMatchesTheSecondTime",
                   {"CREATE (:A {n: 1}), (:B {n: 2})", "MATCH (a:A), (b:B) MERGE (a)-[:R]->(b)"},
                   "MATCH (a:A), (b:B) MERGE (a)-[r:R]->(b) RETURN type(r)", R"([["R"]])",
                   counters(0, 0, 0, 0, 0, 0)},
        ClauseCase{"SetPropertiesAndMergeMap", kPeople,
                   "MATCH (a:Person {name: 'Ann'}) SET a.age = 31, a += {city: 'Oslo', age: 32} "
                   "RETURN a.age, a.city",
                   R"([[32,"Oslo"]])", counters(0, 0, 3, 0, 0, 0)},
        ClauseCase{"SetReplacingMapDropsTheRest", kPeople,
                   "MATCH (a:Person {name: 'Ann'}) SET a = {name: 'Ann', x: 1} RETURN a.age, a.x, a.name",
                   R"([[null,1,"Ann"]])", counters(0, 0, 2, 0, 0, 1)},
        ClauseCase{"SetRelationshipProperties", kPeople,
                   "MATCH (:Person {name: 'Ann'})-[r:KNOWS]->() SET r.since = null, r.weight = 2 "
                   "RETURN r.since, r.weight",
                   R"([[null,2]])", counters(0, 0, 1, 0, 0, 1)},
        ClauseCase{"SetLabelsCountOnlyNewOnes", kPeople,
                   "MATCH (p:Person) WHERE p.name <> 'Cy' SET p:Member, p:Person RETURN p.name, labels(p) "
                   "ORDER BY p.name",
                   R"([["Ann",["Person","Member"]],["Bob",["Person","Member"]]])", counters(0, 0, 2, 0, 0, 0)},
        ClauseCase{"SetNestedPaths", {"CREATE (:N {list: [1, 2, 3]})"},
                   "MATCH (n:N) SET n.meta.a.b = 1, n.list[-1] = 9, n.meta.a.c = [0] RETURN n.meta, n.list",
                   R"([[{"a":{"b":1,"c":[0]}},[1,2,9]]])", counters(0, 0, 3, 0, 0, 0)},
        ClauseCase{"SetOnNullSkipsTheRow", kPeople,
                   "MATCH (p:Person {name: 'Cy'}) OPTIONAL MATCH (p)-[:KNOWS]->(q) SET q.seen = true "
                   "RETURN q",
                   R"([[null]])", counters(0, 0, 0, 0, 0, 0)},
        ClauseCase{"RemovePropertiesAndLabels", {"CREATE (:P:Extra {name: 'x', k: 1})"},
                   "MATCH (n:P) REMOVE n:Extra, n.k, n.absent, n:Absent RETURN labels(n), n.k, n.name",
                   R"([[["P"],null,"x"]])", counters(0, 0, 0, 0, 0, 2)},
        ClauseCase{"RemoveNameClearsTheTitle", {"CREATE (:P {name: 'x'})"},
                   "MATCH (n:P) REMOVE n.name RETURN n.name, n.title", R"([[null,null]])",
                   counters(0, 0, 0, 0, 0, 1)},
        ClauseCase{"DetachDeleteTakesTheRelationships", kPeople,
                   "MATCH (b:Person {name: 'Bob'}) DETACH DELETE b WITH 1 AS one MATCH (p:Person) "
                   "RETURN p.name ORDER BY p.name",
                   R"([["Ann"],["Cy"]])", counters(0, 0, 0, 1, 2, 0)},
        ClauseCase{"DeleteOfNodesWithAllTheirRelationshipsInOneClause", kPeople,
                   "MATCH (p:Person)-[r]-() DELETE p, r", "[]", counters(0, 0, 0, 3, 2, 0)},
        ClauseCase{"DeleteOfARelationshipKeepsItsNodes", kPeople,
                   "MATCH ()-[r:KNOWS {since: 2001}]->() DELETE r WITH 1 AS one MATCH (p:Person) "
                   "RETURN count(p)",
                   R"([[3]])", counters(0, 0, 0, 0, 1, 0)},
        ClauseCase{"DeleteOfAPath", kPeople,
                   "MATCH path = (:Person {name: 'Ann'})-[:KNOWS]->(:Person {name: 'Bob'}) DETACH DELETE path",
                   "[]", counters(0, 0, 0, 2, 2, 0)},
        ClauseCase{"DeleteOfNullDoesNothing", kPeople, "OPTIONAL MATCH (n:Nobody) WITH [n] AS held DELETE held[0]",
                   "[]", counters(0, 0, 0, 0, 0, 0)},
        ClauseCase{"ForeachNests", {},
                   "FOREACH (x IN [1, 2] | FOREACH (y IN [10, 20] | CREATE (:C {v: x + y})))", "[]",
                   counters(4, 0, 0, 0, 0, 0)},
        ClauseCase{"ForeachSeesTheOuterVariable", {"FOREACH (x IN [1, 2] | FOREACH (y IN [10, 20] | CREATE (:C {v: x + y})))"},
                   "MATCH (c:C) RETURN c.v ORDER BY c.v", R"([[11],[12],[21],[22]])", counters(0, 0, 0, 0, 0, 0)},
        ClauseCase{"ForeachKeepsTheIncomingRows", kPeople,
                   "MATCH (p:Person) FOREACH (x IN CASE WHEN p.age IS NULL THEN [] ELSE [1, 2] END | "
                   "SET p.seen = x) RETURN p.name, p.seen ORDER BY p.name",
                   R"([["Ann",2],["Bob",null],["Cy",null]])", counters(0, 0, 2, 0, 0, 0)},
        ClauseCase{"ForeachOverNullDoesNothing", {}, "FOREACH (x IN null | CREATE (:C))", "[]",
                   counters(0, 0, 0, 0, 0, 0)}),
    [](const auto& info) { return info.param.name; });

// Cases whose statement must fail. RefusalCase holds the message without its common prefix, which
// the test adds.
class WriteRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(WriteRefusals, EndTheStatementWithTheirText) {
  const RefusalCase& c = GetParam();
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  // Every refusal starts from the Ann, Bob and Cy chain, even where the statement does not use it.
  // Messages may name its data, as 'Bob' does in the refused plain DELETE.
  run_setup(graph, kPeople);
  const auto result = execute_mut(graph, c.statement, ExecuteOptions{});
  ASSERT_FALSE(result.has_value());
  // The whole message is compared, so the table pins the wording as well as the fact of the
  // refusal. A changed text in the executor needs the same change in the table.
  EXPECT_EQ(result.error().message(), "Cypher execution error: " + c.message);
}

// Only the statement is passed on, not the expected text: the disk root is held to the behaviour
// of the in-memory graph, and the test above ties that behaviour to the table.
TEST_P(WriteRefusals, AreRefusedAlikeOnADiskRoot) {
  dir_graph::DirGraph memory = dir_graph::DirGraph::new_empty();
  run_setup(memory, kPeople);
  tessel::testing::expect_disk_write_as_in_memory(memory, GetParam().statement);
}

// Negative list indexes count from the end: n.p[-2] on a list of one entry would be position 1 - 2
// = -1 and is out of bounds, while the accepted case n.list[-1] = 9 turns [1, 2, 3] into [1, 2,
// 9]. The id is refused by its name even when the variable is null, although setting another
// property on null merely skips the row. DELETE [p, {k: 1}] is refused for the map inside the
// list, even though p alone could be named in a DELETE.
INSTANTIATE_TEST_SUITE_P(
    Statements, WriteRefusals,
    ::testing::Values(
        RefusalCase{"DeleteOfAnAttachedNode", "MATCH (b:Person {name: 'Bob'}) DELETE b",
                    "Cannot delete node 'Bob' because it still has relationships. Use DETACH DELETE to delete the "
                    "node and all its relationships."},
        // DELETE of a value that holds no node, relationship or path must not report success.
        RefusalCase{"DeleteOfANumber", "WITH 1 AS x DELETE x",
                    "DELETE x expects a node, relationship or path, got Int64"},
        RefusalCase{"DeleteOfAProperty", "MATCH (p:Person {name: 'Ann'}) DELETE p.name",
                    "DELETE p.name expects a node, relationship or path, got String"},
        RefusalCase{"DeleteOfAListHoldingAMap", "MATCH (p:Person) DELETE [p, {k: 1}]",
                    "DELETE [p, {k: 1}] expects a node, relationship or path, got Map"},
        RefusalCase{"SetOfTheId", "MATCH (p:Person) SET p.id = 1", "Cannot SET node id \u2014 it is immutable"},
        RefusalCase{"SetOfTheIdEvenOnNull", "OPTIONAL MATCH (p:Nobody) SET p.id = 1",
                    "Cannot SET node id \u2014 it is immutable"},
        RefusalCase{"RemoveOfTheId", "MATCH (p:Person) REMOVE p.id", "Cannot REMOVE node id \u2014 it is immutable"},
        RefusalCase{"SetOfAMapGivingTheId", "MATCH (p:Person {name: 'Ann'}) SET p = {id: 7, age: 3}",
                    "Cannot SET node id \u2014 it is immutable"},
        RefusalCase{"MergeOfANullMap", "MATCH (p:Person) SET p += null", "SET p += expects a map expression"},
        RefusalCase{"ReplacementByANonMap", "MATCH (p:Person) SET p = 5", "SET p = expects a map expression"},
        RefusalCase{"ReplacementByANode", "MATCH (p:Person), (q:Person) SET p = q", "SET p = expects a map expression"},
        RefusalCase{"MergeOnNull", "MERGE (:K {k: null})", "Cannot merge node using null property value for 'k'"},
        RefusalCase{"NestedPathOnARelationship", "MATCH ()-[r:KNOWS]->() SET r.a.b = 1",
                    "Nested SET paths are supported on node properties only; 'r' is a relationship"},
        RefusalCase{"NestedPathOutOfBounds", "CREATE (n {p: [1]}) SET n.p[-2] = 0",
                    "p[-2]: index out of bounds (list has 1 entries)"},
        RefusalCase{"NestedPathIndexNotAnInteger", "CREATE (n {p: [1]}) SET n.p[null] = 0",
                    "SET path index must be an integer, got Null"},
        RefusalCase{"NestedPathThroughAScalar", "CREATE (n {p: 1}) SET n.p.x = 0",
                    "p: expected a map for '.x', found Int64"},
        RefusalCase{"ForeachOverAScalar", "FOREACH (x IN 3 | CREATE (:C))", "FOREACH expects a list, got Int64"},
        RefusalCase{"CreateOnABoundVariableWithLabels", "MATCH (p:Person {name: 'Ann'}) CREATE (p:Other)",
                    "Can't create node 'p' with labels or properties here. The variable is already declared in "
                    "this context"},
        // An empty map is still a property map written on a bound node, not a bare reference to it.
        RefusalCase{"CreateOnABoundVariableWithAnEmptyMap",
                    "MATCH (p:Person {name: 'Ann'}) CREATE (p {})-[:OWNS]->(:Dog)",
                    "Can't create node 'p' with labels or properties here. The variable is already declared in "
                    "this context"},
        RefusalCase{"CreateOnAVariableBoundEarlierInTheStatement", "CREATE (n:Foo) CREATE (n {})-[:OWNS]->(:Dog)",
                    "Can't create node 'n' with labels or properties here. The variable is already declared in "
                    "this context"}),
    [](const auto& info) { return info.param.name; });

// A statement run under a small work budget, with the error it should give.
struct ForeachBudgetCase {
  std::string name;
  std::string statement;
  std::string error;  // empty when the statement runs
};
void PrintTo(const ForeachBudgetCase& c, std::ostream* os) { *os << c.name; }

// Both tests of this suite set the same budget of 10. The table's lists of 10 and 11 elements are
// chosen around it, so the three have to change together.
class ForeachUnderAWorkBudget : public ::testing::TestWithParam<ForeachBudgetCase> {};

// Each list is held against max_work_units before its first element runs, whatever the body writes.
TEST_P(ForeachUnderAWorkBudget, RefusesAListLongerThanTheBudget) {
  const ForeachBudgetCase& c = GetParam();
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  ExecuteOptions options;
  // The limit is inclusive: range(1, 10) has 10 elements and passes, while the list of 11 is
  // refused with a message that names both numbers.
  options.max_work_units = 10;
  const auto result = execute_mut(graph, c.statement, options);
  // A passing case ends here. The count of zero nodes further down holds only for a refused
  // statement, since a passing one leaves the nodes it created.
  if (c.error.empty()) {
    ASSERT_TRUE(result.has_value()) << result.error().message();
    return;
  }
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "Cypher execution error: " + c.error);
  // The refused case creates a node before its FOREACH, so a count of 0 shows that this earlier
  // clause was undone too, and not just that the loop body did not run.
  const auto left = statement::execute_read(graph, "MATCH (n) RETURN count(n)", ExecuteOptions{});
  ASSERT_TRUE(left.has_value());
  EXPECT_EQ(rows_json(*left), "[[0]]");
}

// The options are passed along so that the budget applies here as well; with default options the
// limit of 10 would not be the one under test.
TEST_P(ForeachUnderAWorkBudget, RefusesAlikeOnADiskRoot) {
  ExecuteOptions options;
  options.max_work_units = 10;
  tessel::testing::expect_disk_write_as_in_memory(dir_graph::DirGraph::new_empty(), GetParam().statement, options);
}

// The failing list is written out as a literal and the passing one comes from range(), so both a
// computed and a literal list are measured.
INSTANTIATE_TEST_SUITE_P(
    Lists, ForeachUnderAWorkBudget,
    ::testing::Values(ForeachBudgetCase{"TenElementsPass", "FOREACH (x IN range(1, 10) | CREATE (:C {v: x}))", ""},
                      ForeachBudgetCase{"ElevenElementsFail",
                                        "CREATE (:C) FOREACH (x IN [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11] | "
                                        "CREATE (:C {v: x}))",
                                        "Query produced 11 work units while executing FOREACH, exceeding the "
                                        "max_work_units budget of 10. Add a LIMIT clause or raise max_work_units."}),
    [](const auto& info) { return info.param.name; });

// Raising the floor first brings the counter to its end without creating billions of nodes.
TEST(AutomaticIds, AreRefusedOnceTheCounterReachesItsLastValueInsteadOfWrapping) {
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  graph_raise_automatic_id_floor(graph, 4294967293);
  const auto last = execute_mut(graph, "CREATE (n:X) RETURN n.id", ExecuteOptions{});
  ASSERT_TRUE(last.has_value()) << last.error().message();
  // The node receives the floor value itself, so the floor is the next id to be handed out and not
  // the last one already used.
  EXPECT_EQ(rows_json(*last), "[[4294967293]]");
  // This statement needs two more automatic ids after the last one was taken. The expected text is
  // built from kAutomaticIdsExhaustedText, so it follows that constant if its wording changes.
  const auto refused = execute_mut(graph, "CREATE (:X) CREATE (:X)", ExecuteOptions{});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "Cypher execution error: " + std::string(kAutomaticIdsExhaustedText));
  // An explicit id is still accepted.
  const auto explicit_id = execute_mut(graph, "CREATE (n:X {id: 'x'}) RETURN n.id", ExecuteOptions{});
  ASSERT_TRUE(explicit_id.has_value()) << explicit_id.error().message();
}

// The setup mixes a positive, a negative and a text id. The largest numeric one is 7, so the next
// automatic id must be at least 8; the query returns the comparison and not the id, which leaves
// the exact value open.
TEST(AutomaticIds, StayAboveExplicitNumericIds) {
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  run_setup(graph, {"CREATE (:P {id: 7}), (:P {id: -1}), (:P {id: 'x'})"});
  const auto next = execute_mut(graph, "CREATE (n:P) RETURN n.id >= 8", ExecuteOptions{});
  ASSERT_TRUE(next.has_value()) << next.error().message();
  EXPECT_EQ(rows_json(*next), "[[true]]");
}

// Two nodes given one id: the id lookup answers the same whether the index existed before the second CREATE
// (and was extended in place) or is built afterwards from the nodes.
TEST(IdLookups, AfterADuplicateIdAnswerAsTheIndexBuiltFromTheNodesDoes) {
  const std::string lookup = "MATCH (n:P {id: 1}) RETURN n.name";
  dir_graph::DirGraph extended = dir_graph::DirGraph::new_empty();
  // The lookup stands between the two CREATEs so that the id index already exists when the
  // duplicate arrives.
  run_setup(extended, {"CREATE (:P {id: 1, name: 'first'})", lookup, "CREATE (:P {id: 1, name: 'second'})"});
  dir_graph::DirGraph rebuilt = dir_graph::DirGraph::new_empty();
  // The same two nodes without a lookup in between, so the first lookup on this graph comes after
  // both are stored.
  run_setup(rebuilt, {"CREATE (:P {id: 1, name: 'first'})", "CREATE (:P {id: 1, name: 'second'})"});
  const auto from_extended = execute_mut(extended, lookup, ExecuteOptions{});
  const auto from_rebuilt = execute_mut(rebuilt, lookup, ExecuteOptions{});
  ASSERT_TRUE(from_extended.has_value()) << from_extended.error().message();
  ASSERT_TRUE(from_rebuilt.has_value()) << from_rebuilt.error().message();
  EXPECT_EQ(rows_json(*from_extended), rows_json(*from_rebuilt));
  // Equality alone would also hold if both graphs answered 'second' or returned two rows. This
  // line fixes the rule: the node created first answers for a duplicated id, and it is the only
  // row.
  EXPECT_EQ(rows_json(*from_extended), R"([["first"]])");
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::write

// The statement gate: what a Cypher write creates or changes is judged against the declared ontology once the
// write clauses have run, and a refused statement leaves the graph exactly as it was.
namespace tessel::graph::languages::cypher::write::testing::statement_gate {
namespace {

using dir_graph::DirGraph;

// Employee is_a Person; Person requires a name and an integer age; labels are closed. KNOWS runs Person to
// Person, OWNS allows one per Person (from anything: its domain is advisory), WORKS_AT needs an integer `since`
// unless its source is a Robot.
std::string ontology(std::string_view severity) {
  const std::string s = "'" + std::string(severity) + "'";
  return "CALL db.ontology.declare({closed_labels: true, enforcement: " + s +
         ", classes: {"
         "  Person: {required_properties: ['name'], property_types: {age: 'integer'}, enforcement: " + s + "},"
         "  Employee: {is_a: 'Person', required_properties: ['badge'], enforcement: " + s + "},"
         "  Robot: {}, Org: {}},"
         " relationships: {"
         "  KNOWS: {domain: 'Person', range: 'Person', enforcement: " + s + "},"
         "  OWNS: {domain: 'Person', cardinality: {max: 1}, enforcement: " + s +
         ", enforcement_overrides: {domain: 'advisory'}},"
         "  WORKS_AT: {range: 'Org', required_properties: ['since'], property_types: {since: 'integer'},"
         "            exempt: {required_properties: ['Robot']}, enforcement: " + s + "}}})"
         " YIELD declared RETURN declared";
}

// The data is written first and the ontology declared last, so the setup runs before any rule
// exists. The data keeps the rules all the same: ann, bob and eve have names, eve has a badge and
// ann's age is an integer. Ann's one OWNS already uses up the maximum of 1, which the cardinality
// case needs.
DirGraph declared_graph(std::string_view severity) {
  DirGraph graph = DirGraph::new_empty();
  run(graph,
      "CREATE (:Person {id: 'ann', name: 'Ann', age: 30}), (:Person {id: 'bob', name: 'Bob'}), "
      "(:Employee {id: 'eve', name: 'Eve', badge: 7}), (:Robot {id: 'r2'}), (:Org {id: 'acme'})");
  run(graph, "MATCH (a {id: 'ann'}), (o {id: 'acme'}) CREATE (a)-[:OWNS]->(o)");
  run(graph, ontology(severity));
  return graph;
}

// Puts the rule name and detail into the common form, so violation("domain", "x") gives "ontology
// violation (domain): x". Unlike the texts in WriteRefusals, these messages have no "Cypher
// execution error: " prefix.
std::string violation(std::string_view rule, std::string_view detail) {
  return "ontology violation (" + std::string(rule) + "): " + std::string(detail);
}

// One statement for the declared graph. The expected text is written for error severity; the test
// at warn uses only the fact that a refusal is present.
struct GateCase {
  std::string name;
  std::string statement;
  // The refusal at error; nullopt when the statement is within the ontology.
  std::optional<std::string> refusal;
};

void PrintTo(const GateCase& c, std::ostream* out) { *out << c.statement; }

class StatementGate : public ::testing::TestWithParam<GateCase> {};

TEST_P(StatementGate, RefusesAtErrorAndLeavesTheGraphAsItWas) {
  DirGraph graph = declared_graph("error");
  // Taken after the setup and before the statement, so it shows exactly the state a refusal must
  // restore.
  const std::string before = picture(graph);
  const auto result = execute_mut(graph, GetParam().statement, statement::ExecuteOptions{});
  if (!GetParam().refusal) {
    ASSERT_TRUE(result.has_value()) << result.error().message();
    // A statement within the ontology must also be free of warnings. The front() in the message is
    // evaluated only when the check fails, which means only when the list has an entry.
    EXPECT_TRUE(result->warnings.empty()) << result->warnings.front();
    return;
  }
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), *GetParam().refusal);
  EXPECT_EQ(picture(graph), before);
}

TEST_P(StatementGate, WarnsAtWarnAndKeepsTheWrite) {
  // A case without a refusal breaks no rule, so at warn there is no warning to look for, and the
  // graph it leaves is covered by the disk comparison.
  if (!GetParam().refusal) GTEST_SKIP() << "nothing to warn of";
  DirGraph graph = declared_graph("warn");
  const std::string before = picture(graph);
  const auto result = execute_mut(graph, GetParam().statement, statement::ExecuteOptions{});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  // An ASSERT and not an EXPECT, because the next line reads the first warning and needs the list
  // to be non-empty.
  ASSERT_FALSE(result->warnings.empty());
  // rfind with position 0 can match only at the start of the string, so the result 0 means the
  // warning begins with this prefix. The rest of the line is left open here.
  EXPECT_EQ(result->warnings.front().rfind("ontology warning (", 0), 0u) << result->warnings.front();
  // A warning must not undo the statement. This works because every case with a refusal changes
  // the graph when its write is kept.
  EXPECT_NE(picture(graph), before);
}

// Refused at error, kept with a warning at warn: alike on a disk root.
TEST_P(StatementGate, JudgesAlikeOnADiskRoot) {
  // A fresh graph is built for each severity, so the write kept at warn cannot meet leftovers of
  // the run at error.
  for (const char* severity : {"error", "warn"}) {
    SCOPED_TRACE(severity);
    tessel::testing::expect_disk_write_as_in_memory(declared_graph(severity), GetParam().statement);
  }
}

// The trailing space lets a further clause be appended directly, as the range case does with its
// second MATCH.
const std::string kAnnBob = "MATCH (a {id: 'ann'}), (b {id: 'bob'}) ";

// Several cases fix which violation is reported. The Employee without badge and name is refused
// for badge, its own class's rule, before the name its ancestor Person requires. The last case
// writes a bad relationship and then a bad node, and the node is reported. Judging waits for the
// end of the statement: a Person created without a name passes once a later SET adds it, and a
// KNOWS created and deleted in one statement passes. Ann's second OWNS makes 2 against a maximum
// of 1, while the Robot may hold two because the limit covers only the domain.
INSTANTIATE_TEST_SUITE_P(
    Writes, StatementGate,
    ::testing::Values(
        GateCase{"ClosedLabels", "CREATE (:Alien {id: 'x', name: 'X'})",
                 violation("closed_labels",
                           "node type 'Alien' is not a declared ontology class, and the ontology closes labels "
                           "(enforcement: error)")},
        GateCase{"RequiredPropertyOnCreate", "CREATE (:Person {id: 'cy'})",
                 violation("required_property",
                           "node type 'Person' requires property 'name' (declared on class 'Person', enforcement: "
                           "error)")},
        GateCase{"NullCountsAsMissing", "CREATE (:Person {id: 'cy', name: null})",
                 violation("required_property",
                           "node type 'Person' requires property 'name' (declared on class 'Person', enforcement: "
                           "error)")},
        GateCase{"OwnClassBeforeAncestor", "CREATE (:Employee {id: 'ed'})",
                 violation("required_property",
                           "node type 'Employee' requires property 'badge' (declared on class 'Employee', "
                           "enforcement: error)")},
        GateCase{"AncestorContractBindsSubclass", "CREATE (:Employee {id: 'ed', badge: 1, name: 'Ed', age: 1.5})",
                 violation("property_type",
                           "node type 'Employee' property 'age' must be of type 'integer' (declared on class "
                           "'Person', enforcement: error)")},
        GateCase{"SetBreaksAType", "MATCH (a {id: 'ann'}) SET a.age = 'old'",
                 violation("property_type",
                           "node type 'Person' property 'age' must be of type 'integer' (declared on class "
                           "'Person', enforcement: error)")},
        GateCase{"RemoveDropsARequiredProperty", "MATCH (a {id: 'ann'}) REMOVE a.name",
                 violation("required_property",
                           "node type 'Person' requires property 'name' (declared on class 'Person', enforcement: "
                           "error)")},
        GateCase{"MergeCreatesAViolatingNode", "MERGE (p:Person {id: 'cy'})",
                 violation("required_property",
                           "node type 'Person' requires property 'name' (declared on class 'Person', enforcement: "
                           "error)")},
        GateCase{"MergeOnMatchSetBreaksAType", "MERGE (p:Person {id: 'ann'}) ON MATCH SET p.age = 'x'",
                 violation("property_type",
                           "node type 'Person' property 'age' must be of type 'integer' (declared on class "
                           "'Person', enforcement: error)")},
        GateCase{"LaterSetRepairsTheNode", "CREATE (p:Person {id: 'cy'}) SET p.name = 'Cy', p.age = 3",
                 std::nullopt},
        GateCase{"AbsentTypedPropertyPasses", "CREATE (:Person {id: 'cy', name: 'Cy'})", std::nullopt},
        GateCase{"ProvisionalSkipsContracts", "CREATE (:Person {id: 'cy', _provisional: true})", std::nullopt},
        GateCase{"ProvisionalStillClosedLabels", "CREATE (:Alien {id: 'x', _provisional: true})",
                 violation("closed_labels",
                           "node type 'Alien' is not a declared ontology class, and the ontology closes labels "
                           "(enforcement: error)")},
        GateCase{"DomainRefusesARobot", "MATCH (r {id: 'r2'}), (b {id: 'bob'}) CREATE (r)-[:KNOWS]->(b)",
                 violation("domain",
                           "relationship 'KNOWS' has a source of type 'Robot', outside the declared domain 'Person' "
                           "(enforcement: error)")},
        GateCase{"RangeRefusesAnOrg", kAnnBob + "MATCH (o {id: 'acme'}) CREATE (a)-[:KNOWS]->(o)",
                 violation("range",
                           "relationship 'KNOWS' has a target of type 'Org', outside the declared range 'Person' "
                           "(enforcement: error)")},
        GateCase{"SubclassIsInTheDomain", "MATCH (e {id: 'eve'}), (b {id: 'bob'}) CREATE (e)-[:KNOWS]->(b)",
                 std::nullopt},
        GateCase{"RelationshipRequiredProperty", "MATCH (b {id: 'bob'}), (o {id: 'acme'}) CREATE (b)-[:WORKS_AT]->(o)",
                 violation("required_property",
                           "relationship 'WORKS_AT' requires property 'since' (enforcement: error)")},
        GateCase{"ExemptSourceSkipsOnlyItsCheck",
                 "MATCH (r {id: 'r2'}), (o {id: 'acme'}) CREATE (r)-[:WORKS_AT {since: 'now'}]->(o)",
                 violation("property_type",
                           "relationship 'WORKS_AT' property 'since' must be of type 'integer' (enforcement: error)")},
        GateCase{"ExemptSourceWithoutProperty", "MATCH (r {id: 'r2'}), (o {id: 'acme'}) CREATE (r)-[:WORKS_AT]->(o)",
                 std::nullopt},
        GateCase{"SetOnARelationship",
                 "MATCH (b {id: 'bob'}), (o {id: 'acme'}) CREATE (b)-[w:WORKS_AT {since: 2001}]->(o) "
                 "SET w.since = 'then'",
                 violation("property_type",
                           "relationship 'WORKS_AT' property 'since' must be of type 'integer' (enforcement: error)")},
        GateCase{"CardinalityCountsEarlierStatements", "MATCH (a {id: 'ann'}), (b {id: 'bob'}) CREATE (a)-[:OWNS]->(b)",
                 violation("cardinality",
                           "a 'Person' node would hold 2 'OWNS' relationships, above the declared maximum of 1 "
                           "(enforcement: error)")},
        GateCase{"CardinalityBindsOnlyTheDomain",
                 "MATCH (r {id: 'r2'}), (o {id: 'acme'}) CREATE (r)-[:OWNS]->(o), (r)-[:OWNS]->(o)", std::nullopt},
        GateCase{"CreatedAndDeletedYieldsNothing",
                 "MATCH (r {id: 'r2'}), (b {id: 'bob'}) CREATE (r)-[k:KNOWS]->(b) DELETE k", std::nullopt},
        GateCase{"NodesAreJudgedBeforeRelationships",
                 "MATCH (r {id: 'r2'}), (b {id: 'bob'}) CREATE (r)-[:KNOWS]->(b), (:Person {id: 'cy'})",
                 violation("required_property",
                           "node type 'Person' requires property 'name' (declared on class 'Person', enforcement: "
                           "error)")}),
    [](const ::testing::TestParamInfo<GateCase>& info) { return info.param.name; });

// Covers a missing property, an undeclared label and a wrong relationship source, so the same
// error kind is expected from node and relationship rules. The three statements share one graph.
TEST(StatementGate, RefusalIsTheOntologyViolationError) {
  DirGraph graph = declared_graph("error");
  for (const char* text : {"CREATE (:Employee {id: 'ed', name: 'Ed'})", "CREATE (:Alien {id: 'x'})",
                           "MATCH (r {id: 'r2'}), (b {id: 'bob'}) CREATE (r)-[:KNOWS]->(b)"}) {
    const auto result = execute_mut(graph, text, statement::ExecuteOptions{});
    ASSERT_FALSE(result.has_value()) << text;
    EXPECT_EQ(result.error().kind_name(), "OntologyViolation") << text;
  }
}

// The node is written by CREATE and by three SET items, and it lacks a name throughout. The
// expected text counts 1 node, so the count is over nodes and not over writes, and the list holds
// a single warning.
TEST(StatementGate, WarnsOnceForANodeWrittenManyTimes) {
  DirGraph graph = declared_graph("warn");
  const auto result = execute_mut(graph, "CREATE (p:Person {id: 'cy'}) SET p.age = 1, p.x = 2, p.y = 3",
                                  statement::ExecuteOptions{});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(result->warnings,
            std::vector<std::string>{"ontology warning (required_property): 1 node on 'Person' property 'name' "
                                     "break(s) the declaration (enforcement: warn)"});
}

// The statement has an undeclared label, a missing name and a text age, each of which is refused
// at error. At advisory it runs and even the warning list stays empty.
TEST(StatementGate, AdvisoryJudgesNothing) {
  DirGraph graph = declared_graph("advisory");
  const auto result = execute_mut(graph, "CREATE (:Alien {id: 'x'}), (:Person {id: 'cy', age: 'old'})",
                                  statement::ExecuteOptions{});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_TRUE(result->warnings.empty());
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::write::testing::statement_gate

// The after-write rules: what must be present once a statement has finished (an enforced inverse, a symmetric
// twin, a transitive closure, a required outgoing relationship) is judged over the relationships the statement
// created and removed, whether CREATE or MERGE wrote them and whether their ends are new or stored.
namespace tessel::graph::languages::cypher::write::testing::after_write {
namespace {

using dir_graph::DirGraph;

// The severity stands only at the top level here, so every rule below takes it from there. Labels
// are not closed. The declaration gives one relationship to each rule, so a test statement can
// break a single rule at a time.
std::string ontology(std::string_view severity) {
  const std::string s = "'" + std::string(severity) + "'";
  return "CALL db.ontology.declare({enforcement: " + s +
         ", classes: {P: {}, Owner: {}},"
         " relationships: {"
         "  PARENT_OF: {inverse_name: 'CHILD_OF', inverse_enforced: true}, CHILD_OF: {},"
         "  SIBLING_OF: {symmetric: true}, ANCESTOR_OF: {transitive: true},"
         "  HAS: {domain: 'Owner', required: true}, KEEPS: {domain: 'Owner', cardinality: {min: 2}}}})"
         " YIELD declared RETURN declared";
}

// a and b are parent and child both ways, siblings both ways, and a ANCESTOR_OF b ANCESTOR_OF c with its
// closure a ANCESTOR_OF c; the owner has its one required HAS and the two KEEPS its minimum asks for.
DirGraph declared_graph(std::string_view severity) {
  // The data already keeps every rule, so a violation seen later comes from the tested statement.
  // KEEPS has exactly its minimum of 2, which means that deleting one is enough to break it.
  DirGraph graph = DirGraph::new_empty();
  run(graph,
      "CREATE (a:P {id: 'a'}), (b:P {id: 'b'}), (c:P {id: 'c'}), (o:Owner {id: 'o'}), "
      "(a)-[:PARENT_OF]->(b), (b)-[:CHILD_OF]->(a), (a)-[:SIBLING_OF]->(b), (b)-[:SIBLING_OF]->(a), "
      "(a)-[:ANCESTOR_OF]->(b), (b)-[:ANCESTOR_OF]->(c), (a)-[:ANCESTOR_OF]->(c), (o)-[:HAS]->(a), "
      "(o)-[:KEEPS]->(b), (o)-[:KEEPS]->(c)");
  run(graph, ontology(severity));
  return graph;
}

// One text serves created and deleted relationships: a new PARENT_OF without its inverse and a
// stored PARENT_OF whose CHILD_OF was removed are reported alike, from the side that lacks its
// inverse.
const std::string kInverse =
    "ontology violation (inverse): 'PARENT_OF' from a 'P' node to a 'P' node has no inverse 'CHILD_OF' back "
    "(enforcement: error)";
const std::string kSymmetric =
    "ontology violation (symmetric): 'SIBLING_OF' from a 'P' node to a 'P' node has no reverse 'SIBLING_OF' back "
    "(enforcement: error)";
// Both ways of breaking the closure give this text. Creating z to b, with b to c stored, leaves z
// to c missing; deleting the stored a to c leaves the chain a to b to c without its direct
// relationship.
const std::string kTransitive =
    "ontology violation (transitive): 'ANCESTOR_OF' runs from a 'P' node through a 'P' node to a 'P' node, but the "
    "stored closure holds no direct 'ANCESTOR_OF' between the first and the last (enforcement: error)";
const std::string kRequired =
    "ontology violation (required_relationship): a 'Owner' node holds no outgoing 'HAS' relationship, which the "
    "declaration requires (enforcement: error)";
// The owner starts with two KEEPS and the case deletes the one to c, so 2 - 1 = 1 is the number in
// the text.
const std::string kMinimum =
    "ontology violation (min_cardinality): a 'Owner' node holds 1 outgoing 'KEEPS' relationships, below the declared "
    "minimum of 2 (enforcement: error)";

// Carries one expectation for each severity, because the error names the ends of a single
// violation while the warning gives a count per rule.
struct AfterWriteCase {
  std::string name;
  std::string statement;
  // The refusal at error; nullopt when the statement leaves every rule kept.
  std::optional<std::string> refusal;
  // The warning line at warn.
  std::string warning;
};

void PrintTo(const AfterWriteCase& c, std::ostream* out) { *out << c.statement; }

// The tests mirror those of StatementGate but ask for more: the error kind is checked in every
// refused case, and the warning is compared in full.
class AfterWrite : public ::testing::TestWithParam<AfterWriteCase> {};

TEST_P(AfterWrite, RefusesAtErrorAndLeavesTheGraphAsItWas) {
  DirGraph graph = declared_graph("error");
  const std::string before = picture(graph);
  const auto result = execute_mut(graph, GetParam().statement, statement::ExecuteOptions{});
  if (!GetParam().refusal) {
    ASSERT_TRUE(result.has_value()) << result.error().message();
    // As the refusal is empty here, the statement must leave no trace of a violation, not even a
    // warning. The streamed front() is reached only if the list has an entry.
    EXPECT_TRUE(result->warnings.empty()) << result->warnings.front();
    return;
  }
  ASSERT_FALSE(result.has_value()) << GetParam().statement;
  EXPECT_EQ(result.error().message(), *GetParam().refusal);
  EXPECT_EQ(result.error().kind_name(), "OntologyViolation");
  EXPECT_EQ(picture(graph), before);
}

TEST_P(AfterWrite, WarnsAtWarnAndKeepsTheWrite) {
  if (!GetParam().refusal) GTEST_SKIP() << "nothing to warn of";
  DirGraph graph = declared_graph("warn");
  const std::string before = picture(graph);
  const auto result = execute_mut(graph, GetParam().statement, statement::ExecuteOptions{});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  // The whole list is compared, so exactly one warning is allowed and a second rule firing for the
  // same statement would fail the case.
  EXPECT_EQ(result->warnings, std::vector<std::string>{GetParam().warning});
  EXPECT_NE(picture(graph), before);
}

TEST_P(AfterWrite, JudgesAlikeOnADiskRoot) {
  // Each pass gets a newly declared graph, and the trace adds the severity to any failure message.
  for (const char* severity : {"error", "warn"}) {
    SCOPED_TRACE(severity);
    tessel::testing::expect_disk_write_as_in_memory(declared_graph(severity), GetParam().statement);
  }
}

// The warning lines count the relationships, chains or nodes affected. Each case breaks its rule
// once, so the number is 1 throughout.
const std::string kInverseWarning =
    "ontology warning (inverse): 1 'PARENT_OF' relationship without their declared inverse (enforcement: warn)";
const std::string kSymmetricWarning =
    "ontology warning (symmetric): 1 'SIBLING_OF' relationship without their reverse (enforcement: warn)";
const std::string kTransitiveWarning =
    "ontology warning (transitive): 1 'ANCESTOR_OF' chain without the direct relationship the stored closure "
    "requires (enforcement: warn)";
const std::string kRequiredWarning =
    "ontology warning (required_relationship): 1 node without the required outgoing 'HAS' relationship "
    "(enforcement: warn)";
const std::string kMinimumWarning =
    "ontology warning (min_cardinality): 1 node below the declared minimum of 'KEEPS' relationships "
    "(enforcement: warn)";

// Detaching a removes its relationships in both directions, so its PARENT_OF goes together with
// the CHILD_OF that answered it, and both SIBLING_OF twins go too. What remains broken is the
// owner's HAS, which pointed at a, hence the single required_relationship violation.
// DeleteAndRecreate passes because the rule looks at the finished statement: the CHILD_OF is
// missing only between its two clauses. MergeMatchingTheStoredPair passes because it finds the
// stored relationship and creates nothing.
INSTANTIATE_TEST_SUITE_P(
    Writes, AfterWrite,
    ::testing::Values(
        AfterWriteCase{"CreateBetweenStoredNodes", "MATCH (a {id: 'a'}), (c {id: 'c'}) CREATE (a)-[:PARENT_OF]->(c)",
                       kInverse, kInverseWarning},
        AfterWriteCase{"CreateWithNewEnds", "CREATE (:P {id: 'x'})-[:PARENT_OF]->(:P {id: 'y'})", kInverse,
                       kInverseWarning},
        AfterWriteCase{"CreateWithItsInverse", "CREATE (x:P {id: 'x'})-[:PARENT_OF]->(y:P {id: 'y'}), "
                       "(y)-[:CHILD_OF]->(x)", std::nullopt, ""},
        AfterWriteCase{"MergeBetweenStoredNodes", "MATCH (a {id: 'a'}), (c {id: 'c'}) MERGE (a)-[:PARENT_OF]->(c)",
                       kInverse, kInverseWarning},
        AfterWriteCase{"MergeMatchingTheStoredPair", "MATCH (a {id: 'a'}), (b {id: 'b'}) MERGE (a)-[:PARENT_OF]->(b)",
                       std::nullopt, ""},
        AfterWriteCase{"SymmetricCreateBetweenStoredNodes",
                       "MATCH (a {id: 'a'}), (c {id: 'c'}) CREATE (a)-[:SIBLING_OF]->(c)", kSymmetric,
                       kSymmetricWarning},
        AfterWriteCase{"SymmetricMergeWithNewEnds", "MERGE (:P {id: 'x'})-[:SIBLING_OF]->(:P {id: 'y'})", kSymmetric,
                       kSymmetricWarning},
        AfterWriteCase{"TransitiveCreateExtendsAChain",
                       "MATCH (b {id: 'b'}) CREATE (:P {id: 'z'})-[:ANCESTOR_OF]->(b)", kTransitive,
                       kTransitiveWarning},
        AfterWriteCase{"DeleteTheInverse", "MATCH (:P {id: 'b'})-[r:CHILD_OF]->() DELETE r", kInverse,
                       kInverseWarning},
        AfterWriteCase{"DeleteOneTwin", "MATCH (:P {id: 'b'})-[r:SIBLING_OF]->() DELETE r", kSymmetric,
                       kSymmetricWarning},
        AfterWriteCase{"DeleteTheClosure", "MATCH (:P {id: 'a'})-[r:ANCESTOR_OF]->(:P {id: 'c'}) DELETE r",
                       kTransitive, kTransitiveWarning},
        AfterWriteCase{"DeleteTheRequired", "MATCH (:Owner)-[r:HAS]->() DELETE r", kRequired, kRequiredWarning},
        AfterWriteCase{"DeleteBelowTheMinimum", "MATCH (:Owner)-[r:KEEPS]->({id: 'c'}) DELETE r", kMinimum,
                       kMinimumWarning},
        AfterWriteCase{"DetachDeleteTheRequiredEnd", "MATCH (a {id: 'a'}) DETACH DELETE a", kRequired,
                       kRequiredWarning},
        AfterWriteCase{"DeleteAndRecreate",
                       "MATCH (b:P {id: 'b'})-[r:CHILD_OF]->(a) DELETE r CREATE (b)-[:CHILD_OF]->(a)", std::nullopt,
                       ""}),
    [](const ::testing::TestParamInfo<AfterWriteCase>& info) { return info.param.name; });

// The three refused statements run one after another on the same graph, so anything one of them
// left behind would still be there for the audit.
TEST(AfterWrite, AuditFindsNothingAfterARefusedWrite) {
  DirGraph graph = declared_graph("error");
  for (const char* text : {"MATCH (a {id: 'a'}), (c {id: 'c'}) CREATE (a)-[:PARENT_OF]->(c)",
                           "MATCH (a {id: 'a'}), (c {id: 'c'}) MERGE (a)-[:SIBLING_OF]->(c)",
                           "MATCH (:Owner)-[r:HAS]->() DELETE r"}) {
    ASSERT_FALSE(execute_mut(graph, text, statement::ExecuteOptions{}).has_value()) << text;
  }
  // The filter keeps only rules with at least one violation, so an empty result means that the
  // audit counts zero for every rule it reports.
  const auto audit = execute_mut(graph, "CALL ontology_audit() YIELD rule, violations WHERE violations > 0 "
                                        "RETURN rule, violations", statement::ExecuteOptions{});
  ASSERT_TRUE(audit.has_value()) << audit.error().message();
  EXPECT_EQ(tessel::testing::rows_json(*audit), "[]");
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::write::testing::after_write
