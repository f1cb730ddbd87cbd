#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../../../features/temporal/valid_time_test_support.hpp"
#include "code_graph_fixture.hpp"
#include "seeded_graph_suite.hpp"
#include "support/valid_time_declarations.hpp"

// UNWIND of instants, then a MATCH whose WHERE keeps the matches valid at each instant, planned as the
// valid-at join, must give exactly the rows of the same statement run clause by clause. Random graphs (fixed
// seeds) declare half-open bounds on Contract and closed bounds on Party, with open ends, inverted and
// one-day intervals and parallel relationships; Draft carries the same properties undeclared, and Lease is
// declared with one bound that is no date.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;
using features::temporal::TemporalConfig;
using features::temporal::ValidityConvention;
using features::temporal::testing::date;
using tessel::testing::declare_node_valid_time;

struct JoinGraphShape {
  std::uint64_t seed = 0;
  std::size_t contracts = 0;
  std::size_t parties = 0;
  std::size_t signatures = 0;
};

// A bound around the instants asked for (2018 to 2022), absent one time in three; the first of each month,
// so that instants fall on bounds, before them and after them.
Value contract_bound(Draw& draw) {
  if (draw.one_in(3)) return Value::null();
  return date(2018 + static_cast<std::int32_t>(draw.below(5)), 1 + static_cast<std::uint32_t>(draw.below(12)), 1);
}

dir_graph::SharedGraph random_join_graph(const JoinGraphShape& shape) {
  Draw draw(shape.seed);
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  const auto add = [&](const char* label, std::vector<std::string> columns, std::vector<std::vector<Value>> rows) {
    auto added = mutation::add_nodes_batch(graph, frame_of(std::move(columns), std::move(rows)), label, "id", "name",
                                           std::nullopt);
    if (!added) throw std::runtime_error(added.error());
  };
  std::vector<std::vector<Value>> contracts;
  for (std::size_t i = 0; i < shape.contracts; ++i)
    contracts.push_back({Value::string("c:" + std::to_string(i)), Value::string("name" + std::to_string(draw.below(3))),
                         draw.one_in(4) ? Value::null() : Value::string("k" + std::to_string(draw.below(2))),
                         contract_bound(draw), contract_bound(draw)});
  add("Contract", {"id", "name", "kind", "vf", "vt"}, std::move(contracts));
  std::vector<std::vector<Value>> parties;
  for (std::size_t i = 0; i < shape.parties; ++i)
    parties.push_back({Value::string("p:" + std::to_string(i)), Value::string("name" + std::to_string(draw.below(2))),
                       contract_bound(draw), contract_bound(draw)});
  add("Party", {"id", "name", "opened", "closed"}, std::move(parties));
  std::vector<std::vector<Value>> drafts;
  for (std::size_t i = 0; i < 5; ++i)
    drafts.push_back({Value::string("d:" + std::to_string(i)), Value::string("draft"), contract_bound(draw),
                      contract_bound(draw)});
  add("Draft", {"id", "name", "vf", "vt"}, std::move(drafts));
  add("Lease", {"id", "name", "vf", "vt"},
      {{Value::string("l:0"), Value::string("good"), date(2019, 1, 1), Value::null()},
       {Value::string("l:1"), Value::string("bad"), Value::string("soon"), Value::null()}});
  for (std::size_t s = 0; s < shape.signatures; ++s)
    add_edge(graph, node_of(graph, "Party", "p:" + std::to_string(draw.below(shape.parties))),
             node_of(graph, "Contract", "c:" + std::to_string(draw.below(shape.contracts))), "SIGNED");
  declare_node_valid_time(graph, "Contract",
                          TemporalConfig{"vf", "vt", ValidityConvention::HalfOpen, std::nullopt, std::nullopt});
  declare_node_valid_time(graph, "Party",
                          TemporalConfig{"opened", "closed", ValidityConvention::Closed, std::nullopt, std::nullopt});
  declare_node_valid_time(graph, "Lease",
                          TemporalConfig{"vf", "vt", ValidityConvention::HalfOpen, std::nullopt, std::nullopt});
  return graph_handle;
}

