#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <variant>
#include <vector>

#include "code_graph_fixture.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "seeded_graph_suite.hpp"
#include "graph/languages/cypher/pattern/indexed_join.hpp"
#include "graph/languages/cypher/executor/operators/match/match_clause.hpp"
#include "graph/languages/cypher/planner/planning.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"

// A MATCH run over many rows may answer each row from a value table of its label instead of the pattern
// matcher. Random graphs hold the values on which the engine's equality reaches across kinds (3 and 3.0,
// texts spelling dates or one-element lists, dates against timestamps), and every statement must give
// exactly the rows, in the same order, with the table and without it.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;
using cypher::testing::plan_ok;

// Literals whose values the engine compares across kinds; several are equal to one another.
const std::vector<std::string> kKeyLiterals = {
    "3",          "3.0",          "-0.0",         "0",       "2.5",     "'3'",      "'a'",  "'[a]'", "'[\"a\"]'",
    "'A'",        "'2020-01-02'", "'2020-01-02T00:00:00'",   "date('2020-01-02')",  "datetime('2020-01-02T00:00:00')",
    "true",       "false",        "1",            "null",    "9007199254740993",    "9007199254740992.0",
};

struct JoinGraphShape {
  std::uint64_t seed = 0;
  std::size_t items = 0;
  // Only the first `key_kinds` literals are stored: a graph of numbers only lets the table answer every row.
  std::size_t key_kinds = 0;
};

void create(DirGraph& graph, const std::string& text) {
  const auto result = write::execute_mut(graph, text, ExecuteOptions{});
  if (!result) throw std::runtime_error(text + ": " + result.error().message());
}

dir_graph::SharedGraph random_join_graph(const JoinGraphShape& shape) {
  Draw draw(shape.seed);
  const std::vector<std::string> stored(kKeyLiterals.begin(),
                                        kKeyLiterals.begin() + static_cast<std::ptrdiff_t>(shape.key_kinds));
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  for (std::size_t i = 0; i < shape.items; ++i) {
    // Some nodes have no key at all; a few carry Item as a second label only.
    const std::string labels = draw.below(9) == 0 ? ":Other:Item" : ":Item";
    const std::string key = draw.below(7) == 0 ? "" : ", key: " + draw.pick(stored);
    create(graph, "CREATE (" + labels + " {id: 'i" + std::to_string(i) + "'" + key + "})");
  }
  for (std::size_t i = 0; i < 70; ++i)
    create(graph, "CREATE (:Probe {id: 'p" + std::to_string(i) + "', want: " + draw.pick(kKeyLiterals) + "})");
  return graph_handle;
}

Plan planned(const DirGraph& graph, const std::string& text) {
  const param::QueryParams params;
  planner::StatementOptions options;
  options.params = &params;
  auto plan = planner::plan_statement(graph, text, options, false, std::nullopt);
  if (!plan) throw std::runtime_error(plan.error().message());
  return *plan->plan;
}

// The rows of a plan run clause by clause, every MATCH after the first clause joined as `row_join` says: the
// two runs differ in nothing else.
PlanRun run_with_join(const DirGraph& graph, const Plan& plan, RowJoin row_join) {
  const param::QueryParams params;
  executor::CypherExecutor ex;
  ex.graph = &graph;
  ex.params = &params;
  ex.functions = &executor::scalar_functions::engine_scalar_functions();
  const std::vector<PlanStep>& clauses = plan.steps;
  const auto row_driven = [&](std::size_t i) { return i > 0 && clauses[i].keeps<MatchClause>(); };
  executor::ResultSet rows;
  for (std::size_t i = 0; i < clauses.size();) {
    executor::Outcome<executor::ResultSet> next;
    if (row_driven(i)) {
      next = execute_match(ex, *clauses[i].kept_required_match(), clauses[i].match_hints, std::move(rows), {},
                           row_join);
      ++i;
    } else {
      std::size_t end = i + 1;
      while (end < clauses.size() && !row_driven(end)) ++end;
      next = run_clause_range(ex, clauses, i, end, std::move(rows), nullptr, i == 0);
      i = end;
    }
    if (!next) return {{}, {}, next.error()};
    rows = std::move(*next);
  }
  const CypherResult table = rows_to_table(ex, std::move(rows));
  return {table.columns, shown_rows(table), ""};
}

// An UNWIND list of `n` probe literals drawn from every kind, nulls included.
std::string probe_list(std::uint64_t seed, std::size_t n) {
  Draw draw(seed);
  std::string out = "[";
  for (std::size_t i = 0; i < n; ++i) out += (i == 0 ? "" : ", ") + draw.pick(kKeyLiterals);
  return out + "]";
}

struct JoinCase {
  std::string label;
  std::string text;
};

void PrintTo(const JoinCase& c, std::ostream* out) { *out << c.text; }

const std::vector<JoinGraphShape> kJoinShapes = {
    {11, 40, 5}, {12, 90, 20}, {13, 150, 20}, {14, 60, 12}, {15, 200, 3},
};

