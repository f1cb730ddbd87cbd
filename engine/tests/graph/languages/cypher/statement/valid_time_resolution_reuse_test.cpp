#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "code_graph_fixture.hpp"
#include "graph/dir_graph/cached_values.hpp"
#include "graph/engine/engine.hpp"
#include "graph/features/temporal/temporal_caches.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "support/cypher_write.hpp"
#include "support/valid_time_declarations.hpp"

// Statements run as of one instant over the same targets share the row filter and the summary the graph's
// caches keep for them; a write or a change of declarations between two such statements must show in the
// second one's rows and counts, never the first one's answer.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {
namespace resolution_reuse_cases {

using features::temporal::TemporalConfig;
using features::temporal::ValidityConvention;

using tessel::testing::declare_node_valid_time;
using tessel::testing::declare_relationship_valid_time;
using tessel::testing::run_write;

// As of 2014: a, c and d are valid (d has no bounds), b ended in 2013. a calls b and c.
DirGraph functions_graph() {
  DirGraph graph = DirGraph::new_empty();
  run_write(graph,
            "CREATE (a:Fn {id: 'a', vf: date('2010-01-01'), vt: date('2020-01-01')}),"
            " (b:Fn {id: 'b', vf: date('2010-01-01'), vt: date('2013-01-01')}),"
            " (c:Fn {id: 'c', vf: date('2011-01-01')}), (d:Fn {id: 'd'}),"
            " (a)-[:CALLS {vf: date('2010-01-01')}]->(b), (a)-[:CALLS {vf: date('2015-01-01')}]->(c)");
  const TemporalConfig config{"vf", "vt", ValidityConvention::HalfOpen, std::nullopt, std::nullopt};
  declare_node_valid_time(graph, "Fn", config);
  declare_relationship_valid_time(graph, "CALLS", config);
  return graph;
}

struct Seen {
  std::vector<std::string> rows;
  std::vector<std::pair<std::string, std::uint64_t>> hidden;
};

Seen read_as_of(const DirGraph& graph, const std::string& statement) {
  auto result = execute_read(graph, statement, ExecuteOptions{});
  if (!result) throw std::runtime_error(result.error().message());
  Seen seen;
  for (const auto& row : result->rows) {
    std::string text;
    for (const Value& cell : row) {
      if (cell.kind() != datatypes::ValueKind::String) throw std::runtime_error("a cell that is not an id");
      text += (text.empty() ? "" : ",") + cell.as_string();
    }
    seen.rows.push_back(std::move(text));
  }
  if (result->temporal) seen.hidden = result->temporal->hidden;
  return seen;
}

const std::string kNodes = "FOR VALID_TIME AS OF date('2014-01-01') MATCH (f:Fn) RETURN f.id ORDER BY f.id";
const std::string kCalls =
    "FOR VALID_TIME AS OF date('2016-01-01') MATCH (x:Fn)-[:CALLS]->(y:Fn) RETURN x.id, y.id ORDER BY y.id";

struct ChangeCase {
  std::string label;
  std::string statement;
  std::string change;
  Seen before;
  Seen after;
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.label; }

class ChangeBetweenStatements : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangeBetweenStatements, TheSecondStatementSeesTheChange) {
  const ChangeCase& c = GetParam();
  DirGraph graph = functions_graph();
  for (int run = 0; run < 2; ++run) {
    const Seen seen = read_as_of(graph, c.statement);
    EXPECT_EQ(seen.rows, c.before.rows) << "run " << run;
    EXPECT_EQ(seen.hidden, c.before.hidden) << "run " << run;
  }
  run_write(graph, c.change);
  const Seen seen = read_as_of(graph, c.statement);
  EXPECT_EQ(seen.rows, c.after.rows);
  EXPECT_EQ(seen.hidden, c.after.hidden);
}