const std::vector<JoinGraphShape> kJoinShapes = {{11, 8, 4, 12}, {12, 25, 6, 40}, {13, 40, 3, 10}, {14, 3, 2, 6}};

// Instants on bounds, between them, repeated in a row, out of order, before every bound and after every one.
const param::QueryParams& join_params() {
  static const param::QueryParams params{
      {"days", Value::list({date(2019, 1, 1), date(2019, 1, 1), date(2020, 6, 15), date(2018, 1, 1),
                            date(2021, 3, 1), date(2017, 5, 5), date(2023, 1, 1), date(2020, 6, 15)})},
      {"texts", Value::list({Value::string("2019-01-01"), Value::string("2020-02-01"), Value::string("2022-12-31")})},
      {"stamps", Value::list({Value::string("2019-01-01T00:00:00"), Value::string("2019-12-31T23:59:59.5"),
                              Value::string("2021-03-01T12:00:00")})},
      {"with_null", Value::list({date(2019, 1, 1), Value::null(), date(2020, 1, 1)})},
      {"with_text", Value::list({date(2019, 1, 1), Value::string("not a date")})},
      {"one_day", date(2020, 6, 15)},
      {"k", Value::string("k0")}};
  return params;
}

Plan join_plan(const DirGraph& graph, std::string_view text, bool fusions_off) {
  planner::StatementOptions options;
  options.params = &join_params();
  options.fusions_off = fusions_off;
  auto plan = planner::plan_statement(graph, text, options, false, std::nullopt);
  if (!plan) throw std::runtime_error(plan.error().message());
  return *plan->plan;
}

std::string step_kind(const PlanStep& step) {
  const std::string text = render_step(step);
  return text.substr(0, text.find_first_of(" ({"));
}

bool has_join(const Plan& plan) {
  return std::any_of(plan.steps.begin(), plan.steps.end(),
                     [](const PlanStep& s) { return s.as<fused::ValidAtJoinClause>() != nullptr; });
}

// ---- which statements the pass rewrites, and into what ----

struct JoinPlanCase {
  std::string label;
  std::string text;
  std::vector<std::string> steps;
  std::string carried;  // a text the join step's rendering must hold; empty when there is no join
};

void PrintTo(const JoinPlanCase& c, std::ostream* out) { *out << c.text; }

class ValidAtJoinPlan : public SeededGraphSuite<JoinPlanCase, kJoinShapes, random_join_graph> {};

TEST_P(ValidAtJoinPlan, ReplacesTheMatchAndWhereOnlyWhereTheJoinAnswersThem) {
  const JoinPlanCase& c = GetParam();
  const DirGraph& graph = *graphs_->front();
  const Plan plan = join_plan(graph, c.text, false);
  std::vector<std::string> kinds;
  for (const PlanStep& step : plan.steps) kinds.push_back(step_kind(step));
  EXPECT_EQ(kinds, c.steps) << render_steps(plan.steps);
  if (!c.carried.empty()) {
    const auto join = std::find_if(plan.steps.begin(), plan.steps.end(),
                                   [](const PlanStep& s) { return s.as<fused::ValidAtJoinClause>() != nullptr; });
    ASSERT_NE(join, plan.steps.end());
    EXPECT_NE(render_step(*join).find(c.carried), std::string::npos) << render_step(*join);
  }
  // Whatever the plan, it answers what the clause-by-clause run answers, a failure with the same text.
  if (c.text.find("CREATE") != std::string::npos) return;
  const PlanRun want = run_plan_rows(graph, join_plan(graph, c.text, true), join_params());
  const PlanRun got = run_plan_rows(graph, plan, join_params());
  if (!want.error.empty()) {
    EXPECT_EQ(got.error, want.error);
    return;
  }
  expect_same_rows(want, got, false);
}

