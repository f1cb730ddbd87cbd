/*
 * Builds a small graph for each test, runs Cypher write statements on it and compares what comes
 * back as plain values: error text, counters and the text state_of makes of the graph. The
 * parameterized suites take their statements from tables at the INSTANTIATE calls, and each table
 * goes through two tests, one on a graph in memory and one that hands graph and statement to the
 * disk differential. Refusals are checked by comparing state_of before and after, so that text has
 * to show whatever a half-undone write could leave behind.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/ontology_declarations.hpp"
#include "graph/dir_graph/ontology_gates.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/ontology/ontology_store.hpp"
#include "graph/storage/graph_picture.hpp"
#include "support/disk_write_differential.hpp"
#include "support/result_rows_json.hpp"
#include "write_test_support.hpp"

// CREATE after UNWIND at the end of a statement writes item by item without holding the UNWIND's rows; it
// must answer exactly as the two clauses run one after the other do. The same statement closed by a RETURN
// takes that road, so each case runs both and compares them. Then the statement's work budget, and the
// refusals CREATE takes from the graph's declarations, each leaving the graph as it was.
namespace tessel::graph::languages::cypher::write {
namespace {

using statement::ExecuteOptions;
using tessel::testing::rows_json;
using testing::run;

// The starting graph has two M nodes with ids 0 and 1 and no relationships, and the cases lean on
// that: MATCH (m:M) gives two rows, new M nodes take ids from 5 upwards, and the titles test
// leaves these two out with n.id < 2.
dir_graph::DirGraph modules() {
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  run(graph, "CREATE (:M {id: 0, name: 'm0'}), (:M {id: 1, name: 'm1'})");
  return graph;
}

// What a statement left: the storage record by record, and every node's id, title, labels and properties.
std::string state_of(const dir_graph::DirGraph& graph) {
  // OPTIONAL MATCH keeps nodes without an outgoing relationship in the result, with null for
  // type(r) and m.id. ORDER BY makes the text comparable between two graphs written by different
  // roads. The read runs under default options, so a case's own budget does not apply to it.
  const auto nodes = statement::execute_read(
      graph, "MATCH (n) OPTIONAL MATCH (n)-[r]->(m) RETURN n.id, n.title, labels(n), properties(n), type(r), m.id "
             "ORDER BY n.id, m.id",
      ExecuteOptions{});
  if (!nodes) return "read failed: " + nodes.error().message();
  return storage::testing::graph_picture(graph_backend(graph)) + "\n" + rows_json(*nodes);
}

struct Outcome {
  std::string error;  // empty when the statement went through
  statement::MutationStats counters;
  std::string state;
};

// Makes its own graph on each call, so the two runs a test compares can't see each other's writes.
// After a refusal the counters keep their default values, and the state is taken either way, which
// lets one comparison serve both endings.
Outcome outcome_of(const std::string& text, std::optional<std::uint64_t> max_work_units) {
  dir_graph::DirGraph graph = modules();
  ExecuteOptions options;
  options.max_work_units = max_work_units;
  const auto result = execute_mut(graph, text, options);
  Outcome out;
  if (result) out.counters = result->counters;
  else out.error = result.error().message();
  out.state = state_of(graph);
  return out;
}

// The statement has to end with CREATE because the test also runs it with a RETURN appended; one
// that already ended in RETURN would not parse in that second form. The error is the whole
// message, compared for equality, not a fragment.
struct StreamCase {
  std::string name;
  std::string statement;  // ends with CREATE
  std::optional<std::uint64_t> max_work_units;
  std::string error;  // empty: the statement goes through
};
// GoogleTest finds this overload by the argument's type and prints the case's name in failure
// messages, where it would otherwise dump the struct's bytes.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class StreamedCreate : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamedCreate, AnswersAsTheClausesRunOneAfterTheOther) {
  const StreamCase& c = GetParam();
  const Outcome streamed = outcome_of(c.statement, c.max_work_units);
  // The RETURN means CREATE no longer ends the statement. It reads no variable of the statement
  // and LIMIT 0 lets no row out, so it adds nothing to the counters or the state compared below.
  const Outcome held = outcome_of(c.statement + " RETURN 1 AS done LIMIT 0", c.max_work_units);
  EXPECT_EQ(streamed.error, c.error);
  EXPECT_EQ(held.error, c.error);
  EXPECT_EQ(streamed.counters, held.counters);
  EXPECT_EQ(streamed.state, held.state);
  // A refused statement leaves the two modules alone.
  if (!c.error.empty()) {
    // Compared with a graph built anew, since outcome_of keeps no picture from before the
    // statement. The held run needs no line of its own: its state was compared with the streamed
    // one above.
    EXPECT_EQ(streamed.state, state_of(modules()));
  }
}

const std::string kBudgetAdvice = ". Add a LIMIT clause or raise max_work_units.";

// The case's budget goes along, so the budget refusals are met on disk too and not only the
// statements that succeed.
TEST_P(StreamedCreate, AnswersAlikeOnADiskRoot) {
  ExecuteOptions options;
  options.max_work_units = GetParam().max_work_units;
  tessel::testing::expect_disk_write_as_in_memory(modules(), GetParam().statement, options);
}

// Budget cases: creating (:F)-[:R]->(:H) costs two nodes and one relationship, so two items make 6
// units, which a budget of 6 admits and 5 refuses. The row budget counts the same way: with 5
// allowed, the sixth of ten items is the one reported. PerMatchedRowWithRelationships makes 2
// modules times 3 items, so 6 rows. The lambda turns the name field into part of the test's name,
// so names must be unique and hold only characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(
    Statements, StreamedCreate,
    ::testing::Values(
        StreamCase{"ListItems", "UNWIND [3, 1, 2] AS i CREATE (:F {v: i, name: 'f' + i})", std::nullopt, ""},
        StreamCase{"NullItemsAndNestedLists", "UNWIND [1, null, [2, 3]] AS i CREATE (:F {v: i})", std::nullopt, ""},
        StreamCase{"AScalarIsOneItem", "UNWIND 7 AS i CREATE (:F {v: i})", std::nullopt, ""},
        StreamCase{"NullIsNoItem", "UNWIND null AS i CREATE (:F {v: i})", std::nullopt, ""},
        StreamCase{"AutomaticIdsAndDerivedTitles", "UNWIND range(1, 4) AS i CREATE (:G)", std::nullopt, ""},
        StreamCase{"TitlesDerivedFromTheType", "UNWIND [5, 6] AS i CREATE (:M {id: i}), (:N {id: i})", std::nullopt,
                   ""},
        StreamCase{"TitlesFollowingATypeTitledById",
                   "CREATE (:T {id: 1, title: 1}) WITH 1 AS one UNWIND [2, 3] AS i CREATE (:T {id: i})", std::nullopt,
                   ""},
        StreamCase{"PerMatchedRowWithRelationships",
                   "MATCH (m:M) UNWIND range(1, 3) AS i CREATE (f:F {v: i + m.id})-[:IN {i: i}]->(m), (f)-[:SEEN]->(:H)",
                   std::nullopt, ""},
        StreamCase{"ItemsSeeEarlierItemsWrites",
                   "UNWIND range(1, 3) AS i CREATE (:F {v: i, before: COUNT { MATCH (:F) }})", std::nullopt, ""},
        StreamCase{"NothingReachesTheUnwind", "MATCH (x:Nothing) UNWIND [1, 2] AS i CREATE (:F {v: i})",
                   std::nullopt, ""},
        StreamCase{"AVariableBoundTwiceIsRefused", "MATCH (m:M) UNWIND [1] AS i CREATE (m:F)", std::nullopt,
                   "Cypher execution error: Can't create node 'm' with labels or properties here. The variable is "
                   "already declared in this context"},
        StreamCase{"RowsPastTheBudget", "UNWIND [1, 2, 3, 4, 5, 6, 7, 8, 9, 10] AS i CREATE (:F {v: i})", 5,
                   "Cypher execution error: Query produced 6 rows while executing UNWIND, exceeding the "
                   "max_work_units budget of 5" + kBudgetAdvice},
        StreamCase{"MutationWorkAtTheBudget", "UNWIND range(1, 2) AS i CREATE (:F)-[:R]->(:H)", 6, ""},
        StreamCase{"MutationWorkPastTheBudget", "UNWIND range(1, 2) AS i CREATE (:F)-[:R]->(:H)", 5,
                   "Cypher execution error: Query produced 6 work units while executing mutation clauses, exceeding "
                   "the max_work_units budget of 5" + kBudgetAdvice}),
    [](const auto& info) { return info.param.name; });

// Pins the titles themselves, where the parameterized test only shows that two roads agree. The
// first T node has title 1 equal to its id, and later T nodes then get their ids as titles, 2 and
// 3; M and N nodes get type and id joined, such as M_5. A plain TEST can share the fixture's name
// because the parameterized tests are registered under the prefix Statements/.
TEST(StreamedCreate, DerivesTitlesFromTheTypesFirstNode) {
  dir_graph::DirGraph graph = modules();
  run(graph, "CREATE (:T {id: 1, title: 1}) WITH 1 AS one UNWIND [2, 3] AS i CREATE (:T {id: i})");
  run(graph, "UNWIND [5, 6] AS i CREATE (:M {id: i}), (:N {id: i})");
  const auto titles = statement::execute_read(
      graph,
      "MATCH (n) WHERE NOT (n:M AND n.id < 2) RETURN labels(n)[0] AS type, n.id, n.title ORDER BY type, n.id",
      ExecuteOptions{});
  ASSERT_TRUE(titles.has_value()) << titles.error().message();
  EXPECT_EQ(rows_json(*titles),
            R"([["M",5,"M_5"],["M",6,"M_6"],["N",5,"N_5"],["N",6,"N_6"],["T",1,1],["T",2,2],["T",3,3]])");
}

// No single clause passes the budget of 3 here, so the refusal only comes if the count carries
// over from clause to clause: 2 nodes, 1 property, 1 deletion. By then the first clauses have done
// their work, and the last check shows it undone.
TEST(MutationWork, IsSummedOverTheStatementsWriteClauses) {
  dir_graph::DirGraph graph = modules();
  const std::string before = state_of(graph);
  ExecuteOptions options;
  options.max_work_units = 3;
  // Two nodes, then one property set, then a deletion: the fourth unit passes the budget.
  const auto result = execute_mut(graph,
                                  "CREATE (:F), (:F) WITH 1 AS one MATCH (m:M {id: 0}) SET m.seen = true "
                                  "WITH m DETACH DELETE m",
                                  options);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(),
            "Cypher execution error: Query produced 4 work units while executing mutation clauses, exceeding the "
            "max_work_units budget of 3" + kBudgetAdvice);
  EXPECT_EQ(state_of(graph), before);
}

// The name is more than a label here: a name starting with Locked makes the tests lock the schema
// before the statement runs.
struct DeclarationCase {
  std::string name;
  std::string statement;
  std::string error;
};
void PrintTo(const DeclarationCase& c, std::ostream* os) { *os << c.name; }

class CreateAgainstDeclarations : public ::testing::TestWithParam<DeclarationCase> {};

// An ontology where Animal is abstract with the concrete Dog and Cat below it (Puppy is_a Dog is concrete
// too) and Thing is abstract with nothing below; a Person type recorded with an integer age, and the
// schema locked.
dir_graph::DirGraph declared() {
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  run(graph, "CREATE (:Person {id: 1, name: 'Ann', age: 30})");
  ontology::OntologyStore store;
  // Indexing a class that is not there yet adds it, so Dog, Cat and Puppy become declared classes
  // through their is_a line alone. Person is left out of the ontology and known only from its
  // node.
  store.classes["Animal"].abstract = true;
  store.classes["Dog"].is_a = "Animal";
  store.classes["Cat"].is_a = "Animal";
  store.classes["Puppy"].is_a = "Dog";
  store.classes["Thing"].abstract = true;
  dir_graph::install_graph_ontology(graph, std::make_shared<const ontology::OntologyStore>(std::move(store)));
  return graph;
}

TEST_P(CreateAgainstDeclarations, IsRefusedAndLeavesTheGraphAsItWas) {
  const DeclarationCase& c = GetParam();
  dir_graph::DirGraph graph = declared();
  // rfind with position 0 can match only at the start, so this asks whether the name begins with
  // Locked. The lock is set before the picture is taken, so both pictures see the same setting.
  dir_graph::set_graph_schema_locked(graph, c.name.rfind("Locked", 0) == 0);
  const std::string before = state_of(graph);
  const auto result = execute_mut(graph, c.statement, ExecuteOptions{});
  ASSERT_FALSE(result.has_value()) << c.statement;
  EXPECT_EQ(result.error().message(), c.error);
  EXPECT_EQ(state_of(graph), before);
}

TEST_P(CreateAgainstDeclarations, IsRefusedAlikeOnADiskRoot) {
  dir_graph::DirGraph graph = declared();
  dir_graph::set_graph_schema_locked(graph, GetParam().name.rfind("Locked", 0) == 0);
  tessel::testing::expect_disk_write_as_in_memory(graph, GetParam().statement);
}

// In the first and last case an acceptable Person comes before the refused node, so an unchanged
// graph also means that the Person is gone. The first message names Puppy, which is below Animal
// only by way of Dog, so the suggestions have to follow is_a through more than one step.
INSTANTIATE_TEST_SUITE_P(
    Statements, CreateAgainstDeclarations,
    ::testing::Values(
        DeclarationCase{"AbstractClassWithSubclasses", "CREATE (:Person {id: 2, name: 'Bob'}) CREATE (:Animal)",
                        "Cypher execution error: 'Animal' is an abstract ontology class \u2014 create one of: Cat, "
                        "Dog, Puppy"},
        DeclarationCase{"AbstractClassWithoutSubclasses", "UNWIND [1, 2] AS i CREATE (:Person {id: i + 10}), (:Thing)",
                        "Cypher execution error: 'Thing' is an abstract ontology class and cannot hold nodes"},
        DeclarationCase{"LockedSchemaRefusesAWrongKind",
                        "CREATE (:Person {id: 2, name: 'Bob', age: 31}) CREATE (:Person {id: 3, name: 'Cy', age: 'old'})",
                        "Cypher execution error: Schema violation: Person.age expects integer, got string."}),
    [](const auto& info) { return info.param.name; });

// The accepting side of the table above: under the lock, an age of the recorded integer kind; with
// the lock lifted, Dog directly below the abstract Animal and Puppy two steps below it.
TEST(CreateAgainstDeclarations, AcceptsConcreteClassesAndKnownKindsUnderALockedSchema) {
  dir_graph::DirGraph graph = declared();
  dir_graph::set_graph_schema_locked(graph, true);
  run(graph, "CREATE (:Person {id: 2, name: 'Bob', age: 31})");
  dir_graph::set_graph_schema_locked(graph, false);
  run(graph, "CREATE (:Dog {id: 3}), (:Puppy {id: 4})");
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::write
