#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/languages/cypher/statement/code_graph_fixture.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/parallel/query_pool.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/fork_fold.hpp"

// The best groups of a fused MATCH aggregate with ORDER BY count LIMIT k are ranked in pieces, each keeping
// its own best, and merged; counts come from the shared count table or from each node's adjacency. Whatever
// the graph, the fused plan must give exactly the rows (and the row order) of the clause-by-clause plan: ties
// at the cut go to the group the grouping met first.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

// Functions fn:0 .. fn:n-1 with a stored text `qualified_name` (absent where `names` holds none) and CALLS
// relationships (caller, callee) between them, by position.
struct CallGraph {
  std::vector<std::optional<std::string>> names;
  std::vector<std::pair<std::size_t, std::size_t>> calls;
};

DirGraph build(const CallGraph& shape) {
  DirGraph graph = DirGraph::new_empty();
  // A node of another type, so that a graph without functions is not empty.
  auto other = mutation::add_nodes_batch(graph, frame_of({"id", "name"}, {{Value::string("m:0"), Value::string("m")}}),
                                         "Module", "id", "name", std::nullopt);
  if (!other) throw std::runtime_error(other.error());
  if (shape.names.empty()) return graph;
  std::vector<std::vector<Value>> functions;
  for (std::size_t i = 0; i < shape.names.size(); ++i) {
    const std::optional<std::string>& name = shape.names[i];
    functions.push_back({Value::string("fn:" + std::to_string(i)), Value::string("f" + std::to_string(i % 7)),
                         name ? Value::string(*name) : Value::null()});
  }
  auto added = mutation::add_nodes_batch(graph, frame_of({"id", "name", "qualified_name"}, std::move(functions)),
                                         "Function", "id", "name", std::nullopt);
  if (!added) throw std::runtime_error(added.error());
  // One batch in load order: the type's list holds fn:i at position i.
  const auto view = storage::disk::type_indices_get(graph_type_indices(graph), "Function");
  const std::vector<std::uint32_t> nodes = storage::disk::type_indices_view_to_vec(*view);
  for (const auto& [caller, callee] : shape.calls) add_edge(graph, nodes.at(caller), nodes.at(callee), "CALLS");
  return graph;
}

std::vector<std::optional<std::string>> distinct_names(std::size_t n) {
  std::vector<std::optional<std::string>> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back("q" + std::to_string(i));
  return out;
}

// Callee i receives callers[i] calls, each from the function after it (wrapping), in callee order.
std::vector<std::pair<std::size_t, std::size_t>> calls_received(const std::vector<std::size_t>& callers) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (std::size_t callee = 0; callee < callers.size(); ++callee)
    for (std::size_t c = 0; c < callers[callee]; ++c) out.emplace_back((callee + 1 + c) % callers.size(), callee);
  return out;
}