const std::string kCount = "count_alias: Some(\"(valid_at_count)\")";
const std::string kNoCount = "count_alias: None";

const std::vector<JoinPlanCase> kJoinPlans = {
    {"bare condition in count mode", "UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d) RETURN d, count(c)",
     {"Unwind", "FusedValidAtJoin", "Return"}, "var: \"c\", label: \"Contract\", instant: Variable(\"d\"), named_bounds: None, residual: None, " + kCount},
    {"count star keeps its alias", "UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d) RETURN d, count(*) AS n",
     {"Unwind", "FusedValidAtJoin", "Return"}, kCount},
    {"equals true", "UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d) = true RETURN d, count(c) AS n",
     {"Unwind", "FusedValidAtJoin", "Return"}, kCount},
    {"named bounds", "UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d, 'vf', 'vt') = true RETURN d, count(c) AS n",
     {"Unwind", "FusedValidAtJoin", "Return"}, "named_bounds: Some((\"vf\", \"vt\"))"},
    {"count mode under order and limit", "UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d) RETURN d, count(c) AS n ORDER BY d LIMIT 3",
     {"Unwind", "FusedValidAtJoin", "Return", "OrderBy", "Limit"}, kCount},
    {"no grouping item joins rows", "UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d) RETURN count(c) AS n",
     {"Unwind", "FusedValidAtJoin", "Return"}, kNoCount},
    {"distinct count joins rows", "UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d) RETURN d, count(DISTINCT c) AS n",
     {"Unwind", "FusedValidAtJoin", "Return"}, kNoCount},
    // An earlier pass names every count of a bound variable count(*), whatever the case it was written in.
    {"upper case count is counted", "UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d) RETURN d, COUNT(c) AS n",
     {"Unwind", "FusedValidAtJoin", "Return"}, kCount},
    {"item reading the match joins rows", "UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d) RETURN d, c.kind AS k, count(c) AS n",
     {"Unwind", "FusedValidAtJoin", "Return"}, kNoCount},
    {"ordered by the count joins rows", "UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d) RETURN d, count(c) ORDER BY count(c)",
     {"Unwind", "FusedValidAtJoin", "Return", "OrderBy"}, kNoCount},
    {"ordered by a call joins rows", "UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d) RETURN d, count(c) AS n ORDER BY toString(d)",
     {"Unwind", "FusedValidAtJoin", "Return", "OrderBy"}, kNoCount},
    {"residual after the test", "UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d) AND c.name <> $k RETURN d, c.id AS id",
     {"Unwind", "FusedValidAtJoin", "Return"}, "residual: Some("},
    // An equality moves into the pattern before the join is made, where a parameter is allowed.
    {"equality moved into the pattern", "UNWIND $days AS d MATCH (c:Contract) WHERE c.kind = $k AND valid_at(c, d) RETURN d, count(c) AS n",
     {"Unwind", "FusedValidAtJoin", "Return"}, "EqualsParam"},
    {"property residual before the test", "UNWIND $days AS d MATCH (c:Contract) WHERE c.name <> 'name1' AND valid_at(c, d) = true RETURN d, c.id AS id",
     {"Unwind", "FusedValidAtJoin", "Return"}, "residual: Some("},
    {"stable call as instant", "UNWIND $texts AS t MATCH (c:Contract) WHERE valid_at(c, date(t)) RETURN t, count(c) AS n",
     {"Unwind", "FusedValidAtJoin", "Return"}, kCount},
    {"arithmetic instant", "UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d + duration('P1D')) RETURN d, count(c) AS n",
     {"Unwind", "FusedValidAtJoin", "Return"}, kCount},
    {"only the first group fuses", "UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d) WITH d, count(c) AS n UNWIND $days AS e MATCH (p:Party) WHERE valid_at(p, e) RETURN d, n, e, count(p) AS m",
     {"Unwind", "FusedValidAtJoin", "With", "Unwind", "Match", "Where", "Return"}, kNoCount},
    // Shapes the join must leave as written.
    {"false test stays", "UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d) = false RETURN d, count(c) AS n",
     {"Unwind", "Match", "Where", "Return"}, ""},
    {"negated test stays", "UNWIND $days AS d MATCH (c:Contract) WHERE NOT valid_at(c, d) RETURN d, count(c) AS n",
     {"Unwind", "Match", "Where", "Return"}, ""},
    {"literal on the left stays", "UNWIND $days AS d MATCH (c:Contract) WHERE true = valid_at(c, d) RETURN d, count(c) AS n",
     {"Unwind", "Match", "Where", "Return"}, ""},
    {"parameter residual before the test stays", "UNWIND $days AS d MATCH (c:Contract) WHERE c.name <> $k AND valid_at(c, d) = true RETURN d, c.id AS id",
     {"Unwind", "Match", "Where", "Return"}, ""},
    {"inline condition on the unwound value stays", "UNWIND $days AS d MATCH (c:Contract {vf: d}) WHERE valid_at(c, d) RETURN d, count(c) AS n",
     {"Unwind", "Match", "Where", "Return"}, ""},
    {"extra label stays", "UNWIND $days AS d MATCH (c:Contract:Archived) WHERE valid_at(c, d) RETURN d, count(c) AS n",
     {"Unwind", "Match", "Where", "Return"}, ""},
    {"unlabelled node stays", "UNWIND $days AS d MATCH (c) WHERE valid_at(c, d, 'vf', 'vt') RETURN d, count(c) AS n",
     {"Unwind", "Match", "Where", "Return"}, ""},
    {"variable length stays", "UNWIND $days AS d MATCH (c:Contract)<-[*1..2]-(p) WHERE valid_at(c, d) RETURN d, count(c) AS n",
     {"Unwind", "Match", "Where", "Return"}, ""},
    {"reused variable stays", "MATCH (c:Contract) UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d) RETURN d, count(c) AS n",
     {"Match", "Unwind", "Match", "Where", "Return"}, ""},
    {"optional match stays", "UNWIND $days AS d OPTIONAL MATCH (c:Contract) WHERE valid_at(c, d) RETURN d, count(c) AS n",
     {"Unwind", "OptionalMatch", "Return"}, ""},
    {"instant of the pattern stays", "UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, c.vf) RETURN d, count(c) AS n",
     {"Unwind", "Match", "Where", "Return"}, ""},
    {"case instant stays", "UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, CASE WHEN d IS NULL THEN $one_day ELSE d END) RETURN d, count(c) AS n",
     {"Unwind", "Match", "Where", "Return"}, ""},
    {"random instant stays", "UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, date(toString(d) + left(toString(rand()), 0))) RETURN d, count(c) AS n",
     {"Unwind", "Match", "Where", "Return"}, ""},
    {"three arguments stay", "UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d, 'vf') RETURN d, count(c) AS n",
     {"Unwind", "Match", "Where", "Return"}, ""},
    {"a write before stays", "UNWIND $days AS d CREATE (x:Tmp) WITH d MATCH (c:Contract) WHERE valid_at(c, d) RETURN d, count(c) AS n",
     {"Unwind", "Create", "With", "Match", "Where", "Return"}, ""},
    {"a with between stays", "UNWIND $days AS d WITH DISTINCT d MATCH (c:Contract) WHERE valid_at(c, d) RETURN d, count(c) AS n",
     {"Unwind", "With", "Match", "Where", "Return"}, ""},
    {"a write procedure after stays", "UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d) CALL db.cdc.disable() YIELD enabled RETURN d, count(c) AS n",
     {"Unwind", "Match", "Where", "Call", "Return"}, ""},
    // The write path takes a call for a write by its name as written, so a prefixed one is a read here too (and
    // the read path refuses it either way).
    {"a prefixed write procedure is a read", "UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d) CALL tessel.db.cdc.disable() YIELD enabled RETURN d, count(c) AS n",
     {"Unwind", "FusedValidAtJoin", "Call", "Return"}, kNoCount},
};