class IndexedJoinDifferential : public SeededGraphSuite<JoinCase, kJoinShapes, random_join_graph> {};

TEST_P(IndexedJoinDifferential, JoinGivesTheRowsOfTheMatcherInItsOrder) {
  const JoinCase& c = GetParam();
  for (std::size_t g = 0; g < graphs_->size(); ++g) {
    SCOPED_TRACE("graph seed " + std::to_string(kJoinShapes[g].seed));
    const DirGraph& graph = *(*graphs_)[g];
    const Plan plan = planned(graph, c.text);
    const PlanRun plain = run_with_join(graph, plan, RowJoin::RowByRow);
    const PlanRun joined = run_with_join(graph, plan, RowJoin::Indexed);
    ASSERT_EQ(plain.error, "");
    EXPECT_EQ(joined.error, "");
    EXPECT_EQ(joined.columns, plain.columns);
    EXPECT_EQ(joined.rows, plain.rows);
    // The statement's own road, through the clause pipeline, gives the same rows.
    const param::QueryParams no_params;
    const PlanRun road = run_plan_rows(graph, plan, no_params);
    EXPECT_EQ(road.rows, plain.rows);
  }
}

// The same graphs saved as disk roots and opened again: the indexed join and the statement's own road, each
// planned on the disk graph, give the rows the matcher gives in memory, in its order.
TEST_P(IndexedJoinDifferential, AReopenedDiskRootGivesTheRowsOfTheGraphInMemory) {
  const JoinCase& c = GetParam();
  const param::QueryParams no_params;
  for (std::size_t g = 0; g < graphs_->size(); ++g) {
    SCOPED_TRACE("graph seed " + std::to_string(kJoinShapes[g].seed));
    const PlanRun want = run_with_join(*(*graphs_)[g], planned(*(*graphs_)[g], c.text), RowJoin::RowByRow);
    ASSERT_EQ(want.error, "");
    const DirGraph& disk = *reopened_disk_graphs()[g].graph;
    const Plan plan = planned(disk, c.text);
    const PlanRun joined = run_with_join(disk, plan, RowJoin::Indexed);
    EXPECT_EQ(joined.error, "");
    EXPECT_EQ(joined.columns, want.columns);
    EXPECT_EQ(joined.rows, want.rows);
    EXPECT_EQ(run_plan_rows(disk, plan, no_params).rows, want.rows);
  }
}

const std::vector<JoinCase> kJoinStatements = {
    {"unwound values", "UNWIND " + probe_list(1, 90) + " AS k MATCH (n:Item {key: k}) RETURN k, n.id"},
    {"another draw", "UNWIND " + probe_list(2, 200) + " AS k MATCH (n:Item {key: k}) RETURN k, n.id"},
    {"below the threshold", "UNWIND " + probe_list(3, 63) + " AS k MATCH (n:Item {key: k}) RETURN k, n.id"},
    {"at the threshold", "UNWIND " + probe_list(3, 64) + " AS k MATCH (n:Item {key: k}) RETURN k, n.id"},
    {"property of an earlier node", "MATCH (p:Probe) MATCH (n:Item {key: p.want}) RETURN p.id, n.id"},
    {"property of a projected map",
     "MATCH (p:Probe) WITH {want: p.want} AS p MATCH (n:Item {key: p.want}) RETURN p.want, n.id"},
    {"node already bound",
     "MATCH (n:Item) WITH n, n.key AS k UNWIND range(1, 2) AS z MATCH (n:Item {key: k}) RETURN z, n.id"},
    {"node projected as a value",
     "UNWIND range(1, 80) AS n WITH n, n % 4 AS k MATCH (n:Item {key: k}) RETURN n"},
    {"limit", "UNWIND " + probe_list(4, 120) + " AS k MATCH (n:Item {key: k}) RETURN k, n.id LIMIT 7"},
    {"where on the joined node",
     "UNWIND " + probe_list(5, 100) + " AS k MATCH (n:Item {key: k}) WHERE n.id <> 'i3' RETURN k, n.id"},
    {"label without nodes", "UNWIND " + probe_list(6, 70) + " AS k MATCH (n:Missing {key: k}) RETURN k, n"},
    {"virtual name property", "MATCH (p:Probe) MATCH (n:Item {name: p.want}) RETURN p.id, n.id"},
    {"followed by a hop",
     "MATCH (p:Probe) MATCH (n:Item {key: p.want}) MATCH (p2:Probe {want: n.key}) RETURN p.id, n.id, p2.id"},
};

INSTANTIATE_TEST_SUITE_P(Statements, IndexedJoinDifferential, ::testing::ValuesIn(kJoinStatements),
                         [](const auto& info) { return case_name(info.param.label); });