const Seen kNodesBefore{{"a", "c", "d"}, {{"(:Fn)", 1}}};
const Seen kCallsBefore{{"a,c"}, {{"(:Fn)", 1}, {"[:CALLS]", 0}}};

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangeBetweenStatements,
    ::testing::Values(
        ChangeCase{"bound_set", kNodes, "MATCH (b:Fn {id: 'b'}) SET b.vt = date('2015-01-01')", kNodesBefore,
                   {{"a", "b", "c", "d"}, {{"(:Fn)", 0}}}},
        ChangeCase{"bound_removed", kNodes, "MATCH (b:Fn {id: 'b'}) REMOVE b.vt", kNodesBefore,
                   {{"a", "b", "c", "d"}, {{"(:Fn)", 0}}}},
        ChangeCase{"valid_node_created", kNodes, "CREATE (:Fn {id: 'e', vf: date('2013-06-01')})", kNodesBefore,
                   {{"a", "c", "d", "e"}, {{"(:Fn)", 1}}}},
        // The rows stay; only the count of hidden rows tells the new node apart.
        ChangeCase{"hidden_node_created", kNodes, "CREATE (:Fn {id: 'e', vf: date('2015-01-01')})", kNodesBefore,
                   {{"a", "c", "d"}, {{"(:Fn)", 2}}}},
        ChangeCase{"node_deleted", kNodes, "MATCH (a:Fn {id: 'a'}) DETACH DELETE a", kNodesBefore,
                   {{"c", "d"}, {{"(:Fn)", 1}}}},
        ChangeCase{"declaration_removed", kNodes, "CALL db.temporal.undeclare({node: 'Fn'})", kNodesBefore,
                   {{"a", "b", "c", "d"}, {}}},
        ChangeCase{"relationship_bound_set", kCalls,
                   "MATCH (:Fn {id: 'a'})-[r:CALLS]->(:Fn {id: 'c'}) SET r.vt = date('2015-06-01')", kCallsBefore,
                   {{}, {{"(:Fn)", 1}, {"[:CALLS]", 1}}}},
        ChangeCase{"relationship_created", kCalls,
                   "MATCH (a:Fn {id: 'a'}), (d:Fn {id: 'd'}) CREATE (a)-[:CALLS {vf: date('2014-01-01')}]->(d)",
                   kCallsBefore, {{"a,c", "a,d"}, {{"(:Fn)", 1}, {"[:CALLS]", 0}}}}),
    [](const auto& info) { return info.param.label; });

// The first statement at an instant keeps one filter and one summary; the same statement again reuses both,
// and another instant keeps its own.
TEST(ResolutionReuse, OneFilterAndOneSummaryPerTargetsAndInstant) {
  DirGraph graph = functions_graph();
  const auto& caches = temporal_caches(graph);
  read_as_of(graph, kNodes);
  EXPECT_EQ(caches.statement_resolution_count(), 2u);
  read_as_of(graph, kNodes);
  EXPECT_EQ(caches.statement_resolution_count(), 2u);
  read_as_of(graph, "FOR VALID_TIME AS OF date('2012-01-01') MATCH (f:Fn) RETURN f.id ORDER BY f.id");
  EXPECT_EQ(caches.statement_resolution_count(), 4u);
  run_write(graph, "CREATE (:Other)");
  EXPECT_EQ(read_as_of(graph, kNodes).rows, kNodesBefore.rows);
  EXPECT_EQ(caches.statement_resolution_count(), 2u);
}

// A kept filter carries the counts its first statement made; a later statement with a tighter work budget
// must still meet its own ceiling rather than read them for free.
TEST(ResolutionReuse, EachStatementAnswersToItsOwnBudget) {
  // A count of one relationship type reads every relationship the kept mask admits.
  for (const std::string& statement :
       {std::string("FOR VALID_TIME AS OF date('2016-01-01') MATCH ()-[r:CALLS]->() RETURN count(r)"),
        std::string("FOR VALID_TIME AS OF date('2016-01-01') MATCH ()-[r]->() RETURN count(r)")}) {
    ExecuteOptions tight;
    tight.max_work_units = 1;
    const DirGraph fresh = functions_graph();
    const std::string refused = failure_message(fresh, statement, tight);
    ASSERT_EQ(refused.rfind("<ran", 0), std::string::npos) << statement << ": " << refused;
    DirGraph warm = functions_graph();
    ASSERT_EQ(failure_message(warm, statement), "<ran: 1 rows>") << statement;
    EXPECT_EQ(failure_message(warm, statement, tight), refused) << statement;
  }
}

// A top-k over a declared label fuses into a step that tests its scan under the filter. Through one engine,
// whose plan cache serves the fused plan again, a write or a change of declarations between two runs must still
// show in the rows.
struct ReplanCase {
  std::string label;
  std::string change;
  std::vector<std::string> after;
};

void PrintTo(const ReplanCase& c, std::ostream* out) { *out << c.label; }

class UnfusedPlanReuse : public ::testing::TestWithParam<ReplanCase> {};

const std::string kTopNodes = "FOR VALID_TIME AS OF date('2014-01-01') MATCH (f:Fn) RETURN f.id ORDER BY f.id LIMIT 3";

std::vector<std::string> engine_rows(engine::Engine& engine, const DirGraph& graph, const std::string& statement) {
  auto result = engine.query(graph, statement, {});
  if (!result) throw std::runtime_error(result.error().message());
  std::vector<std::string> rows;
  for (const auto& row : result->rows) rows.push_back(row.front().as_string());
  return rows;
}