INSTANTIATE_TEST_SUITE_P(Statements, ValidAtJoinPlan, ::testing::ValuesIn(kJoinPlans),
                         [](const auto& info) { return case_name(info.param.label); });

// ---- the join's rows against the clause-by-clause run, on every graph ----

struct JoinDifferentialCase {
  std::string label;
  std::string text;
  bool ordered = true;  // the statement fixes the row order; otherwise rows compare as a multiset
  bool fails = false;   // both plans must fail, with the same text
};

void PrintTo(const JoinDifferentialCase& c, std::ostream* out) { *out << c.text; }

class ValidAtJoinDifferential : public SeededGraphSuite<JoinDifferentialCase, kJoinShapes, random_join_graph> {};

TEST_P(ValidAtJoinDifferential, JoinGivesTheRowsOfTheClauseByClauseRun) {
  const JoinDifferentialCase& c = GetParam();
  for (std::size_t g = 0; g < graphs_->size(); ++g) {
    SCOPED_TRACE("graph seed " + std::to_string(kJoinShapes[g].seed));
    const DirGraph& graph = *(*graphs_)[g];
    const Plan fused = join_plan(graph, c.text, false);
    const Plan plain = join_plan(graph, c.text, true);
    // Without the join the comparison would hold trivially.
    ASSERT_TRUE(has_join(fused)) << render_steps(fused.steps);
    ASSERT_FALSE(has_join(plain)) << render_steps(plain.steps);
    const PlanRun want = run_plan_rows(graph, plain, join_params());
    if (c.fails) {
      EXPECT_NE(want.error, "");
      EXPECT_EQ(run_plan_rows(graph, fused, join_params()).error, want.error);
      continue;
    }
    expect_same_rows(want, run_plan_rows(graph, fused, join_params()), c.ordered);
  }
}

