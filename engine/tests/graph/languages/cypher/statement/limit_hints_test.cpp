/*
 * Plans Cypher statements over a small code graph and checks what the planner does with a LIMIT:
 * which step receives a cap, and that the cap changes only the work done, not the rows. Statement
 * text goes through limit_planned to become a plan, and rows_in_order runs that plan into strings,
 * with a failed run coming back as a single error string. The tests then compare strings: a capped
 * plan against an uncapped one, a run under a small work budget against written-out rows, and the
 * streamed aggregation against the same plan run clause by clause. The case tables hold the
 * statements, so a new case usually needs just a new table row.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/planner/planning.hpp"
#include "graph/languages/cypher/statement/clause_pipeline.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

// These two passes are switched off together to get the uncapped plan that capped plans are
// compared with.
const std::set<std::string> kLimitPasses{"push_limit_into_match", "push_limit_into_aggregate"};

// Plans the text with the fusion passes skipped and the limit passes on or off, and returns its
// own copy of the plan. A statement that fails to plan throws, which fails the running test
// instead of giving it an empty plan to compare.
Plan limit_planned(const DirGraph& graph, std::string_view text, bool with_limit_passes) {
  static const param::QueryParams params{{"k", Value::int64(3)}};
  planner::StatementOptions options;
  // The options take only an address, so the parameters have to outlive the planning call. Having
  // a value for $k at planning time lets the "parameter limit stays" case show that LIMIT $k still
  // isn't turned into a cap.
  options.params = &params;
  // The fused aggregates would take the grouping statements away from the hints these tests are about.
  std::set<std::string> skipped = kFusionPasses;
  // Added on top of the fusion passes, so the two kinds of plan differ in the limit passes alone
  // and a difference in rows can be laid to the cap.
  if (!with_limit_passes) skipped.insert(kLimitPasses.begin(), kLimitPasses.end());
  options.skip_passes = skipped;
  auto plan = planner::plan_statement(graph, text, options, false, std::nullopt);
  if (!plan) throw std::runtime_error(plan.error().message());
  return *plan->plan;
}

// The rows in the order the statement gives them, or the error text.
std::vector<std::string> rows_in_order(const DirGraph& graph, const Plan& plan,
                                       std::optional<std::uint64_t> budget = std::nullopt) {
  // The executor gets an empty parameter set, so statements run through here must not use $k, even
  // though limit_planned can plan them. Without a budget argument max_work_units stays unset.
  executor::CypherExecutor ex;
  const param::QueryParams params;
  ex.graph = &graph;
  ex.params = &params;
  ex.budget.max_work_units = budget;
  auto rows = run_clause_pipeline(ex, plan.steps, executor::ResultSet{});
  // A failure becomes one string starting with "error: ", so callers have to look for that prefix:
  // two runs failing alike would otherwise compare as equal.
  if (!rows) return {"error: " + rows.error()};
  return shown_rows(rows_to_table(ex, std::move(*rows)));
}

// The probe is any callable that takes a PlanStep and answers yes or no; the count covers the
// plan's top-level steps.
std::size_t count_clauses_of(const Plan& plan, auto probe) {
  return static_cast<std::size_t>(std::count_if(plan.steps.begin(), plan.steps.end(), probe));
}

// ---- where the hints land ----

struct HintCase {
  std::string label;
  std::string text;
  // The cap expected on the plan's first step; nullopt means that no cap may be there.
  std::optional<std::uint64_t> match_cap;
  // False when the cap has replaced the LIMIT step, true when the step must still be in the plan
  // to cut the rows.
  bool limit_clause_kept;
  // The expected limit on the number of groups. It defaults to none, so only the grouping cases
  // have to spell it out.
  std::optional<std::uint64_t> group_cap = std::nullopt;
};

// GoogleTest finds this overload through the argument's type and prints the statement in failure
// messages instead of the object's raw bytes.
void PrintTo(const HintCase& c, std::ostream* out) { *out << c.text; }

class LimitHintPlacement : public ::testing::TestWithParam<HintCase> {};

TEST_P(LimitHintPlacement, StampsTheCapOnlyWhereTheRowsCannotChange) {
  const HintCase& c = GetParam();
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  const Plan plan = limit_planned(graph, c.text, true);
  // Only the first step is looked at, so a plan that opens with UNWIND reads as having no MATCH
  // cap.
  const bool match = plan.steps.front().keeps<MatchClause>();
  EXPECT_EQ(match ? plan.steps.front().match_hints.limit : std::nullopt, c.match_cap);
  EXPECT_EQ(count_clauses_of(plan, [](const PlanStep& k) { return k.keeps<LimitClause>(); }) > 0,
            c.limit_clause_kept);
  std::optional<std::uint64_t> group_cap;
  // RETURN overwrites whatever was found before, even with nothing, while a WITH counts only when
  // it carries a limit.
  for (const PlanStep& k : plan.steps) {
    if (k.keeps<ReturnClause>()) group_cap = k.group_limit;
    if (k.keeps<WithClause>() && k.group_limit) group_cap = k.group_limit;
  }
  EXPECT_EQ(group_cap, c.group_cap);
}

// A cap has to cover skipped rows too: SKIP 5 LIMIT 10 needs 15 matches, five to drop and ten to
// keep. In the grouping case LIMIT 5 caps the groups at 5 but leaves the MATCH uncapped, because
// stopping the matches early would make the counts too small.
const std::vector<HintCase> kHints = {
    {"return limit", "MATCH (n:Function) RETURN n.name LIMIT 3", 3, false},
    {"limit zero stays", "MATCH (n) RETURN n LIMIT 0", std::nullopt, true},
    {"parameter limit stays", "MATCH (n) RETURN n LIMIT $k", std::nullopt, true},
    {"return skip adds to the cap", "MATCH (n) RETURN n SKIP 5 LIMIT 10", 15, false},
    {"with skip adds to the cap", "MATCH (n) WITH n SKIP 5 LIMIT 10 MATCH (n)-->(m) RETURN m", 15, false},
    {"two single node patterns", "MATCH (a), (b) RETURN a, b LIMIT 3", 3, false},
    {"a relationship pattern among several", "MATCH (a), (b)-->(c) RETURN a LIMIT 3", std::nullopt, true},
    {"not the first clause", "UNWIND [1] AS x MATCH (n) RETURN n LIMIT 3", std::nullopt, true},
    {"distinct return", "MATCH (n) RETURN DISTINCT n LIMIT 3", std::nullopt, true},
    {"aggregate return", "MATCH (n) RETURN count(n) LIMIT 3", std::nullopt, true},
    {"residual where stays in front", "MATCH (n:Function) WHERE n.lines > 3 RETURN n.name LIMIT 2", 2, false},
    {"return followed by a later match", "MATCH (n) WITH n LIMIT 2 MATCH (n)-->(m) RETURN m", 2, false},
    {"where over a path variable", "MATCH p = (a)-->(b) WHERE a.lines > 1 RETURN a LIMIT 1", std::nullopt, true},
    {"grouping return", "MATCH (n) RETURN n.name, count(*) LIMIT 5", std::nullopt, true, 5},
    {"aggregate without key", "MATCH (n) RETURN count(*) LIMIT 5", std::nullopt, true},
    {"grouping return with skip", "MATCH (n) RETURN n.name, count(*) SKIP 1 LIMIT 5", std::nullopt, true},
};

// Test names are built from the labels and GoogleTest requires them to be unique, so two cases in
// one table can't share a label.
INSTANTIATE_TEST_SUITE_P(Statements, LimitHintPlacement, ::testing::ValuesIn(kHints),
                         [](const auto& info) { return case_name(info.param.label); });

// The fused node-scan aggregate groups as the RETURN it replaces did, so it keeps that RETURN's cap.
TEST(LimitHintPlacement, TheFusedNodeScanAggregateKeepsTheGroupCap) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  // Default options leave the fusion passes on, which is why this test calls the planner directly
  // instead of going through limit_planned.
  planner::StatementOptions options;
  auto plan = planner::plan_statement(graph, "MATCH (n:Function) RETURN n.name, count(*) LIMIT 5", options, false,
                                      std::nullopt);
  ASSERT_TRUE(plan) << plan.error().message();
  const PlanStep& first = plan->plan->steps.front();
  // Stops the test if the first step is some other operator, and prints the steps so the plan that
  // was made can be seen.
  ASSERT_NE(first.as<fused::NodeScanAggregate>(), nullptr) << render_steps(plan->plan->steps);
  EXPECT_EQ(first.group_limit, std::optional<std::uint64_t>(5));
}

// ---- a capped MATCH answers what the uncapped statement answers, row for row ----

struct CappedCase {
  // StreamedAggregation takes its cases in this type as well, but reads only the label and the
  // text.
  std::string label;
  std::string text;
  bool capped;  // whether the plan carries a MATCH cap, so the case exercises the early stop
};

void PrintTo(const CappedCase& c, std::ostream* out) { *out << c.text; }

class CappedMatch : public ::testing::TestWithParam<CappedCase> {};

TEST_P(CappedMatch, GivesTheRowsOfTheUncappedStatementInOrder) {
  const CappedCase& c = GetParam();
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  const Plan capped = limit_planned(graph, c.text, true);
  const Plan plain = limit_planned(graph, c.text, false);
  ASSERT_TRUE(capped.steps.front().keeps<MatchClause>());
  // Checks the stamp itself, since equal rows alone would also come from a plan that never
  // received a cap.
  EXPECT_EQ(capped.steps.front().match_hints.limit.has_value(), c.capped);
  const std::vector<std::string> want = rows_in_order(graph, plain);
  // The uncapped rows are the reference, so they must exist and not be an error before equality
  // means anything.
  ASSERT_FALSE(want.empty());
  ASSERT_NE(want.front().rfind("error:", 0), 0u) << want.front();
  EXPECT_EQ(rows_in_order(graph, capped), want);
}

// The cap must count finished rows, not candidates. With (a:Function), (a:Function {lines: 3})
// LIMIT 1, stopping after the first candidate, main with 30 lines, would return nothing. LIMIT 100
// covers a cap that is never reached, and the last case expects no cap because count(g) needs
// every match.
const std::vector<CappedCase> kCapped = {
    {"label scan", "MATCH (f:Function) RETURN f.name LIMIT 3", true},
    {"first matches fail the where", "MATCH (f:Function) WHERE f.lines < 5 RETURN f.name LIMIT 3", true},
    {"pushed equality", "MATCH (f:Function) WHERE f.lines = 3 RETURN f.name LIMIT 1", true},
    {"one hop", "MATCH (f:Function)-[:CALLS]->(g) RETURN f.name, g.name LIMIT 2", true},
    {"one hop with a where on the far end", "MATCH (f:Function)<-[:CALLS]-(c) WHERE c.lines > 5 RETURN f.name, c.name LIMIT 2", true},
    {"two hops", "MATCH (a:Function)-[:CALLS]->()-[:CALLS]->(c) RETURN a.name, c.name LIMIT 2", true},
    {"cross product", "MATCH (a:Class), (b:File) RETURN a.name, b.name LIMIT 3", true},
    {"later pattern rejects the first rows", "MATCH (a:Function), (a:Function {lines: 3}) RETURN a.name LIMIT 1", true},
    {"with skip and limit", "MATCH (f:Function) WITH f SKIP 2 LIMIT 3 RETURN f.name", true},
    {"return skip and limit", "MATCH (f:Function) RETURN f.name SKIP 2 LIMIT 3", true},
    {"return skip past the cross product", "MATCH (a:Class), (b:File) RETURN a.name, b.name SKIP 1 LIMIT 2", true},
    {"with limit before a second match", "MATCH (f:Function) WITH f LIMIT 2 MATCH (f)-[:CALLS]->(g) RETURN f.name, g.name", true},
    {"limit above the row count", "MATCH (c:Class)-[:HAS_METHOD]->(m) RETURN c.name, m.name LIMIT 100", true},
    {"path variable", "MATCH p = (a:Function)-[:CALLS]->(b) RETURN a.name, b.name LIMIT 2", true},
    {"grouping return", "MATCH (f:Function)-[:CALLS]->(g) RETURN f.name, count(g) LIMIT 2", false},
};

INSTANTIATE_TEST_SUITE_P(Statements, CappedMatch, ::testing::ValuesIn(kCapped),
                         [](const auto& info) { return case_name(info.param.label); });

// The names are written out here, so this check doesn't depend on an uncapped run being right.
TEST(CappedMatch, AWhereAppliedInsideTheMatchKeepsLookingPastRejectedRows) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  // Node order is main (30), helper (12), util (5), lonely (1), recur (8), ping (3), pong (3): the first three
  // fail the WHERE.
  EXPECT_EQ(rows_in_order(graph, limit_planned(graph, "MATCH (f:Function) WHERE f.lines < 5 RETURN f.name LIMIT 3", true)),
            (std::vector<std::string>{S("lonely"), S("ping"), S("pong")}));
}

TEST(CappedMatch, ALabelWithSecondaryMembersIsReadInNodeOrder) {
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  DirGraph& graph = *graph_handle;
  // Widget carries Function as a second label: the label's list is no longer one stored run.
  ASSERT_TRUE(dir_graph::add_node_label(graph, node_of(graph, "Class", "cls:Widget"), graph_intern(graph, "Function")));
  // Widget comes last because the rows follow node order, not the order in which labels were
  // given.
  const std::vector<std::string> want{S("main"),  S("helper"), S("util"), S("lonely"), S("recur"),
                                      S("ping"),  S("pong"),   S("left"), S("right"),  S("Widget")};
  // There are ten members, so LIMIT 20 and LIMIT 10 both let all of them through, once with the
  // limit passes and once without.
  EXPECT_EQ(rows_in_order(graph, limit_planned(graph, "MATCH (n:Function) RETURN n.name LIMIT 20", true)), want);
  EXPECT_EQ(rows_in_order(graph, limit_planned(graph, "MATCH (n:Function) RETURN n.name LIMIT 10", false)), want);
}

// ---- the cap stops the matching: a work budget smaller than the label is enough ----

dir_graph::SharedGraph many_functions(std::int64_t count) {
  // Builds a chain of count functions in which each one calls the function before it. Node i is
  // named "fn" plus i, and its lines value is i % 100.
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  std::vector<std::vector<Value>> rows;
  // The lines values repeat every hundred nodes, so lines = 7 is found at fn7, fn107, fn207 and so
  // on.
  for (std::int64_t i = 0; i < count; ++i)
    rows.push_back({Value::string("f" + std::to_string(i)), Value::string("fn" + std::to_string(i)), Value::int64(i % 100)});
  auto added = mutation::add_nodes_batch(graph, frame_of({"id", "name", "lines"}, std::move(rows)), "Function", "id",
                                         "name", std::nullopt);
  if (!added) throw std::runtime_error(added.error());
  // Edges name their nodes by position, which relies on the graph starting empty and the rows
  // being added in order. The bound i + 1 < count leaves fn0 calling nothing and adds no edge for
  // a count of 0 or 1; the first call is fn1 to fn0, so a one-hop match gives fn0 first.
  for (std::int64_t i = 0; i + 1 < count; ++i)
    add_edge(graph, static_cast<NodeIndex>(i + 1), static_cast<NodeIndex>(i), "CALLS");
  return graph_handle;
}

// Pairs a statement whose LIMIT caps the MATCH with a twin whose LIMIT cannot, so one budget can
// be shown to suffice for the first and not for the second.
struct BudgetCase {
  std::string label;
  std::string capped_text;
  std::string uncappable_text;  // the same rows asked for in a form no cap reaches
  std::vector<std::string> rows;
};

void PrintTo(const BudgetCase& c, std::ostream* out) { *out << c.capped_text; }

class CappedMatchWork : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(CappedMatchWork, StaysWithinABudgetTheWholeMatchWouldExceed) {
  const BudgetCase& c = GetParam();
  const dir_graph::SharedGraph graph_handle = many_functions(5000);
  const DirGraph& graph = *graph_handle;
  // Small against the 5000 functions, so only a match that stops early can finish within it.
  constexpr std::uint64_t kBudget = 50;
  EXPECT_EQ(rows_in_order(graph, limit_planned(graph, c.capped_text, true), kBudget), c.rows);
  const auto whole = rows_in_order(graph, limit_planned(graph, c.uncappable_text, true), kBudget);
  // An exceeded budget comes back as one error string, so the size is checked before that string
  // is read. The message must name the budget, so a failure for another reason doesn't pass.
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_NE(whole.front().find("exceeding the max_work_units budget of 50"), std::string::npos) << whole.front();
}

// The uncappable form runs the same MATCH after a clause, where no cap is stamped.
const std::vector<BudgetCase> kBudgets = {
    {"label scan", "MATCH (f:Function) RETURN f.name LIMIT 2",
     "UNWIND [1] AS one MATCH (f:Function) RETURN f.name LIMIT 2", {S("fn0"), S("fn1")}},
    {"pushed equality", "MATCH (f:Function) WHERE f.lines = 7 RETURN f.name LIMIT 2",
     "UNWIND [1] AS one MATCH (f:Function) WHERE f.lines = 7 OR f.lines = 7 RETURN f.name LIMIT 2",
     {S("fn7"), S("fn107")}},
    {"residual where", "MATCH (f:Function) WHERE f.lines > 97 RETURN f.name LIMIT 3",
     "UNWIND [1] AS one MATCH (f:Function) WHERE f.lines > 97 RETURN f.name LIMIT 3",
     {S("fn98"), S("fn99"), S("fn198")}},
    {"one hop", "MATCH (f:Function)-[:CALLS]->(g) RETURN g.name LIMIT 2",
     "UNWIND [1] AS one MATCH (f:Function)-[:CALLS]->(g) RETURN g.name LIMIT 2", {S("fn0"), S("fn1")}},
    {"return skip and limit", "MATCH (f:Function) RETURN f.name SKIP 1 LIMIT 2",
     "UNWIND [1] AS one MATCH (f:Function) RETURN f.name SKIP 1 LIMIT 2", {S("fn1"), S("fn2")}},
};

INSTANTIATE_TEST_SUITE_P(Statements, CappedMatchWork, ::testing::ValuesIn(kBudgets),
                         [](const auto& info) { return case_name(info.param.label); });

// ---- the streamed aggregation answers what the clause-by-clause run answers ----

class StreamedAggregation : public ::testing::TestWithParam<CappedCase> {};

// Runs one and the same plan twice, so the way it is executed is the only difference. Rows are
// compared in order, even for statements without an ORDER BY, so both ways must also produce their
// groups in the same order.
TEST_P(StreamedAggregation, GivesTheRowsOfTheClauseByClauseRun) {
  const CappedCase& c = GetParam();
  const dir_graph::SharedGraph graph_handle = shared_code_graph();
  const DirGraph& graph = *graph_handle;
  // Planned without the fused operators, which would answer these statements before the streamed road.
  const Plan plan = limit_planned(graph, c.text, true);
  // A work budget turns the streamed road off; one this large never binds.
  const std::vector<std::string> clause_by_clause = rows_in_order(graph, plan, 1'000'000'000);
  ASSERT_FALSE(clause_by_clause.empty());
  ASSERT_NE(clause_by_clause.front().rfind("error:", 0), 0u) << clause_by_clause.front();
  EXPECT_EQ(rows_in_order(graph, plan), clause_by_clause);
}

// The capped flag is not read for these cases. The last one matches nothing and has no key, yet
// must still give a row, since the test refuses an empty result.
const std::vector<CappedCase> kAggregations = {
    {"count by callee", "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.name, count(c) AS n ORDER BY n DESC, f.name LIMIT 3", false},
    {"count with where", "MATCH (f:Function)<-[:CALLS]-(c) WHERE c.lines > 5 RETURN f.name, count(*) AS n ORDER BY f.name", false},
    {"distinct count", "MATCH (a:File)-[:DEFINES]->(f)-[:CALLS]->(g) RETURN a.name, count(DISTINCT g) AS n ORDER BY a.name", false},
    {"sum without key", "MATCH (f:Function) RETURN sum(f.lines) AS total", false},
    {"grouping with limit", "MATCH (f:Function)-[:CALLS]->(g) RETURN f.name, count(g) AS n LIMIT 2", false},
    {"nodes sharing a key value merge", "MATCH (f:Function)-[:CALLS]->(g) RETURN g.lines AS l, count(*) AS n ORDER BY n DESC, l LIMIT 3", false},
    {"count of a property skips nulls", "MATCH (f)-[r:CALLS]->(g) RETURN f.name AS caller, count(r.line) AS n ORDER BY n DESC, caller", false},
    {"relationship key", "MATCH (f:Function)-[r:CALLS]->(g) RETURN r, count(*) AS n ORDER BY n", false},
    {"node key in the order", "MATCH (f:Function)<-[:CALLS]-(c) RETURN f, count(c) AS n ORDER BY n DESC, f LIMIT 2", false},
    {"min and max", "MATCH (f:Function)-[:CALLS]->(g) RETURN f.name AS name, min(g.lines) AS lo, max(g.lines) AS hi ORDER BY hi DESC, name LIMIT 3", false},
    {"order by a key column", "MATCH (f:Function)-[:CALLS]->(g) RETURN g.name AS callee, count(*) AS n ORDER BY callee DESC LIMIT 2", false},
    {"no rows and no keys", "MATCH (f:Nothing) RETURN count(*) AS n, sum(f.lines) AS s", false},
};

INSTANTIATE_TEST_SUITE_P(Statements, StreamedAggregation, ::testing::ValuesIn(kAggregations),
                         [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