TEST_P(UnfusedPlanReuse, TheNextRunSeesTheChange) {
  const ReplanCase& c = GetParam();
  DirGraph graph = functions_graph();
  auto planned = plan_statement(graph, kTopNodes, ExecuteOptions{}, nullptr);
  ASSERT_TRUE(planned.has_value()) << planned.error().message();
  ASSERT_EQ(planned->plan->steps.size(), 1u) << render_steps(planned->plan->steps);
  ASSERT_EQ(render_step(planned->plan->steps.front()).rfind("FusedNodeScanTopK {", 0), 0u)
      << render_steps(planned->plan->steps);
  engine::Engine engine;
  for (int run = 0; run < 2; ++run) EXPECT_EQ(engine_rows(engine, graph, kTopNodes), (std::vector<std::string>{"a", "c", "d"}));
  run_write(graph, c.change);
  EXPECT_EQ(engine_rows(engine, graph, kTopNodes), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, UnfusedPlanReuse,
    ::testing::Values(
        ReplanCase{"bound_set", "MATCH (b:Fn {id: 'b'}) SET b.vt = date('2015-01-01')", {"a", "b", "c"}},
        ReplanCase{"node_deleted", "MATCH (a:Fn {id: 'a'}) DETACH DELETE a", {"c", "d"}},
        ReplanCase{"declaration_removed", "CALL db.temporal.undeclare({node: 'Fn'})", {"a", "b", "c"}}),
    [](const auto& info) { return info.param.label; });

// A statement read at an instant has one plan, whatever filter its instant installs. A MATCH ... RETURN aggregate
// over a relationship fuses into a step whose stored per-node counts know nothing of validity: counted from them
// under a filter it would count a's hidden calls (a,2 at every instant). Through one engine, each instant in
// turn and each three times (a parameterised statement is cached from its second sighting), the cached fused
// plan must give the rows the instant's filter leaves, where the instant hides something and where it hides
// nothing (every node valid in mid-2012 for the top-k, which reads no relationship), and EXPLAIN shows it.
struct InstantCase {
  std::string statement;
  std::string at;
  std::vector<std::string> rows;
  // The fused step EXPLAIN shows.
  std::string fused_step;
};

void PrintTo(const InstantCase& c, std::ostream* out) { *out << c.statement << " as of " << c.at; }

const std::string kCallCounts = "FOR VALID_TIME AS OF date($at) MATCH (a:Fn)-[:CALLS]->(b:Fn) RETURN a.id, count(b)";
const std::string kTopNodesAt = "FOR VALID_TIME AS OF date($at) MATCH (f:Fn) RETURN f.id ORDER BY f.id LIMIT 3";

std::expected<CypherResult, error::EngineError> engine_read(engine::Engine& engine, const DirGraph& graph,
                                                           const std::string& statement, const std::string& at) {
  const param::QueryParams params{{"at", Value::string(at)}};
  ExecuteOptions options;
  options.params = &params;
  return engine.query(graph, statement, options);
}

std::vector<std::string> joined_rows(const CypherResult& result) {
  std::vector<std::string> rows;
  for (const auto& row : result.rows) {
    std::string text;
    for (const Value& cell : row) text += (text.empty() ? "" : ",") + datatypes::value_to_text(cell);
    rows.push_back(std::move(text));
  }
  return rows;
}

TEST(PlannedFusedRoad, EachInstantRunsTheCachedFusedPlanUnderItsFilter) {
  const std::vector<InstantCase> cases{
      {kCallCounts, "2012-06-01", {"a,1"}, "FusedMatchReturnAggregate"},
      {kCallCounts, "2016-01-01", {"a,1"}, "FusedMatchReturnAggregate"},
      {kCallCounts, "2005-01-01", {}, "FusedMatchReturnAggregate"},
      {kTopNodesAt, "2012-06-01", {"a", "b", "c"}, "FusedNodeScanTopK (k=3)"},
      {kTopNodesAt, "2014-01-01", {"a", "c", "d"}, "FusedNodeScanTopK (k=3)"},
  };
  DirGraph graph = functions_graph();

  engine::Engine engine;
  std::uint64_t planned_by_second_round = 0;
  for (int round = 0; round < 3; ++round) {
    for (const InstantCase& c : cases) {
      auto result = engine_read(engine, graph, c.statement, c.at);
      ASSERT_TRUE(result.has_value()) << result.error().message();
      EXPECT_EQ(joined_rows(*result), c.rows) << ::testing::PrintToString(c) << ", round " << round;
    }
    if (round == 1) planned_by_second_round = engine.resources().plan_caches->planned();
  }
  // The third round is served from the cache: nothing is planned at run time, under a filter or not.
  EXPECT_EQ(engine.resources().plan_caches->planned(), planned_by_second_round);
  for (const InstantCase& c : cases) {
    auto explained = engine_read(engine, graph, "EXPLAIN " + c.statement, c.at);
    ASSERT_TRUE(explained.has_value()) << explained.error().message();
    bool shows_fused = false;
    for (const auto& row : explained->rows) shows_fused = shows_fused || row.at(1).as_string() == c.fused_step;
    EXPECT_TRUE(shows_fused) << ::testing::PrintToString(c);
  }
}

}  // namespace resolution_reuse_cases
}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