// The same graphs saved as disk roots and opened again: the join and the clauses, each planned on the disk
// graph, give the rows the clauses give in memory. A disk graph walks a node's relationships in another order,
// so the rows of the two graphs compare as multisets, and the join keeps the order of the clauses on disk.
TEST_P(ValidAtJoinDifferential, AReopenedDiskRootGivesTheRowsOfTheGraphInMemory) {
  const JoinDifferentialCase& c = GetParam();
  for (std::size_t g = 0; g < graphs_->size(); ++g) {
    SCOPED_TRACE("graph seed " + std::to_string(kJoinShapes[g].seed));
    const DirGraph& disk = *reopened_disk_graphs()[g].graph;
    const Plan fused = join_plan(disk, c.text, false);
    ASSERT_TRUE(has_join(fused)) << render_steps(fused.steps);
    const PlanRun want = run_plan_rows(*(*graphs_)[g], join_plan(*(*graphs_)[g], c.text, true), join_params());
    const PlanRun clauses = run_plan_rows(disk, join_plan(disk, c.text, true), join_params());
    const PlanRun joined = run_plan_rows(disk, fused, join_params());
    if (c.fails) {
      EXPECT_NE(want.error, "");
      EXPECT_EQ(clauses.error, want.error);
      EXPECT_EQ(joined.error, want.error);
      continue;
    }
    expect_same_rows(want, clauses, false);
    expect_same_rows(clauses, joined, c.ordered);
  }
}