// Enough functions that each pass is cut into several pieces: few names repeat, a few callees are called
// hundreds of times, most a handful, many not at all, and equal counts are common at any cut.
CallGraph many_functions() {
  constexpr std::size_t kFunctions = 50'000;
  Draw draw(48);
  CallGraph shape;
  for (std::size_t i = 0; i < kFunctions; ++i) {
    if (i % 97 == 0) shape.names.emplace_back(std::nullopt);
    else shape.names.push_back("q" + std::to_string(i % 43'000));
  }
  for (std::size_t c = 0; c < 2 * kFunctions; ++c) {
    const std::size_t caller = draw.below(kFunctions);
    // Squaring a uniform draw crowds the callees toward the front: a long tail of rarely called functions.
    const std::size_t u = draw.below(1'000);
    const std::size_t callee = draw.one_in(3) ? draw.below(kFunctions) : (u * u * kFunctions / 1'000'000 + 31 * u) % kFunctions;
    shape.calls.emplace_back(caller, callee);
  }
  return shape;
}

// A case names its graph and says how to make it: the table is built at every start of the test binary, the
// graphs only by the test that runs them.
struct GraphCase {
  std::string label;
  CallGraph (*make)();
};

void PrintTo(const GraphCase& c, std::ostream* out) { *out << c.label; }

std::vector<GraphCase> graph_cases() {
  return {
      // Counts 3 2 2 2 1 1 0 2: a cut after 2 or 3 groups falls among the functions called twice.
      {"ties at the cut", [] { return CallGraph{distinct_names(8), calls_received({3, 2, 2, 2, 1, 1, 0, 2})}; }},
      // Fewer groups with a call than the limit asks for.
      {"limit above the groups", [] { return CallGraph{distinct_names(4), calls_received({0, 1, 0, 2})}; }},
      {"no calls", [] { return CallGraph{distinct_names(5), {}}; }},
      {"empty label", [] { return CallGraph{}; }},
      // A function calling itself is its own caller.
      {"self loops", [] { return CallGraph{distinct_names(4), {{0, 0}, {1, 1}, {1, 1}, {2, 1}, {3, 3}, {3, 2}}}; }},
      // The same caller many times over counts once per relationship.
      {"parallel relationships",
       [] { return CallGraph{distinct_names(4), {{0, 1}, {0, 1}, {0, 1}, {2, 3}, {1, 3}, {0, 2}, {0, 2}}}; }},
      // Functions without the property form one null group; equal names merge across the list.
      {"null and repeated names",
       [] {
         return CallGraph{{std::nullopt, "a", "b", std::nullopt, "a", "c", "b", std::nullopt},
                          calls_received({1, 2, 2, 1, 1, 3, 1, 2})};
       }},
      {"several pieces", many_functions},
  };
}

struct Statement {
  std::string label;
  std::string text;
};

// Each shape the planner fuses into a ranked aggregate, by property and by node, from either end, with the
// count table (any caller) and without it (a labelled caller); the limits cross every cut of the graphs.
std::vector<Statement> statements() {
  std::vector<Statement> out;
  for (const int k : {1, 2, 3, 20}) {
    const std::string limit = " LIMIT " + std::to_string(k);
    const std::string n = std::to_string(k);
    out.push_back({"by stored text " + n, "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.qualified_name AS name, count(c) AS n ORDER BY n DESC" + limit});
    out.push_back({"by title " + n, "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.name AS name, count(c) AS n ORDER BY n DESC" + limit});
    out.push_back({"by stored text from the caller side " + n, "MATCH (c)-[:CALLS]->(f:Function) RETURN f.qualified_name AS name, count(*) AS n ORDER BY n DESC" + limit});
    out.push_back({"by stored text of labelled callers " + n, "MATCH (f:Function)<-[:CALLS]-(c:Function) RETURN f.qualified_name AS name, count(c) AS n ORDER BY n DESC" + limit});
    out.push_back({"by callees " + n, "MATCH (f:Function)-[:CALLS]->(g) RETURN f.qualified_name AS name, count(g) AS n ORDER BY n DESC" + limit});
    out.push_back({"by node " + n, "MATCH (f:Function)<-[:CALLS]-(c) RETURN f, count(c) AS n ORDER BY n DESC" + limit});
    out.push_back({"by node ascending " + n, "MATCH (f:Function)<-[:CALLS]-(c) RETURN f, count(c) AS n ORDER BY n" + limit});
    out.push_back({"by id ascending " + n, "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.id AS id, count(c) AS n ORDER BY n" + limit});
    out.push_back({"by node of labelled callers " + n, "MATCH (f:Function)<-[:CALLS]-(c:Function) RETURN f, count(c) AS n ORDER BY n DESC" + limit});
    out.push_back({"with by node " + n, "MATCH (f:Function)<-[:CALLS]-(c) WITH f, count(c) AS n RETURN f.qualified_name AS name, n ORDER BY n DESC" + limit});
  }
  return out;
}

// The plan's rows with a query pool of four workers, so that every machine cuts the passes into pieces.
PlanRun run_on_pool(const DirGraph& graph, const Plan& plan) {
  parallel::QueryPool pool(4);
  executor::CypherExecutor ex;
  ex.graph = &graph;
  ex.params = &kNoParams;
  ex.functions = &executor::scalar_functions::engine_scalar_functions();
  ex.query_pool = &pool;
  auto rows = run_clause_pipeline(ex, plan.steps, executor::ResultSet{});
  if (!rows) return {{}, {}, rows.error()};
  const CypherResult table = rows_to_table(ex, std::move(*rows));
  return {table.columns, shown_rows(table), ""};
}

class KeyedTopGroups : public ::testing::TestWithParam<GraphCase> {};

TEST_P(KeyedTopGroups, FusedRowsAreTheClauseByClauseRowsInOrder) {
  const DirGraph graph = build(GetParam().make());
  for (const Statement& s : statements()) {
    SCOPED_TRACE(s.text);
    const Plan fused = plan_of(graph, s.text, false);
    // Without a fused clause the comparison would hold trivially.
    ASSERT_TRUE(has_fused_clause(fused)) << render_steps(fused.steps);
    const PlanRun want = run_plan_rows(graph, plan_of(graph, s.text, true), kNoParams);
    expect_same_rows(want, run_on_pool(graph, fused), true);
  }
}

INSTANTIATE_TEST_SUITE_P(Graphs, KeyedTopGroups, ::testing::ValuesIn(graph_cases()),
                         [](const ::testing::TestParamInfo<GraphCase>& info) { return case_name(info.param.label); });

// Writes before the ranked read. Removed functions leave absent rows behind; created ones take the vacated slots
// and new rows, with a name of the top groups; a set name changes a kept cell. With a copy of the graph held,
// the storage's own removals go to a fork over the shared graph (the label list still names the removed
// nodes) and the read finds its records through the fork.
struct WrittenGraphCase {
  std::string label;
  bool copy_held = false;
};

void PrintTo(const WrittenGraphCase& c, std::ostream* out) { *out << c.label; }

const std::vector<std::string> kWritesBeforeRead = {
    "MATCH (f:Function) WHERE f.id IN ['fn:0', 'fn:31', 'fn:62', 'fn:93', 'fn:124'] DETACH DELETE f",
    "MATCH (c:Function) WHERE c.id IN ['fn:5', 'fn:6', 'fn:8', 'fn:9', 'fn:11', 'fn:12', 'fn:13'] "
    "CREATE (c)-[:CALLS]->(:Function {id: 'fn:new', qualified_name: 'q5'})",
    "MATCH (f:Function {id: 'fn:7'}) SET f.qualified_name = 'q5'",
};

void remove_through_fork(DirGraph& graph) {
  storage::storage_make_unique_for_writer(graph_backend_for_write(graph));
  for (const char* id : {"fn:40001", "fn:40003", "fn:40005", "fn:40007"})
    ASSERT_TRUE(storage::storage_remove_node(graph_backend_for_write(graph), node_of(graph, "Function", id)).has_value()) << id;
}

class KeyedTopGroupsAfterWrites : public ::testing::TestWithParam<WrittenGraphCase> {};

TEST_P(KeyedTopGroupsAfterWrites, FusedRowsAreTheClauseByClauseRowsInOrder) {
  DirGraph graph = build(many_functions());
  std::optional<DirGraph> copy;
  if (GetParam().copy_held) {
    copy.emplace(graph);
    ASSERT_NO_FATAL_FAILURE(remove_through_fork(graph));
    ASSERT_EQ(graph_backend(graph).kind(), storage::BackendKind::Forked);
  } else {
    for (const std::string& write : kWritesBeforeRead) {
      const auto written = write::execute_mut(graph, write, ExecuteOptions{});
      ASSERT_TRUE(written.has_value()) << write << ": " << written.error().message();
    }
  }
  for (const Statement& s : statements()) {
    SCOPED_TRACE(s.text);
    const Plan fused = plan_of(graph, s.text, false);
    ASSERT_TRUE(has_fused_clause(fused)) << render_steps(fused.steps);
    const PlanRun want = run_plan_rows(graph, plan_of(graph, s.text, true), kNoParams);
    expect_same_rows(want, run_on_pool(graph, fused), true);
  }
}

INSTANTIATE_TEST_SUITE_P(Graphs, KeyedTopGroupsAfterWrites,
                         ::testing::Values(WrittenGraphCase{"written in place", false}, WrittenGraphCase{"written through a fork", true}),
                         [](const ::testing::TestParamInfo<WrittenGraphCase>& info) { return case_name(info.param.label); });

// Ranked reads keep the grouping hashes of the ranked type by node with the graph. The fixture is made so that
// hashes kept from before a write give a wrong answer: functions named a b c d e b are called 5 4 3 2 1 0 times,
// so the best two groups are a (5) and b (4), and each write moves callers into group b from a group ranked below
// the cut. Ranking with the old hashes bounds b by its old members alone and never reads the newcomers.
CallGraph joined_groups() { return {{"a", "b", "c", "d", "e", "b"}, calls_received({5, 4, 3, 2, 1, 0})}; }

const std::string kTopTwo =
    "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.qualified_name AS name, count(c) AS n ORDER BY n DESC LIMIT 2";

std::size_t kept_hash_tables(const DirGraph& graph) {
  const storage::MemoryGraph* memory = graph_backend(graph).memory_graph();
  return memory == nullptr ? 0 : memory->node_key_hashes.size();
}

void write_all(DirGraph& graph, std::initializer_list<std::string_view> statements) {
  for (const std::string_view text : statements) {
    const auto written = write::execute_mut(graph, std::string(text), ExecuteOptions{});
    ASSERT_TRUE(written.has_value()) << text << ": " << written.error().message();
  }
}

// Points fn:3 at fn:5's column row and fn:5 at fn:3's: a change of the records alone, the columns untouched.
void swap_rows(DirGraph& graph) {
  const NodeIndex third = node_of(graph, "Function", "fn:3");
  const NodeIndex sixth = node_of(graph, "Function", "fn:5");
  storage::NodeRecord* a = storage::storage_node_record_mut(graph_backend_for_write(graph), third);
  ASSERT_NE(a, nullptr);
  const storage::ColumnRow row_a = *a->column_row();
  storage::NodeRecord* b = storage::storage_node_record_mut(graph_backend_for_write(graph), sixth);
  ASSERT_NE(b, nullptr);
  a = storage::storage_node_record_mut(graph_backend_for_write(graph), third);
  a->properties = *b->column_row();
  b->properties = row_a;
}

struct KeptHashesCase {
  std::string label;
  std::function<void(DirGraph&)> write;
  std::vector<std::string> want;
};

void PrintTo(const KeptHashesCase& c, std::ostream* out) { *out << c.label; }

std::vector<KeptHashesCase> kept_hashes_cases() {
  const auto b6_a5 = std::vector<std::string>{cells({S("b"), I(6)}), cells({S("a"), I(5)})};
  return {
      {"set of the grouped property",
       [](DirGraph& g) { write_all(g, {"MATCH (f:Function {id: 'fn:3'}) SET f.qualified_name = 'b'"}); }, b6_a5},
      {"removal of the grouped property",
       [](DirGraph& g) { write_all(g, {"MATCH (f:Function) WHERE f.id IN ['fn:2', 'fn:3'] REMOVE f.qualified_name"}); },
       {cells({S("a"), I(5)}), cells({"Null", I(5)})}},
      {"created nodes",
       [](DirGraph& g) {
         write_all(g, {"MATCH (c:Function) WHERE c.id IN ['fn:3', 'fn:4', 'fn:5'] "
                       "CREATE (c)-[:CALLS]->(:Function {id: 'fn:new', qualified_name: 'b'})"});
       },
       {cells({S("b"), I(7)}), cells({S("a"), I(5)})}},
      {"deleted node", [](DirGraph& g) { write_all(g, {"MATCH (f:Function {id: 'fn:5'}) DETACH DELETE f"}); },
       {cells({S("a"), I(4)}), cells({S("b"), I(3)})}},
      // The first created node takes the slot fn:4 left.
      {"deleted node's slot taken by a created node",
       [](DirGraph& g) {
         write_all(g, {"MATCH (f:Function {id: 'fn:4'}) DETACH DELETE f",
                       "MATCH (c:Function) WHERE c.id IN ['fn:2', 'fn:3'] "
                       "CREATE (c)-[:CALLS]->(:Function {id: 'fn:new', qualified_name: 'b'})"});
       },
       {cells({S("b"), I(5)}), cells({S("a"), I(4)})}},
      {"records changed in place", swap_rows, b6_a5},
      {"label added to a node of another type",
       [](DirGraph& g) {
         write_all(g, {"MATCH (m:Module) SET m:Function SET m.qualified_name = 'b'",
                       "MATCH (f:Function) WHERE f.id IN ['fn:3', 'fn:4'] MATCH (m:Module) CREATE (f)-[:CALLS]->(m)"});
       },
       b6_a5},
  };
}

class KeptKeyHashes : public ::testing::TestWithParam<KeptHashesCase> {};

TEST_P(KeptKeyHashes, AWriteBetweenTwoRankedReadsGivesTheClauseByClauseRows) {
  DirGraph graph = build(joined_groups());
  const PlanRun before = run_on_pool(graph, plan_of(graph, kTopTwo, false));
  ASSERT_EQ(before.error, "");
  ASSERT_EQ(before.rows, (std::vector<std::string>{cells({S("a"), I(5)}), cells({S("b"), I(4)})}));
  // Without kept hashes the second read would not test them.
  ASSERT_EQ(kept_hash_tables(graph), 1u);
  ASSERT_NO_FATAL_FAILURE(GetParam().write(graph));
  const PlanRun fused = run_on_pool(graph, plan_of(graph, kTopTwo, false));
  EXPECT_EQ(fused.rows, GetParam().want);
  expect_same_rows(run_plan_rows(graph, plan_of(graph, kTopTwo, true), kNoParams), fused, true);
}

INSTANTIATE_TEST_SUITE_P(Writes, KeptKeyHashes, ::testing::ValuesIn(kept_hashes_cases()),
                         [](const ::testing::TestParamInfo<KeptHashesCase>& info) { return case_name(info.param.label); });

// A statement that writes and then ranks reads its own write, with hashes kept by an earlier read.
TEST(KeptKeyHashesAnswer, AWriteEarlierInTheStatementIsRead) {
  const std::string text = "MATCH (f:Function {id: 'fn:3'}) SET f.qualified_name = 'b' WITH count(*) AS done " + kTopTwo;
  std::vector<std::vector<std::string>> answers;
  for (const bool fusions_off : {false, true}) {
    DirGraph graph = build(joined_groups());
    ASSERT_EQ(run_on_pool(graph, plan_of(graph, kTopTwo, false)).error, "");
    ASSERT_EQ(kept_hash_tables(graph), 1u);
    ExecuteOptions options;
    options.fusions_off = fusions_off;
    const auto result = write::execute_mut(graph, text, options);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    answers.push_back(shown_rows(*result));
  }
  EXPECT_EQ(answers[0], (std::vector<std::string>{cells({S("b"), I(6)}), cells({S("a"), I(5)})}));
  EXPECT_EQ(answers[0], answers[1]);
}

// A copy of the graph holds the storage, so the write goes to a fork over it: the fork ranks its own values,
// and the copy keeps ranking with the hashes its read kept.
TEST(KeptKeyHashesAnswer, AForkRanksItsWritesAndTheSharedGraphKeepsItsHashes) {
  DirGraph graph = build(joined_groups());
  ASSERT_EQ(run_on_pool(graph, plan_of(graph, kTopTwo, false)).error, "");
  ASSERT_EQ(kept_hash_tables(graph), 1u);
  const DirGraph copy(graph);
  storage::storage_make_unique_for_writer(graph_backend_for_write(graph));
  storage::storage_set_node_property(graph_backend_for_write(graph), node_of(graph, "Function", "fn:3"),
                                     graph_intern(graph, "qualified_name"), Value::string("b"));
  ASSERT_EQ(graph_backend(graph).kind(), storage::BackendKind::Forked);
  const PlanRun forked = run_on_pool(graph, plan_of(graph, kTopTwo, false));
  EXPECT_EQ(forked.rows, (std::vector<std::string>{cells({S("b"), I(6)}), cells({S("a"), I(5)})}));
  expect_same_rows(run_plan_rows(graph, plan_of(graph, kTopTwo, true), kNoParams), forked, true);
  const PlanRun shared = run_on_pool(copy, plan_of(copy, kTopTwo, false));
  EXPECT_EQ(shared.rows, (std::vector<std::string>{cells({S("a"), I(5)}), cells({S("b"), I(4)})}));
  EXPECT_EQ(kept_hash_tables(copy), 1u);
}

// Nodes created earlier in the same statement are read by the ranking: the three new functions named q4 outrank
// every function of the graph as it was.
TEST(KeyedTopGroupsAnswer, NodesWrittenEarlierInTheStatementAreCounted) {
  const std::string text =
      "MATCH (c:Function) WHERE c.id IN ['fn:0', 'fn:1', 'fn:2'] "
      "CREATE (c)-[:CALLS]->(:Function {id: 'fn:new', qualified_name: 'q4'}) WITH count(*) AS made "
      "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.qualified_name AS name, count(c) AS n ORDER BY n DESC LIMIT 2";
  const CallGraph shape{distinct_names(5), {{0, 0}, {2, 3}, {4, 3}, {0, 1}, {3, 1}, {1, 2}}};
  std::vector<std::vector<std::string>> answers;
  for (const bool fusions_off : {false, true}) {
    DirGraph graph = build(shape);
    ExecuteOptions options;
    options.fusions_off = fusions_off;
    const auto result = write::execute_mut(graph, text, options);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    answers.push_back(shown_rows(*result));
  }
  EXPECT_EQ(answers[0], (std::vector<std::string>{cells({S("q4"), I(3)}), cells({S("q1"), I(2)})}));
  EXPECT_EQ(answers[0], answers[1]);
}

// The statement of the benchmark on a graph small enough to state its answer: fn:3 and fn:1 tie with two
// callers each and fn:1 comes first in the list; fn:0's self-loop counts as one caller.
TEST(KeyedTopGroupsAnswer, TiesGoToTheFirstGroupInTheList) {
  const DirGraph graph = build({distinct_names(5), {{0, 0}, {2, 3}, {4, 3}, {0, 1}, {3, 1}, {1, 2}}});
  const std::string text =
      "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.qualified_name AS name, count(c) AS n ORDER BY n DESC LIMIT 3";
  const PlanRun got = run_plan_rows(graph, plan_of(graph, text, false), kNoParams);
  ASSERT_EQ(got.error, "");
  EXPECT_EQ(got.rows, (std::vector<std::string>{cells({S("q1"), I(2)}), cells({S("q3"), I(2)}),
                                                cells({S("q0"), I(1)})}));
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