// The table itself: when one is built, and what a row's probe gets from it.
class IndexedJoinTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    graph_ = tessel::testing::new_empty_graph();
    for (const char* text :
         {"CREATE (:Item {id: 'a', key: 3})", "CREATE (:Item {id: 'b', key: 3.5})", "CREATE (:Item {id: 'c', key: 'x'})",
          "CREATE (:Item {id: 'd', key: 3.0})", "CREATE (:Item {id: 'e'})", "CREATE (:Listed {id: 'l', key: [1]})",
          "CREATE (:Dated {id: 'd1', key: date('2020-01-02')})", "CREATE (:Dated {id: 'd2', key: 'plain'})"})
      create(*graph_, text);
  }

  std::optional<pattern::IndexedJoinTable> table_for(const std::string& pattern_text, std::size_t rows,
                                                     std::uint64_t max_bytes = executor::kDefaultMaterialisedBytes) {
    // A table borrows the pattern it was built for, so every parse stays alive with the fixture.
    const Plan& plan = plans_.emplace_back(plan_ok("MATCH " + pattern_text + " RETURN 1"));
    const KeptMatch match = plan.steps.front().kept_required_match();
    return pattern::build_indexed_join_table(*graph_, match->patterns.front(), rows, max_bytes);
  }

  // The ids of the nodes the table gives a row binding k, or "fall back".
  std::string answer(const pattern::IndexedJoinTable& table, const Value& k) {
    executor::CypherExecutor ex;
    ex.graph = graph_.get();
    ex.params = &params_;
    ex.functions = &executor::scalar_functions::engine_scalar_functions();
    executor::ResultRow row;
    row.bind_value("k", k);
    const pattern::PatternMatcher m = pattern::matcher_for_row(ex, row, "MATCH");
    auto got = pattern::indexed_join_candidates(table, m);
    if (!got) return "<error: " + got.error() + ">";
    if (std::holds_alternative<pattern::IndexedJoinFallBack>(*got)) return "fall back";
    std::string out;
    for (const NodeIndex node : std::get<std::span<const NodeIndex>>(*got))
      out += (out.empty() ? "" : ",") + datatypes::value_to_text(*storage::storage_node_id(graph_backend(*graph_), node));
    return "[" + out + "]";
  }

  dir_graph::SharedGraph graph_;
  std::deque<Plan> plans_;
  param::QueryParams params_;
};

TEST_F(IndexedJoinTableTest, BuiltOnlyFromTheThresholdForTheJoinableShape) {
  struct Case {
    std::string pattern;
    std::size_t rows;
    bool built;
  };
  const std::vector<Case> cases = {
      {"(n:Item {key: k})", 64, true},
      {"(n:Item {key: k})", 63, false},
      {"(n:Item {key: x.p})", 64, true},
      {"(n:Item {key: 3})", 64, false},          // a constant: the matcher runs it once per row anyway
      {"(n:Item {key: k, id: 'a'})", 64, false},  // two properties
      {"(n:Item {id: k})", 64, false},            // the id index answers it
      {"(n:Item {title: k})", 64, false},
      {"({key: k})", 64, false},                  // no label
      {"(:Item {key: k})", 64, false},            // no variable
      {"(n:Item:Other {key: k})", 64, false},
      {"(n:Item|Other {key: k})", 64, false},
      {"(n:Item {key: k})-[:R]->(m)", 64, false},
      {"(n:Listed {key: k})", 64, false},  // a stored list abandons the table
      {"(n:Missing {key: k})", 64, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(table_for(c.pattern, c.rows).has_value(), c.built) << c.pattern << " over " << c.rows << " rows";
  // A table past the statement's bound on materialised bytes is not built; the matcher answers instead.
  EXPECT_FALSE(table_for("(n:Item {key: k})", 64, 128).has_value());
  EXPECT_TRUE(table_for("(n:Item {key: k})", 64, 4096).has_value());
}

TEST_F(IndexedJoinTableTest, ProbesAnswerByTheEnginesEquality) {
  const auto items = table_for("(n:Item {key: k})", 64);
  ASSERT_TRUE(items.has_value());
  const auto dated = table_for("(n:Dated {key: k})", 64);
  ASSERT_TRUE(dated.has_value());
  struct Case {
    const pattern::IndexedJoinTable* table;
    Value probe;
    std::string want;
  };
  const std::vector<Case> cases = {
      {&*items, Value::float64(3.0), "[a,d]"},
      {&*items, Value::int64(3), "[a,d]"},
      {&*items, Value::unique_id(3), "[a,d]"},
      {&*items, Value::float64(3.5), "[b]"},
      {&*items, Value::string("x"), "[c]"},
      {&*items, Value::string("3"), "[]"},
      {&*items, Value::null(), "[]"},
      {&*items, Value::float64(std::nan("")), "[]"},
      {&*items, Value::string("[x]"), "fall back"},  // a one-element list written as text equals x
      {&*dated, Value::string("plain"), "fall back"},  // the label stores instants as well as texts
      {&*dated, Value::date(datatypes::Date{18263}), "fall back"},
  };
  for (const Case& c : cases) EXPECT_EQ(answer(*c.table, c.probe), c.want) << datatypes::value_debug(c.probe);
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