const std::vector<JoinDifferentialCase> kJoinStatements = {
    // Counted from the index per row.
    {"whole label counts", "UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d) RETURN d, count(c)", false},
    {"whole label counts in order", "UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d) RETURN d AS day, count(*) AS n ORDER BY day"},
    {"closed convention counts", "UNWIND $days AS d MATCH (p:Party) WHERE valid_at(p, d) = true RETURN d, count(p) AS n ORDER BY d"},
    {"counts under a limit", "UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d) RETURN d, count(c) AS n ORDER BY d DESC SKIP 1 LIMIT 3"},
    {"counts of text instants", "UNWIND $texts AS t MATCH (c:Contract) WHERE valid_at(c, t) RETURN t, count(c) AS n ORDER BY t"},
    {"counts of date-time instants", "UNWIND $stamps AS t MATCH (p:Party) WHERE valid_at(p, localdatetime(t)) RETURN t, count(p) AS n ORDER BY t"},
    {"counts of shifted instants", "UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d + duration('P1D')) RETURN d, count(c) AS n", false},
    {"counts of one unwound value", "UNWIND $one_day AS d MATCH (c:Contract) WHERE valid_at(c, d) RETURN d, count(c) AS n"},
    // Counted over the matches of a constrained pattern.
    {"counts of property-matched nodes", "UNWIND $days AS d MATCH (c:Contract {kind: 'k1'}) WHERE valid_at(c, d) RETURN d, count(c) AS n ORDER BY d"},
    {"counts over a relationship", "UNWIND $days AS d MATCH (p:Party)-[:SIGNED]->(c:Contract) WHERE valid_at(c, d) RETURN d, count(*) AS n ORDER BY d"},
    {"counts per outer node", "MATCH (p:Party) UNWIND [coalesce(p.opened, date('2020-06-15'))] AS d MATCH (c:Contract) WHERE valid_at(c, d) RETURN p.id AS id, count(c) AS n ORDER BY id"},
    {"counts after no rows", "MATCH (x:Nothing) UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d) RETURN d, count(c) AS n"},
    // Joined rows, in the order the clauses give them.
    {"joined rows", "UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d) RETURN d, c.id AS id"},
    {"joined rows over a relationship", "UNWIND $days AS d MATCH (p:Party)-[r:SIGNED]->(c:Contract) WHERE valid_at(c, d) RETURN d, p.id AS p, c.id AS c"},
    {"joined rows with a residual", "UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d) AND c.kind = $k RETURN d, c.id AS id"},
    {"joined rows with a residual before", "UNWIND $days AS d MATCH (c:Contract) WHERE c.name <> 'name1' AND (c.kind IS NULL OR c.kind = 'k1') AND valid_at(c, d) = true RETURN d, c.id AS id"},
    {"joined rows with an outer residual", "MATCH (p:Party) UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d) AND valid_at(p, d) RETURN p.id AS p, d, count(c) AS n ORDER BY p, d"},
    {"joined rows with named bounds", "UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d, 'vf', 'vt') RETURN d, c.id AS id"},
    {"distinct count per instant", "UNWIND $days AS d MATCH (p:Party)-[:SIGNED]->(c:Contract) WHERE valid_at(c, d) RETURN d, count(DISTINCT c) AS n ORDER BY d"},
    {"upper case count", "UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d) RETURN d, COUNT(c) ORDER BY d"},
    {"whole count of joined rows", "UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d) RETURN count(c) AS n"},
    // The join declines and runs the clauses as written.
    {"bounds named other than declared", "UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d, 'vt', 'vf') RETURN d, count(c) AS n ORDER BY d"},
    {"undeclared label with named bounds", "UNWIND $days AS d MATCH (x:Draft) WHERE valid_at(x, d, 'vf', 'vt') RETURN d, count(x) AS n ORDER BY d"},
    {"null instant", "UNWIND $with_null AS d MATCH (c:Contract) WHERE valid_at(c, d) RETURN d, count(c) AS n", true, true},
    {"text that is no date", "UNWIND $with_text AS d MATCH (c:Contract) WHERE valid_at(c, d) RETURN d, count(c) AS n", true, true},
    {"a bound that is no date", "UNWIND $days AS d MATCH (l:Lease) WHERE valid_at(l, d) RETURN d, count(l) AS n", true, true},
    {"undeclared label", "UNWIND $days AS d MATCH (x:Draft) WHERE valid_at(x, d) RETURN d, count(x) AS n", true, true},
};

