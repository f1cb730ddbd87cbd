/*
 * Pins what a caller gets when a Cypher statement fails, is cut short or is only explained. A
 * table of statements goes through execute_read on several storage forms of one graph, and
 * failure_of turns each result into a single string that must match in full, so that a changed
 * kind, count or wording shows up. The deadline tests either replace the statement's clock with
 * one that moves a millisecond per reading, or put the deadline in the past, so none of them waits
 * for time to pass. The last tests hand statement_failure an executor's text directly and look
 * only at how it is classified against the deadline.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "graph/algorithms/algorithm_scope.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/deadline_clock.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

// "<kind>: <display>" of a failed statement (the display begins with the kind's own words, such as "Cypher
// execution error: "), or "<ok>" when it ran.
std::string failure_of(const std::expected<CypherResult, error::EngineError>& result) {
  // Success has a text of its own so that a table row can expect it: "head of a comparison over no
  // rows" must give "<ok>", and a statement that wrongly runs shows up as a plain string mismatch.
  if (result) return "<ok>";
  // The kind comes first because the display alone would not prove which variant was returned. An
  // undefined variable therefore reads "Schema: Schema error: Undefined variable 'b'".
  return std::string(result.error().kind_name()) + ": " + result.error().message();
}

// One statement and the whole string failure_of must give for it. The label becomes the test's
// name through case_name, so two labels that map to the same name would clash in GoogleTest.
struct FailureCase {
  std::string label;
  std::string text;
  std::string failure;
  // Left empty, the statement runs with no budget given in its options. The budget rows at the end
  // of the table set it as their fourth value.
  std::optional<std::uint64_t> max_work_units = std::nullopt;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of FailureCase. Without it a failed case would be printed as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.text; }

// The parameterised fixture for the table; graph_, which the first test reads, comes from its base
// class.
class StatementFailures : public SharedCodeGraphTest<FailureCase> {};

// Shared by the tests of all storage forms, so that one expected string holds for each of them. It
// uses EXPECT, not ASSERT, so a mismatch on one graph does not keep a caller from trying the next.
void expect_own_error(const DirGraph& graph, const FailureCase& c) {
  ExecuteOptions options;
  options.max_work_units = c.max_work_units;
  // Only $b is bound. The missing-parameter case names $c, $a and $b in that order, so $c and $a
  // are both absent, and the error must name $a because it sorts first, though $c is written
  // first.
  const param::QueryParams params{{"b", Value::int64(1)}};
  // The options hold a pointer, not a copy, so params has to outlive the execute_read call below.
  options.params = &params;
  EXPECT_EQ(failure_of(execute_read(graph, c.text, options)), c.failure);
}

TEST_P(StatementFailures, FailWithTheirOwnError) { expect_own_error(*graph_, GetParam()); }
// The same failures, budgets included, on the graph in disk mode and on it saved and opened again.
TEST_P(StatementFailures, FailWithTheirOwnErrorOnADiskGraph) {
  // The row counts in the budget texts are part of the expected string, so a storage form that
  // charged work differently would fail here even if it refused the statement.
  expect_own_error(disk_graph(), GetParam());
  expect_own_error(reopened_disk_graph(), GetParam());
}
TEST_P(StatementFailures, FailWithTheirOwnErrorOnAMappedGraph) { expect_own_error(mapped_graph(), GetParam()); }

// Builds the expected text for budgets that are reported in rows. The count is the one at which
// the statement stopped, one past the budget in the cases here: UNWIND over 100 numbers with a
// budget of 50 reports 51. The cases that report "work units" or "items" spell out their text
// because the wording differs.
std::string budget_text(std::uint64_t count, std::string_view label, std::uint64_t budget) {
  return "CypherExecution: Cypher execution error: Query produced " + std::to_string(count) + " rows while executing " + std::string(label) +
         ", exceeding the max_work_units budget of " + std::to_string(budget) +
         ". Add a LIMIT clause or raise max_work_units.";
}

using cypher::testing::number_list;

// Where a budget is charged decides the count in its error. The nine functions matched from one
// row are charged together, so a budget of 3 reports 9, not 4. Four UNWIND rows that each match
// two classes are charged as rows come out: 2, 4, 6, then 7 goes past the budget of 6. Rows on the
// label Nothing match no node, so their errors can only come from a check made before rows are
// read. A changed list of procedures also changes the text expected for an unknown one.
const std::vector<FailureCase> kFailures = {
    {"undefined variable", "MATCH (a) RETURN b", "Schema: Schema error: Undefined variable 'b'"},
    {"undefined variable in where", "MATCH (a) WHERE m.x = 1 RETURN a", "Schema: Schema error: Undefined variable 'm'"},
    {"variable dropped by with", "MATCH (a) WITH a.name AS n RETURN a", "Schema: Schema error: Undefined variable 'a'"},
    {"comprehension variable stays local", "RETURN [x IN [1] | x] AS l, x", "Schema: Schema error: Undefined variable 'x'"},
    {"undefined variable in a pattern's property map", "MATCH (a {name: zzz}) RETURN a",
     "Schema: Schema error: Undefined variable 'zzz'"},
    {"undefined variable in a relationship's computed property", "MATCH (a)-[r {w: zzz + 1}]->(b) RETURN a",
     "Schema: Schema error: Undefined variable 'zzz'"},
    {"undefined variable in a COUNT subquery's pattern", "MATCH (a) RETURN COUNT { (a)-->(b {name: zzz.name}) } AS n",
     "Schema: Schema error: Undefined variable 'zzz'"},
    {"undefined variable in an EXISTS pattern", "MATCH (a) WHERE EXISTS { (a)-->({name: zzz}) } RETURN a",
     "Schema: Schema error: Undefined variable 'zzz'"},
    {"undefined variable in a pattern comprehension", "MATCH (a) RETURN [(a)-->(b {name: zzz}) | b] AS l",
     "Schema: Schema error: Undefined variable 'zzz'"},
    {"missing parameter first in byte order", "MATCH (n {name: $c}) WHERE n.x = $a AND n.y = $b RETURN n",
     "CypherExecution: Cypher execution error: Missing parameter: $a"},
    {"write statement on the read path", "CREATE (n:Function {name: 'x'})",
     "InvalidArgument: Invalid argument: " + std::string(kReadWithMutationText)},
    {"write inside a later clause", "MATCH (n:Function) SET n.x = 1 RETURN n",
     "InvalidArgument: Invalid argument: " + std::string(kReadWithMutationText)},
    {"negative limit", "MATCH (n) RETURN n LIMIT -1", "CypherExecution: Cypher execution error: LIMIT requires a non-negative integer"},
    {"float skip", "MATCH (n) RETURN n SKIP 1.0", "CypherExecution: Cypher execution error: SKIP requires a non-negative integer"},
    {"unknown yield column", "CALL db.labels() YIELD nope RETURN nope",
     "CypherExecution: Cypher execution error: Procedure 'db.labels' does not yield 'nope'. Available: label"},
    {"unknown procedure offers what runs", "CALL nope()",
     "CypherExecution: Cypher execution error: Unknown procedure 'nope'. Available: pagerank, betweenness, degree, "
     "closeness, louvain, leiden, label_propagation, connected_components, k_core, ready_set, clustering_coefficient, "
     "triangle_count, eccentricity, diameter, cluster, orphan_node, self_loop, cycle_2step, missing_required_edge, "
     "missing_inbound_edge, duplicate_title, duplicate_id, null_property, outline, inverse_violation, transitivity_violation, "
     "cardinality_violation, type_domain_violation, type_range_violation, db.node_embeddings.list, "
     "db.node_embeddings.query, db.ontology.show, db.temporal.declarations, db.node_text_index.list, db.embeddings.list, "
     "db.embeddings.query, db.relationship_embeddings.list, db.relationship_embeddings.query, "
     "db.relationship_text_index.list, ontology_audit, "
     "node_property_violation, edge_property_violation, parallel_edges, kg_knn, "
     "affected_tests, rev_diff, "
     "dead_code, refresh_stats, list_procedures, db.labels, db.relationshipTypes, db.indexes, db.constraints, "
     "db.propertyKeys, db.schema, db.schema.visualization, db.schema.nodeTypeProperties, db.schema.relTypeProperties, "
     "apoc.meta.nodeTypeProperties, apoc.meta.relTypeProperties, db.graph_stats, db.property_stats, "
     "db.property_uniqueness, db.cdc.status, db.cdc.current, db.cdc.earliest, db.cdc.query"},
    {"load csv is refused without file access", "LOAD CSV FROM 'file:///nope.csv' AS row RETURN row",
     "CypherExecution: Cypher execution error: " + std::string(executor::kLoadCsvDisabledText)},
    {"load csv is refused away from the head", "RETURN 1 AS row UNION LOAD CSV FROM 'file:///nope.csv' AS row RETURN row",
     "CypherExecution: Cypher execution error: LOAD CSV is not supported by this engine build's read path"},
    {"unknown function in return", "MATCH (f:Function) RETURN frobnicate(f)",
     "CypherExecution: Cypher execution error: Unknown function: frobnicate"},
    {"yield conflicts with a bound name", "MATCH (label:Class) CALL db.labels() YIELD label RETURN label",
     "CypherExecution: Cypher execution error: CALL procedure YIELD column `label` already exists in the outer scope; rename it with YIELD "
     "... AS ..."},
    {"prefixed write procedure is still a write procedure", "CALL tessel.db.cdc.enable()",
     "CypherExecution: Cypher execution error: Procedure 'db.cdc.enable' changes graph state and cannot run on the read path. Run it as its "
     "own statement on a writable graph \u2014 a read-only transaction or a read-only graph cannot execute it."},
    // Refused before any row is read: the patterns match nothing, yet every row would fail.
    {"aggregate in a where", "MATCH (a:Nothing) WHERE count(a) > 10 RETURN a",
     "CypherExecution: Cypher execution error: Aggregate function 'count' cannot be used outside of RETURN/WITH"},
    {"aggregate in a where after with", "MATCH (a:Nothing) WITH a WHERE sum(a.x) > 1 RETURN a",
     "CypherExecution: Cypher execution error: Aggregate function 'sum' cannot be used outside of RETURN/WITH"},
    {"labels of a path", "MATCH p = (a:Nothing) RETURN labels(p)",
     "CypherExecution: Cypher execution error: labels() expects a node, got Path"},
    {"labels of a relationship after with", "MATCH (:Nothing)-[r]->() WITH r AS x RETURN labels(x)",
     "CypherExecution: Cypher execution error: labels() expects a node, got Relationship"},
    {"size of a path", "MATCH p = (a:Nothing)-[*]->(b) RETURN size(p)",
     "CypherExecution: Cypher execution error: size() expects a list or a string, got Path"},
    {"length of a node", "MATCH (n:Nothing) RETURN length(n)",
     "CypherExecution: Cypher execution error: length() expects a list, a string or a path, got Node"},
    {"length of a relationship", "MATCH (:Nothing)-[r]->() RETURN length(r)",
     "CypherExecution: Cypher execution error: length() expects a list, a string or a path, got Relationship"},
    {"node as a condition", "MATCH (n:Nothing) WHERE (n) RETURN n",
     "CypherExecution: Cypher execution error: Type mismatch: expected Boolean but was Node (a condition and the "
     "operands of AND, OR, XOR and NOT must be booleans or null)"},
    {"one relationship variable twice in a path", "MATCH (a:Nothing)-[r]->()-[r]->(a) RETURN r",
     "CypherExecution: Cypher execution error: Cannot use the same relationship variable 'r' for multiple "
     "relationships of one path"},
    {"aggregate beside a property that is no grouping key", "MATCH (f:Nothing) RETURN f.name, count(*) + f.lines",
     "CypherExecution: Cypher execution error: Cannot mix an aggregate with 'f.lines' in 'count(*) + f.lines': "
     "'f.lines' is not a grouping key of this projection, so it has no single value per group. Project it as an "
     "item of its own or aggregate it"},
    {"aggregate beside a variable passed on by no grouping key", "MATCH (a:Nothing)-->(b) WITH a, sum(b.x) + b.y AS n RETURN n",
     "CypherExecution: Cypher execution error: Cannot mix an aggregate with 'b.y' in 'sum(b.x) + b.y': 'b.y' is not a "
     "grouping key of this projection, so it has no single value per group. Project it as an item of its own or "
     "aggregate it"},
    // SKIP and LIMIT are counted once, before any row: they read no variable and take no written negative or
    // fractional number.
    {"skip reading a variable", "MATCH (n:Nothing) RETURN n SKIP n.count",
     "CypherExecution: Cypher execution error: SKIP requires an expression that reads no variable, such as a literal "
     "or a parameter; 'n.count' reads 'n'"},
    {"negative limit over no rows", "MATCH (n:Nothing) RETURN n LIMIT -1",
     "CypherExecution: Cypher execution error: LIMIT requires a non-negative integer"},
    {"fractional skip", "MATCH (n:Nothing) WITH n SKIP 1.5 RETURN n",
     "CypherExecution: Cypher execution error: SKIP requires a non-negative integer"},
    {"properties of a written number", "MATCH (n:Nothing) RETURN properties(1)",
     "CypherExecution: Cypher execution error: properties() requires a node, relationship or map, got Int64"},
    {"properties of a written list", "MATCH (n:Nothing) RETURN properties([true, false])",
     "CypherExecution: Cypher execution error: properties() requires a node, relationship or map, got List"},
    // A pattern predicate or a null test is a boolean on every row, never null, so no list function takes it.
    {"head of a pattern predicate", "MATCH (n:Nothing) RETURN head((n)-->())",
     "CypherExecution: Cypher execution error: head() expects a list, got Boolean"},
    {"head of a pattern predicate under other calls", "MATCH (n:Nothing) RETURN head(nodes(head((n)-[:REL]->()))).foo",
     "CypherExecution: Cypher execution error: head() expects a list, got Boolean"},
    {"last of an exists subquery", "MATCH (n:Nothing) RETURN last(EXISTS { (n)-->() })",
     "CypherExecution: Cypher execution error: last() expects a list, got Boolean"},
    {"tail of a null test", "MATCH (n:Nothing) RETURN tail(n.x IS NULL)",
     "CypherExecution: Cypher execution error: tail() expects a list, got Boolean"},
    {"head of a written number", "MATCH (n:Nothing) RETURN head(1)",
     "CypherExecution: Cypher execution error: head() expects a list, got Int64"},
    {"tail of a written map", "MATCH (n:Nothing) RETURN tail({a: 1})",
     "CypherExecution: Cypher execution error: tail() expects a list, got Map"},
    // A comparison is null where an operand is, and head(null) is null, so it waits for the rows.
    {"head of a comparison over no rows", "MATCH (n:Nothing) RETURN head(n.x = 1)", "<ok>"},
    // A row's value of another kind fails when the row is read.
    {"labels of a number", "MATCH (f:Function) WITH [f, 1] AS l RETURN labels(l[1])",
     "CypherExecution: Cypher execution error: labels() expects a node, got Int64"},
    {"budget on the matches of one row", "MATCH (f:Function) RETURN f.name",
     "CypherExecution: Cypher execution error: Query produced 9 work units while executing MATCH join, exceeding the max_work_units budget "
     "of 3. Add a LIMIT clause or raise max_work_units.",
     3},
    {"budget on the rows of a match", "UNWIND [1, 2, 3, 4] AS i MATCH (c:Class) RETURN c.name",
     budget_text(7, "MATCH", 6), 6},
    // The paths' lengths are read, so the expansion makes every path; a count alone walks them and charges the
    // relationships it reads.
    {"budget on expansion", "MATCH p = (a)-[*1..10]-(b) RETURN sum(length(p))", budget_text(21, "MATCH expansion", 20),
     20},
    {"budget on a count of paths", "MATCH (a)-[*1..10]-(b) RETURN count(*)",
     "CypherExecution: Cypher execution error: Query produced 21 items while executing fused variable-length path "
     "count, exceeding the max_work_units budget of 20. Add a LIMIT clause or raise max_work_units.",
     20},
    {"budget on unwind", "UNWIND " + number_list(100) + " AS x RETURN count(x)", budget_text(51, "UNWIND", 50), 50},
};

// Three TEST_P bodies use this fixture, so each row of the table becomes three tests, and a new
// row is checked on the disk, reopened and mapped graphs without further code.
INSTANTIATE_TEST_SUITE_P(Statements, StatementFailures, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return case_name(info.param.label); });

// A complete graph on nine nodes: the relationship-unique paths of up to five hops from one node number 34,568,
// so that a walk through them reads the clock dozens of times, and one that ignored its deadline would end with
// their count.
dir_graph::SharedGraph dense_graph() {
  // A new graph for each call, since this function writes to it; the tests that only read take
  // shared_code_graph instead.
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  std::vector<std::vector<Value>> rows;
  // One column, the id, giving n0 to n8. The deadline test starts its walk at n0, and the edge
  // loop below looks the nodes up by the same strings.
  for (int i = 0; i < 9; ++i) rows.push_back({Value::string("n" + std::to_string(i))});
  auto added = mutation::add_nodes_batch(graph, frame_of({"id"}, std::move(rows)), "N", "id", std::nullopt, std::nullopt);
  // GoogleTest's ASSERT macros need a function that returns void, so a failed set-up is thrown
  // here and fails the calling test.
  if (!added) throw std::runtime_error(added.error());
  // An edge in each direction between every two different nodes makes 9 * 8 = 72 edges. A directed
  // walk thus has eight ways on from any node, and no self-loops.
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 9; ++j)
      if (i != j) add_edge(graph, node_of(graph, "N", "n" + std::to_string(i)), node_of(graph, "N", "n" + std::to_string(j)), "E");
  // The handle is returned, not the reference, because the reference is only good while a handle
  // keeps the graph alive.
  return graph_handle;
}

// A statement clock that moves on a millisecond at each reading, from `start`: a deadline passes at the reading
// it chooses, however fast or loaded the machine.
struct TickingClock {
  // Nothing is read from the real clock after construction: the caller picks the start, and time
  // then moves only when the installed function is called.
  explicit TickingClock(std::chrono::steady_clock::time_point start) : start(start), last(start) {}
  // These and the counter are declared before the installed clock because members are initialised
  // in order of declaration, and the function must not find them unset.
  std::chrono::steady_clock::time_point start, last;
  std::uint64_t readings = 0;
  // The function captures this, so the object must stay where it was built; a copy or a move would
  // leave the clock writing to the old object.
  executor::ScopedDeadlineClock installed{[this] {
    ++readings;
    // The step is added before the value is returned, so reading n gives start + n ms and last is
    // the time most recently handed out. The test relies on that to work out the elapsed time.
    return last += std::chrono::milliseconds(1);
  }};
};

// A walk that merely stopped at its deadline would still have a count to return, and a smaller one
// would look like a valid answer. The test therefore demands an error first, then shows that the
// same walk, left to finish, gives the full count.
TEST(StatementDeadlines, ADeadlinePassedDuringExpansionIsATimeoutNotFewerRows) {
  const dir_graph::SharedGraph graph_handle = dense_graph();
  const DirGraph& graph = *graph_handle;
  const std::string query = "MATCH (a {id: 'n0'})-[*1..5]->(b) RETURN count(*)";
  ExecuteOptions options;
  // A budget far beyond any count lets only the deadline stop the walk.
  options.max_work_units = std::uint64_t{1} << 60;
  // An hour ahead of the steady clock, so that only the statement's clock can pass the deadline.
  TickingClock clock(std::chrono::steady_clock::now() + std::chrono::hours(1));
  // The start must come from the same clock as the deadline. Their difference is the limit
  // reported below, 3 ms.
  options.started_at = clock.start;
  // Three steps of the clock ahead, so it is reached after a few readings, while the whole walk
  // takes dozens.
  options.deadline = clock.start + std::chrono::milliseconds(3);
  const auto result = execute_read(graph, query, options);
  ASSERT_FALSE(result.has_value()) << "rows: " << result->rows.size();
  const auto* timeout = result.error().get_if<error::variant::CypherTimeout>();
  // The pointer refers into result, which has to live as long as it is used.
  ASSERT_NE(timeout, nullptr) << result.error().message();
  EXPECT_EQ(timeout->message, executor::kQueryTimedOutText);
  EXPECT_EQ(timeout->limit_ms, 3u);
  // Measured on the statement's clock: up to its last reading.
  EXPECT_EQ(timeout->elapsed_ms, static_cast<std::uint64_t>((clock.last - clock.start) / std::chrono::milliseconds(1)));

  // The walk itself passed the deadline: under a deadline it cannot reach, the same statement reads the clock
  // several times as often as the deadline above took, through to the count.
  TickingClock unbounded(clock.start);
  // A second run with the same budget and its own clock from the same start. Its deadline is 24
  // hours off, which at a millisecond per reading would take 86,400,000 readings.
  ExecuteOptions far;
  far.max_work_units = options.max_work_units;
  far.started_at = unbounded.start;
  far.deadline = unbounded.start + std::chrono::hours(24);
  const auto counted = execute_read(graph, query, far);
  ASSERT_TRUE(counted.has_value()) << counted.error().message();
  // If the first run had stopped at its fourth reading, this one would need more than 16. Were the
  // readings nearly equal, the deadline could have passed outside the walk, and the test would
  // prove nothing about expansion.
  EXPECT_GT(unbounded.readings, 4 * clock.readings) << unbounded.readings << " " << clock.readings;
  // By length from one to five hops: 8 + 64 + 504 + 3,920 + 30,072 = 34,568. At three hops there
  // are 8 * 8 * 8 = 512 walks, less the 8 that go out, back and out again over the same edge.
  EXPECT_EQ(shown_rows(*counted), std::vector<std::string>{I(34568)});
}

// No ticking clock is needed: the deadline has already passed on the real one before the statement
// starts.
TEST(StatementDeadlines, APassedDeadlineStopsTheStatementBeforeItsFirstClause) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  ExecuteOptions options;
  options.started_at = std::chrono::steady_clock::now() - std::chrono::milliseconds(5);
  // Derived from the start above instead of a second reading of the clock, so the two are exactly
  // 1 ms apart and the deadline lies at least 4 ms in the past.
  options.deadline = *options.started_at + std::chrono::milliseconds(1);
  const auto result = execute_read(graph, "MATCH (n) RETURN n.name", options);
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().get_if<error::variant::CypherTimeout>(), nullptr) << result.error().message();
}

// No deadline is set, so the flag alone must end the statement, and the error has to be Cancelled,
// which a caller can tell from a timeout.
TEST(StatementDeadlines, ASetCancelFlagIsReportedAsCancelled) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  ExecuteOptions options;
  // The flag is already non-zero when the run begins, so the outcome does not depend on a second
  // thread setting it in time.
  options.cancel = std::make_shared<std::atomic<std::uint8_t>>(1);
  const auto result = execute_read(graph, "MATCH (n) RETURN n.name", options);
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().get_if<error::variant::Cancelled>(), nullptr) << result.error().message();
}

// Two extremes of size with different right answers: a very long flat list must be evaluated, and
// very deep nesting must be refused with an error.
TEST(StatementDeadlines, HugeInListsAndDeepNestingFailOrAnswerWithoutCrashing) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  std::string list = "[";
  // Writes 0 to 199999, with a comma before each number but the first.
  for (int i = 0; i < 200000; ++i) list += (i ? "," : "") + std::to_string(i);
  list += "]";
  ExecuteOptions options;
  const auto in_list = execute_read(graph, "MATCH (f:Function) WHERE f.lines IN " + list + " RETURN count(f)", options);
  ASSERT_TRUE(in_list.has_value()) << in_list.error().message();
  // The graph has nine functions, so every one's lines value must be found in the list; a list cut
  // short or searched wrongly could give fewer.
  EXPECT_EQ(shown_rows(*in_list), std::vector<std::string>{I(9)});

  // The parentheses balance, so it is the depth that gets refused. Recursion once per level
  // without a bound could exhaust the stack and take the whole test process down.
  const std::string nested = "RETURN " + std::string(5000, '(') + "1" + std::string(5000, ')');
  const auto deep = execute_read(graph, nested, options);
  ASSERT_FALSE(deep.has_value());
  EXPECT_NE(deep.error().get_if<error::variant::CypherSyntax>(), nullptr) << deep.error().message();
}

// Runs twice with the same limit of 2, once with no more rows than that and once with nine.
TEST(StatementRowLimit, CutsRowsAndWarnsOnlyWhenItCuts) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  ExecuteOptions options;
  options.row_limit = 2;
  const auto exact = execute_read(graph, "MATCH (c:Class) RETURN c.name ORDER BY c.name", options);
  ASSERT_TRUE(exact.has_value());
  EXPECT_TRUE(exact->warnings.empty());
  // The report is present even when nothing was cut, so a caller has to read truncated and not
  // just test whether the report exists.
  ASSERT_TRUE(exact->row_limit.has_value());
  EXPECT_FALSE(exact->row_limit->truncated);

  const auto cut = execute_read(graph, "MATCH (f:Function) RETURN f.name ORDER BY f.name", options);
  ASSERT_TRUE(cut.has_value());
  // Sorting comes before the cut, so the two kept rows are the first by name. The extra
  // parentheses stop the macro from splitting its arguments at the comma inside the braces.
  EXPECT_EQ(shown_rows(*cut), (std::vector<std::string>{S("helper"), S("left")}));
  ASSERT_TRUE(cut->row_limit.has_value());
  EXPECT_TRUE(cut->row_limit->truncated);
  // The total counts the rows before the cut, which is what lets the warning say "2 of 9".
  EXPECT_EQ(cut->row_limit->total, 9u);
  EXPECT_EQ(cut->warnings,
            std::vector<std::string>{"Result truncated by row_limit: showing 2 of 9 rows. Raise row_limit, or add "
                                     "ORDER BY/LIMIT so the rows you keep are the ones you meant to keep."});
}

TEST(StatementDrivers, ExplainDescribesTheReadPlanWithoutRunning) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  const auto result = execute_read(graph, "EXPLAIN MATCH (f:Function) WHERE f.name = 'x' RETURN f", ExecuteOptions{});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_TRUE(result->explain);
  EXPECT_EQ(result->columns, (std::vector<std::string>{"step", "operation", "estimated_rows"}));
  ASSERT_FALSE(result->rows.empty());
  // Column 1 is "operation". The last row names the pass that moved the name test into the MATCH,
  // which shows that the optimised plan is what gets described.
  EXPECT_EQ(datatypes::value_debug(result->rows.back()[1]), S("OptimizerPass push_where_into_match"));
}

// Uses the writing entry point, where a statement that was run by mistake would really add a node.
TEST(StatementDrivers, ExplainOfAWriteIsRenderedAndFlaggedNotRun) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  DirGraph& graph = *graph_handle;
  const auto before = storage::storage_node_count(graph_backend(graph));
  const auto result = write::execute_mut(graph, "EXPLAIN CREATE (n:Function {name: 'x'})", ExecuteOptions{});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_TRUE(result->explain);
  // The flag tells what kind of statement was explained, not that anything was written; the
  // unchanged node count below shows the latter.
  EXPECT_TRUE(result->writes);
  EXPECT_EQ(storage::storage_node_count(graph_backend(graph)), before);
}

// Past the deadline a failure is the statement's timeout; the matcher's short texts give way to the statement's
// text, while a procedure's own timeout text, which names the options that make it finish sooner, is kept.
struct LateFailureCase {
  std::string label;
  // What the executor failed with, as it is given to statement_failure.
  std::string failure_text;
  // What the timeout must then say: the statement's text in place of a bare "timeout", or the
  // procedure's own text unchanged.
  std::string message;
};

void PrintTo(const LateFailureCase& c, std::ostream* out) { *out << c.label; }

// Needs no graph, since statement_failure is called directly and no statement runs.
class LateFailures : public ::testing::TestWithParam<LateFailureCase> {};

TEST_P(LateFailures, AreTimeoutsWithTheTextThatNamesAWayOut) {
  ExecuteOptions options;
  // Both ends from one reading: the limit is the second between them, however long the reading took.
  const auto now = std::chrono::steady_clock::now();
  // Started two seconds ago and due one second ago: the deadline has passed, and the limit is 2 -
  // 1 = 1 second, reported as 1000 ms.
  options.started_at = now - std::chrono::seconds(2);
  options.deadline = now - std::chrono::seconds(1);
  const error::EngineError failure = statement_failure(options, executor::Failure(GetParam().failure_text));
  const auto* timeout = failure.get_if<error::variant::CypherTimeout>();
  ASSERT_NE(timeout, nullptr) << failure.message();
  EXPECT_EQ(timeout->message, GetParam().message);
  EXPECT_EQ(timeout->limit_ms, 1000u);
}

// Has to stay above kSampled, which is built from it; variables of one file are initialised in the
// order they are written.
const std::string kProcedureTimeout(algorithms::kProcedureTimeoutText);
// Begins with the procedure's text and goes on with a hint. Keeping only texts equal to
// kProcedureTimeout would lose this one, so the case guards the longer form as well.
const std::string kSampled = kProcedureTimeout + " Or pass {sample_size: N} to estimate the scores from N source nodes.";

INSTANTIATE_TEST_SUITE_P(
    Statement, LateFailures,
    ::testing::Values(LateFailureCase{"matcher text", "timeout", std::string(executor::kQueryTimedOutText)},
                      LateFailureCase{"procedure text", kProcedureTimeout, kProcedureTimeout},
                      LateFailureCase{"procedure text with its sampling hint", kSampled, kSampled}),
    [](const auto& info) { return case_name(info.param.label); });

// The counterpart of the late cases: with an hour left, the failure must not become a timeout. The
// message field holds the bare "boom", while the words "Cypher execution error: " seen in the
// table belong to the display.
TEST(StatementFailure, BeforeTheDeadlineIsTheExecutorsText) {
  ExecuteOptions options;
  options.deadline = std::chrono::steady_clock::now() + std::chrono::hours(1);
  const error::EngineError failure = statement_failure(options, executor::Failure(std::string("boom")));
  const auto* execution = failure.get_if<error::variant::CypherExecution>();
  ASSERT_NE(execution, nullptr) << failure.message();
  EXPECT_EQ(execution->message, "boom");
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