INSTANTIATE_TEST_SUITE_P(Statements, ValidAtJoinDifferential, ::testing::ValuesIn(kJoinStatements),
                         [](const auto& info) { return case_name(info.param.label); });

// ---- the counts themselves, on a graph small enough to count by hand ----

// Three contracts valid on 2020-06-15 (one open at both ends), one ended the day before, one starting the
// day after; the half-open end excludes its own day.
TEST(ValidAtJoin, CountsTheMatchesValidAtEachRowsInstant) {
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  auto added = mutation::add_nodes_batch(
      graph,
      frame_of({"id", "vf", "vt"}, {{Value::string("a"), date(2020, 1, 1), date(2021, 1, 1)},
                                    {Value::string("b"), Value::null(), Value::null()},
                                    {Value::string("c"), date(2020, 6, 15), Value::null()},
                                    {Value::string("d"), date(2019, 1, 1), date(2020, 6, 15)},
                                    {Value::string("e"), date(2020, 6, 16), Value::null()}}),
      "Contract", "id", "id", std::nullopt);
  ASSERT_TRUE(added.has_value()) << added.error();
  declare_node_valid_time(graph, "Contract",
                          TemporalConfig{"vf", "vt", ValidityConvention::HalfOpen, std::nullopt, std::nullopt});
  const std::string text =
      "UNWIND [date('2020-06-15'), date('2018-01-01'), date('2020-06-16')] AS d MATCH (c:Contract) "
      "WHERE valid_at(c, d) RETURN toString(d) AS day, count(c) AS n";
  const Plan plan = join_plan(graph, text, false);
  ASSERT_TRUE(has_join(plan)) << render_steps(plan.steps);
  const PlanRun got = run_plan_rows(graph, plan, join_params());
  ASSERT_EQ(got.error, "");
  EXPECT_EQ(got.columns, (std::vector<std::string>{"day", "n"}));
  // 2018-01-01: only b, the open one; 2020-06-16: a, b, c and e.
  EXPECT_EQ(got.rows, (std::vector<std::string>{cells({S("2020-06-15"), I(3)}), cells({S("2018-01-01"), I(1)}),
                                                cells({S("2020-06-16"), I(4)})}));
}

// Under FOR VALID_TIME AS OF the statement's filter hides rows the label's index knows nothing of, so the
// statement is not joined and its clauses run as written, through the filter.
TEST(ValidAtJoin, UnderAValidTimeContextGivesTheRowsOfTheClauseByClauseRun) {
  for (const JoinGraphShape& shape : kJoinShapes) {
    const dir_graph::SharedGraph graph_handle = random_join_graph(shape);
    const DirGraph& graph = *graph_handle;
    for (const char* text :
         {"FOR VALID_TIME AS OF date('2020-01-01') UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d) RETURN d, count(c) AS n",
          "FOR VALID_TIME AS OF date('2019-06-01') UNWIND $days AS d MATCH (p:Party)-[:SIGNED]->(c:Contract) WHERE valid_at(c, d) RETURN d, p.id AS p, c.id AS c"}) {
      SCOPED_TRACE(std::string(text) + " on seed " + std::to_string(shape.seed));
      ExecuteOptions fused;
      fused.params = &join_params();
      ExecuteOptions plain = fused;
      plain.fusions_off = true;
      const auto explained = execute_read(graph, std::string("EXPLAIN ") + text, fused);
      ASSERT_TRUE(explained.has_value()) << explained.error().message();
      const std::vector<std::string> steps = shown_rows(*explained);
      ASSERT_TRUE(std::none_of(steps.begin(), steps.end(), [](const std::string& row) {
        return row.find("FusedValidAtJoin") != std::string::npos;
      })) << ::testing::PrintToString(steps);
      const std::vector<std::string> want = rows_of(graph, text, false, plain);
      if (!want.empty()) {
        ASSERT_EQ(want.front().rfind("<error", 0), std::string::npos) << want.front();
      }
      EXPECT_EQ(rows_of(graph, text, false, fused), want);
    }
  }
}

// The count form reads each row's count from the index and makes no joined row, so a work budget far below
// the joined rows the clauses would make still lets it answer, with the counts those clauses give unbudgeted.
TEST(ValidAtJoin, CountFormMakesNoJoinedRows) {
  const dir_graph::SharedGraph graph_handle = random_join_graph(kJoinShapes[2]);
  const DirGraph& graph = *graph_handle;
  const std::string text = "UNWIND $days AS d MATCH (c:Contract) WHERE valid_at(c, d) RETURN d, count(c) AS n";
  const PlanRun want = run_plan_rows(graph, join_plan(graph, text, true), join_params());
  ASSERT_EQ(want.error, "");
  const PlanRun budgeted_plain = run_plan_rows(graph, join_plan(graph, text, true), join_params(), 10);
  EXPECT_NE(budgeted_plain.error.find("exceeding the max_work_units budget of 10"), std::string::npos)
      << budgeted_plain.error;
  expect_same_rows(want, run_plan_rows(graph, join_plan(graph, text, false), join_params(), 10), false);
}

// Over a constrained pattern the join matches once for all rows: a budget that holds the pattern's matches
// once, but not once per instant, lets the join count them where the clauses run per row exceed it.
TEST(ValidAtJoin, MatchesThePatternOnceForAllRows) {
  const dir_graph::SharedGraph graph_handle = random_join_graph(kJoinShapes[2]);
  const DirGraph& graph = *graph_handle;
  const PlanRun kinds = run_plan_rows(graph, join_plan(graph, "MATCH (c:Contract {kind: 'k1'}) RETURN count(*) AS n", true),
                                      join_params());
  ASSERT_EQ(kinds.rows.size(), 1u);
  const std::uint64_t matches = std::stoull(kinds.rows.front().substr(6));
  const std::uint64_t budget = std::max<std::uint64_t>(matches, 8) + 1;
  const std::string text =
      "UNWIND $days AS d MATCH (c:Contract {kind: 'k1'}) WHERE valid_at(c, d) RETURN d, count(c) AS n";
  const PlanRun want = run_plan_rows(graph, join_plan(graph, text, true), join_params());
  ASSERT_EQ(want.error, "");
  const PlanRun budgeted_plain = run_plan_rows(graph, join_plan(graph, text, true), join_params(), budget);
  EXPECT_NE(budgeted_plain.error.find("exceeding the max_work_units budget"), std::string::npos) << budgeted_plain.error;
  expect_same_rows(want, run_plan_rows(graph, join_plan(graph, text, false), join_params(), budget), false);
}

TEST(ValidAtJoin, ExplainNamesTheJoinAndItsPass) {
  const dir_graph::SharedGraph graph_handle = random_join_graph(kJoinShapes.front());
  const DirGraph& graph = *graph_handle;
  const auto plan = execute_read(graph,
                                 "EXPLAIN UNWIND [date('2020-01-01')] AS d MATCH (c:Contract) WHERE valid_at(c, d) "
                                 "RETURN d, count(c) AS n",
                                 {});
  ASSERT_TRUE(plan.has_value()) << plan.error().message();
  const std::vector<std::string> rows = shown_rows(*plan);
  const auto shows = [&](const std::string& text) {
    return std::any_of(rows.begin(), rows.end(), [&](const std::string& row) { return row.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(shows(S("FusedValidAtJoin :Contract (counted)"))) << ::testing::PrintToString(rows);
  EXPECT_TRUE(shows(S("OptimizerPass fuse_unwind_valid_at"))) << ::testing::PrintToString(rows);
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
