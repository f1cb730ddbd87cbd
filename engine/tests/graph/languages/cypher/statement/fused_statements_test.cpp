/*
 * Plans Cypher statements with and without the fusion passes and checks that both plans answer
 * alike, that fused clauses appear where expected, and that they refuse or stop with the right
 * text. The larger suites are driven by tables: a row holds a statement and its expectation,
 * planned() turns it into a Plan, run_plan() turns that into rows or an error text, and the test
 * compares. Where a clause-by-clause run cannot serve as reference, as with budgets or 2^64 paths,
 * the answer is written out. The counted-end and stop tests run once undisturbed, change the plan
 * or the executor's deadline, and run again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "code_graph_by_value.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/scalar_functions/library.hpp"
#include "graph/languages/cypher/planner/planning.hpp"
#include "graph/languages/cypher/statement/clause_pipeline.hpp"
#include "graph/languages/cypher/executor/operators/fused/fused_anchor_counts.hpp"
#include "graph/languages/cypher/executor/operators/fused/fused_optional_match_aggregate.hpp"
#include "graph/storage/disk/type_index.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

// Values for the statements that write $name, $lines or $k. planned() and run_plan() both use this
// one set, so a plan runs with the values it was planned with. The static local is built on first
// use and stays alive until the program ends, so the pointer that planned() puts into its options
// cannot dangle. Changing k changes how many rows the LIMIT $k cases keep, now two.
const param::QueryParams& statement_params() {
  static const param::QueryParams params{{"name", Value::string("util")}, {"lines", Value::int64(5)}, {"k", Value::int64(2)}};
  return params;
}

// Plans the statement with the shared parameters and returns the plan by value, so a test may edit
// what it gets, as the counted-end test does. With fused false the passes named in kFusionPasses
// are skipped and the call is otherwise the same, so a difference between the rows of the two
// plans points at fusion.
Plan planned(const DirGraph& graph, std::string_view text, bool fused) {
  planner::StatementOptions options;
  options.params = &statement_params();
  if (!fused) options.skip_passes = kFusionPasses;
  auto plan = planner::plan_statement(graph, text, options, false, std::nullopt);
  // Throws because GoogleTest's ASSERT macros need a function that returns void, and this one
  // returns a Plan. The exception fails the running test and carries the planner's message.
  if (!plan) throw std::runtime_error(plan.error().message());
  return *plan->plan;
}

using Outcome = PlanRun;

// Runs a plan with the parameter set it was planned with. Callers read a failed run from the
// outcome's error field, which they expect to be empty on success, so a refusal can be compared
// like any other answer. A budget is handed on only by the cases that set one; the others pass
// nullopt.
Outcome run_plan(const DirGraph& graph, const Plan& plan, std::optional<std::uint64_t> budget = std::nullopt) {
  return run_plan_rows(graph, plan, statement_params(), budget);
}

// The variant name of a clause as the plan renders it ("Match", "FusedCountAll", ...).
std::string clause_kind(const PlanStep& clause) {
  const std::string text = render_step(clause);
  // Cuts at the first space, parenthesis or brace, whichever comes first. A name rendered with
  // none of them makes find_first_of return npos, and substr then gives back the whole text.
  return text.substr(0, text.find_first_of(" ({"));
}

// Looks at step 0 alone, so it tells whether the clause opening the plan is a fused one and says
// nothing about later steps. front() needs a plan with at least one step.
std::string first_clause_kind(const Plan& plan) { return clause_kind(plan.steps.front()); }

// ---- the fused statement answers what the clause-by-clause run answers ----

struct SameRowsCase {
  // Becomes the test's name through case_name. GoogleTest stops on duplicate names within one
  // instantiation, so two rows of a table must not end up with the same name.
  std::string label;
  std::string text;
  std::string fused_kind;  // the first clause of the fused plan; "Match" when the statement must not fuse
  bool ordered = true;     // the statement fixes the row order (else rows compare as a set)
};

// GoogleTest finds this overload by argument-dependent lookup when it prints the parameter of a
// failing case. Without it the struct would be shown as raw bytes; with it the statement itself is
// shown, ready to be run by hand.
void PrintTo(const SameRowsCase& c, std::ostream* out) { *out << c.text; }

// The graph_ that the tests read comes from the shared fixture base; the class adds the case type
// and gives the suite its name.
class FusedStatement : public SharedCodeGraphTest<SameRowsCase> {};

// Runs each statement twice on the same graph, using the plan without fusion as the reference. The
// table also holds statements that must not fuse: for those fused_kind is "Match", and the
// comparison then checks that the fusion passes leave the answer alone.
TEST_P(FusedStatement, GivesTheColumnsAndRowsOfTheClauseByClauseRun) {
  const SameRowsCase& c = GetParam();
  const Plan fused = planned(*graph_, c.text, true);
  const Plan plain = planned(*graph_, c.text, false);
  // A non-fatal check, so a statement that fuses differently from what the table says still has
  // its rows compared, and one run shows both whether the plan changed and whether the answer did.
  EXPECT_EQ(first_clause_kind(fused), c.fused_kind) << render_steps(fused.steps);
  // rfind with position 0 can match only at the start, so npos means the name does not begin with
  // "Fused". This guards the reference: if a fusion pass were left out of kFusionPasses, the test
  // would compare a fused run with another fused run and prove nothing.
  ASSERT_EQ(first_clause_kind(plain).rfind("Fused", 0), std::string::npos);
  // The reference goes first, the fused run second. Where the table keeps ordered true, ties must
  // fall the same way too. Example: callers DESC LIMIT 3 takes util with 2 and then two of the
  // five functions with 1 caller, so a fused top k that broke ties in another order would give
  // other rows. Statements with several rows and no fixed order set ordered to false.
  expect_same_rows(run_plan(*graph_, plain), run_plan(*graph_, fused), c.ordered);
}

// In-degrees over CALLS: util 2; helper, recur, ping, pong, right 1 each; main, lonely, left 0.
const std::vector<SameRowsCase> kSameRows = {
    // count(v) of a variable every row binds is counted as count(*), under its own column name.
    {"count of a bound node", "MATCH (a:Function)-[:CALLS]->(b) RETURN count(a)", "FusedMatchReturnAggregate"},
    {"count of a bound relationship", "MATCH (a)-[r:CALLS]->(b:Function) RETURN count(r)", "FusedMatchReturnAggregate"},
    // Grouping on a node property, cut to the best k: ties at the cut keep the order of the group nodes.
    {"top k by property with ties", "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.name, count(c) AS callers ORDER BY callers DESC LIMIT 3", "FusedMatchReturnAggregate"},
    {"top k over merged key values", "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.lines AS l, count(c) AS n ORDER BY n DESC LIMIT 2", "FusedMatchReturnAggregate"},
    {"top one over merged key values", "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.lines AS l, count(c) AS n ORDER BY n DESC LIMIT 1", "FusedMatchReturnAggregate"},
    {"top k ascending", "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.name, count(*) AS callers ORDER BY callers LIMIT 2", "FusedMatchReturnAggregate"},
    {"top k named by expression", "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.name, count(c) ORDER BY count(c) DESC LIMIT 2", "FusedMatchReturnAggregate"},
    {"top k beyond the groups", "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.name AS name, count(c) AS n ORDER BY n DESC LIMIT 50", "FusedMatchReturnAggregate"},
    {"second order key keeps the sort", "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.name AS name, count(c) AS n ORDER BY n DESC, name LIMIT 3", "FusedMatchReturnAggregate"},
    {"node key with ties", "MATCH (f:Function)<-[:CALLS]-(c) RETURN f, count(c) AS n ORDER BY n DESC LIMIT 4", "FusedMatchReturnAggregate"},
    {"node key unordered", "MATCH (f:Function)-[:CALLS]->(g) RETURN f, count(g) AS n", "FusedMatchReturnAggregate", false},
    // Nodes without a match make no group; a node's own self-loop counts once.
    {"zero matches leave no group", "MATCH (f:Function)-[:CALLS]->(g) RETURN f.name AS name, count(*) AS n ORDER BY name", "FusedMatchReturnAggregate"},
    {"group on the last node", "MATCH (c)-[:CALLS]->(f:Function) RETURN f.name AS name, count(c) AS n ORDER BY name", "FusedMatchReturnAggregate"},
    {"group on the last node top k", "MATCH (c)-[:CALLS]->(f:Function) RETURN f.name AS name, count(c) AS n ORDER BY n DESC, name LIMIT 2", "FusedMatchReturnAggregate"},
    {"count of the relationship", "MATCH (f:Function)<-[r:CALLS]-(c) RETURN f.name AS name, count(r) AS n ORDER BY name", "FusedMatchReturnAggregate"},
    {"two count columns", "MATCH (f:Function)<-[r:CALLS]-(c) RETURN f.name AS name, count(r) AS a, count(*) AS b ORDER BY name", "FusedMatchReturnAggregate"},
    {"key after the count", "MATCH (f:Function)<-[:CALLS]-(c) RETURN count(*) AS n, f.name AS name ORDER BY name", "FusedMatchReturnAggregate"},
    {"untyped relationship", "MATCH (f:Function)<-[]-(c) RETURN f.name AS name, count(c) AS n ORDER BY name", "FusedMatchReturnAggregate"},
    {"labelled far end", "MATCH (f:Function)<-[]-(c:File) RETURN f.name AS name, count(c) AS n ORDER BY name", "FusedMatchReturnAggregate"},
    {"far end with properties", "MATCH (f:Function)<-[:CALLS]-(c {lines: 30}) RETURN f.name AS name, count(c) AS n ORDER BY name", "FusedMatchReturnAggregate"},
    {"type list", "MATCH (f:Function)<-[:CALLS|HAS_METHOD]-(c) RETURN f.name AS name, count(c) AS n ORDER BY name", "FusedMatchReturnAggregate"},
    {"undirected", "MATCH (f:Function)-[:CALLS]-(c) RETURN f.name AS name, count(c) AS n ORDER BY name", "FusedMatchReturnAggregate"},
    {"distinct far ends", "MATCH (f:File)-[:DEFINES]->(g) RETURN f, count(DISTINCT g) AS n", "FusedMatchReturnAggregate", false},
    {"distinct over two hops", "MATCH (a:File)-[:DEFINES]->(f)-[:CALLS]->(g) RETURN a, count(DISTINCT g) AS n", "FusedMatchReturnAggregate", false},
    {"two hops count", "MATCH (a:File)-[:DEFINES]->(f)-[:CALLS]->(g) RETURN a, count(*) AS n", "FusedMatchReturnAggregate", false},
    {"whole count", "MATCH (f:Function)-[:CALLS]->(g) RETURN count(*) AS n", "FusedMatchReturnAggregate"},
    {"whole count over nothing", "MATCH (f:Nothing)-[:CALLS]->(g) RETURN count(*) AS n", "FusedMatchReturnAggregate"},
    {"whole count anchored at the end", "MATCH ()-[:CALLS]->(g:Function) RETURN count(*)", "FusedMatchReturnAggregate"},
    {"parameter on the group node", "MATCH (f:Function {name: $name})<-[:CALLS]-(c) RETURN f.name AS name, count(c) AS n", "FusedMatchReturnAggregate"},
    {"where after the match stays", "MATCH (f:Function)<-[:CALLS]-(c) WHERE f.lines = $lines RETURN f.name AS name, count(c) AS n", "Match"},
    {"with and return", "MATCH (f:Function)<-[:CALLS]-(c) WITH f, count(c) AS n RETURN f.name AS name, n ORDER BY n DESC, name", "FusedMatchWithAggregate"},
    {"with where", "MATCH (f:Function)<-[:CALLS]-(c) WITH f, count(c) AS n WHERE n > 1 RETURN f.name AS name, n", "FusedMatchWithAggregate"},
    {"with top k", "MATCH (f:Function)<-[:CALLS]-(c) WITH f, count(c) AS n RETURN f.name AS name, n ORDER BY n DESC LIMIT 2", "FusedMatchWithAggregate"},
    {"with where and top k", "MATCH (f:Function)<-[:CALLS]-(c) WITH f, count(c) AS n WHERE n < 2 RETURN f.name AS name, n ORDER BY n DESC LIMIT 2", "FusedMatchWithAggregate"},
    {"with columns handed on as the return form", "MATCH (c:Function)-[:CALLS]->(f:Function) WITH f.name AS name, count(c) AS callers RETURN name, callers ORDER BY callers DESC, name LIMIT 3", "FusedMatchReturnAggregate"},
    {"with columns reordered as the return form", "MATCH (f:Function)<-[:CALLS]-(c) WITH f.lines AS l, count(c) AS n RETURN n, l ORDER BY n DESC LIMIT 2", "FusedMatchReturnAggregate"},
    {"optional with columns handed on", "MATCH (a:Function) OPTIONAL MATCH (a)-->(m) WITH a.lines AS l, count(m) AS c RETURN l, c ORDER BY l", "Match"},
    // Shapes that must stay clause by clause.
    {"where on the far end stays", "MATCH (f:Function)<-[:CALLS]-(c) WHERE c.lines > 5 RETURN f.name AS name, count(*) AS n ORDER BY name", "Match"},
    {"optional match stays", "MATCH (f:Function) OPTIONAL MATCH (f)<-[:CALLS]-(c) RETURN f.name AS name, count(c) AS n ORDER BY name", "Match"},
    {"return distinct stays", "MATCH (f:Function)<-[:CALLS]-(c) RETURN DISTINCT f.name AS name, count(c) AS n ORDER BY name", "Match"},
    {"count of a property stays", "MATCH (f:Function)<-[r:CALLS]-(c) RETURN f.name AS name, count(r.line) AS n ORDER BY name", "Match"},
    {"distinct with a plain count stays", "MATCH (f:File)-[:DEFINES]->(g) RETURN f.name AS name, count(DISTINCT g) AS d, count(*) AS n ORDER BY name", "Match"},
    {"distinct from a bare node stays", "MATCH (f)-[:DEFINES]->(g) RETURN f, count(DISTINCT g) AS n", "Match", false},
    {"repeated variable stays", "MATCH (f:Function)-[:CALLS]->(f) RETURN f.name AS name, count(*) AS n", "Match"},
    {"keys on two variables stay", "MATCH (f:Function)-[:CALLS]->(g) RETURN f.name AS a, g.name AS b, count(*) AS n ORDER BY a, b", "Match"},
    {"sum stays", "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.name AS name, sum(c.lines) AS n ORDER BY name", "Match"},
    {"path variable stays", "MATCH p = (f:Function)<-[:CALLS]-(c) RETURN f.name AS name, count(p) AS n ORDER BY name", "Match"},
    {"id anchor outside the keys stays", "MATCH (f:Function)<-[:CALLS]-(c {id: 'fn:main'}) RETURN f.name AS name, count(*) AS n ORDER BY name", "Match"},
    {"limit by parameter keeps the sort", "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.name AS name, count(c) AS n ORDER BY n DESC, name LIMIT $k", "FusedMatchReturnAggregate"},
    // Counts answered from what the graph keeps.
    {"all nodes", "MATCH (n) RETURN count(n)", "FusedCountAll"},
    {"all nodes ordered", "MATCH (n) RETURN count(*) AS c ORDER BY c", "FusedCountAll"},
    {"typed nodes", "MATCH (n:Function) RETURN count(*) AS n", "FusedCountTypedNode"},
    {"missing type", "MATCH (n:Nothing) RETURN count(n) AS n", "FusedCountTypedNode"},
    {"typed nodes with a property scan", "MATCH (n:Function {lines: 3}) RETURN count(*) AS n", "FusedNodeScanAggregate"},
    {"label union", "MATCH (n:Function|Class) RETURN count(n) AS n", "FusedCountLabelUnion"},
    {"count by type", "MATCH (n) RETURN n.type AS t, count(*) AS c", "FusedCountByType", false},
    {"count by labels", "MATCH (n) RETURN labels(n) AS t, count(*) AS c", "FusedCountByType", false},
    {"count by relationship type", "MATCH ()-[r]->() RETURN type(r) AS t, count(*) AS c", "FusedCountEdgesByType", false},
    {"typed relationships", "MATCH (a)-[r:CALLS]->(b) RETURN count(r) AS n", "FusedCountTypedEdge"},
    {"typed relationships undirected", "MATCH (a)-[:CALLS]-(b) RETURN count(*) AS n", "FusedCountTypedEdge"},
    {"all relationships", "MATCH (a)-[r]->(b) RETURN count(r) AS n", "FusedCountAllEdges"},
    // A name given at both ends counts the self-loops only (recur's), never every relationship.
    {"self loops", "MATCH (a)-[r]->(a) RETURN count(r) AS n", "Match"},
    {"typed self loops", "MATCH (a)-[:CALLS]->(a) RETURN count(a) AS n", "Match"},
    {"untyped undirected counts from each node", "MATCH (a)-[r]-(b) RETURN count(*) AS n", "FusedMatchReturnAggregate"},
    {"anchored incoming", "MATCH (a)-[:CALLS]->({id: 'fn:util'}) RETURN count(a) AS n", "FusedCountAnchoredEdges"},
    {"anchored outgoing", "MATCH ({id: 'fn:main'})-[:CALLS]->(b) RETURN count(b) AS n", "FusedCountAnchoredEdges"},
    {"anchored any type", "MATCH ({id: 'fn:util'})<-[]-(b) RETURN count(*) AS n", "FusedCountAnchoredEdges"},
    {"anchored self loop", "MATCH (a)-[:CALLS]->({id: 'fn:recur'}) RETURN count(a) AS n", "FusedCountAnchoredEdges"},
    {"anchored missing id", "MATCH (a)-[:CALLS]->({id: 'fn:none'}) RETURN count(a) AS n", "FusedCountAnchoredEdges"},
};

// Names each case after its label instead of its index, so a filter can pick a case by its words
// and inserting a row does not rename the ones after it. GoogleTest takes only letters, digits and
// underscores in such names, which is why the labels, written with spaces, go through case_name.
INSTANTIATE_TEST_SUITE_P(Statements, FusedStatement, ::testing::ValuesIn(kSameRows),
                         [](const auto& info) { return case_name(info.param.label); });

// ---- an aggregating WITH whose columns the RETURN hands on is planned as the RETURN form ----

struct WithFormCase {
  std::string label;
  // Must hand the WITH's columns on under their own names, since that is the condition for the two
  // forms to plan alike; the RETURN may reorder them.
  std::string with_form;
  std::string return_form;  // the same statement with the aggregation in the RETURN
};

void PrintTo(const WithFormCase& c, std::ostream* out) { *out << c.with_form; }

// Pairs two spellings of one statement, so the expectation is a second plan made on the spot and
// not a plan text stored in the table. A change in how steps render therefore does not touch these
// cases.
class WithFormOfAnAggregate : public SharedCodeGraphTest<WithFormCase> {};

// Checks the fold from two sides. Equal plans show that the two spellings are treated as one;
// equal rows against a plan that keeps the WITH show that this shared plan still gives what the
// statement says. The first check alone would pass if both spellings were planned wrongly in the
// same way.
TEST_P(WithFormOfAnAggregate, PlansAsTheReturnFormAndKeepsTheRowsAsWritten) {
  const WithFormCase& c = GetParam();
  const Plan with_form = planned(*graph_, c.with_form, true);
  // Compares the rendered text of all steps, so a differing column name, column order, cut or
  // limit that the rendering shows fails here, not just a differing kind of clause.
  EXPECT_EQ(render_steps(with_form.steps), render_steps(planned(*graph_, c.return_form, true).steps));
  // Clause by clause, the WITH kept: the rows as the statement is written.
  const Plan as_written = plan_of(*graph_, c.with_form, true, {"fold_aggregating_with_into_return"}, statement_params());
  // Proves that the reference still has its WITH as the second step, right after the MATCH. Had
  // the WITH been folded into the RETURN or fused with the MATCH, the rows below would be compared
  // with a plan much like the one under test. The index assumes statements that open with a single
  // MATCH, as the ones in the table do.
  ASSERT_EQ(clause_kind(as_written.steps[1]), "With") << render_steps(as_written.steps);
  const PlanRun want = run_plan(*graph_, as_written);
  // Two empty results would compare equal, so a statement that matches nothing must not count as a
  // pass.
  ASSERT_FALSE(want.rows.empty());
  // Compared in order, ties included. In the skip case the counts run 2, 1, 1, 1, 1, 1: SKIP 1
  // drops util, LIMIT 2 keeps two of the five tied functions, and both plans must pick the same
  // two in the same order.
  expect_same_rows(want, run_plan(*graph_, with_form), true);
}

// The second statement of a pair lists the columns in the order of the first one's RETURN, not of
// its WITH; otherwise the rendered plans differ. The sum case does not fuse, so it tests the fold
// without a fusion pass following it.
const std::vector<WithFormCase> kWithForms = {
    {"top k by in-degree", "MATCH (c:Function)-[:CALLS]->(f:Function) WITH f.id AS id, count(c) AS callers RETURN id, callers ORDER BY callers DESC, id LIMIT 1",
     "MATCH (c:Function)-[:CALLS]->(f:Function) RETURN f.id AS id, count(c) AS callers ORDER BY callers DESC, id LIMIT 1"},
    {"columns reordered", "MATCH (f:Function)<-[:CALLS]-(c) WITH f.name AS name, count(c) AS n RETURN n, name ORDER BY n DESC, name LIMIT 3",
     "MATCH (f:Function)<-[:CALLS]-(c) RETURN count(c) AS n, f.name AS name ORDER BY n DESC, name LIMIT 3"},
    {"one sort key becomes the cut", "MATCH (f:Function)<-[:CALLS]-(c) WITH f.lines AS l, count(c) AS n RETURN l, n ORDER BY n DESC LIMIT 2",
     "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.lines AS l, count(c) AS n ORDER BY n DESC LIMIT 2"},
    {"passed-on node and skip", "MATCH (f:Function)<-[:CALLS]-(c) WITH f, count(*) AS n RETURN f, n ORDER BY n DESC SKIP 1 LIMIT 2",
     "MATCH (f:Function)<-[:CALLS]-(c) RETURN f, count(*) AS n ORDER BY n DESC SKIP 1 LIMIT 2"},
    {"limit by parameter", "MATCH (f:Function)<-[:CALLS]-(c) WITH f.name AS name, count(c) AS n RETURN name, n ORDER BY n DESC, name LIMIT $k",
     "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.name AS name, count(c) AS n ORDER BY n DESC, name LIMIT $k"},
    {"unfused aggregate", "MATCH (f:Function)<-[:CALLS]-(c) WITH f.name AS name, sum(c.lines) AS s RETURN name, s ORDER BY s DESC, name",
     "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.name AS name, sum(c.lines) AS s ORDER BY s DESC, name"},
};

INSTANTIATE_TEST_SUITE_P(Statements, WithFormOfAnAggregate, ::testing::ValuesIn(kWithForms),
                         [](const auto& info) { return case_name(info.param.label); });

// ---- where the fused clauses land and what they carry ----

struct FusedPlanCase {
  std::string label;
  std::string text;
  std::vector<std::string> clauses;  // the kinds of the planned clauses, in order
  std::string carried;               // a field the fused clause must render with (empty: none checked)
};

void PrintTo(const FusedPlanCase& c, std::ostream* out) { *out << c.text; }

// Only plans and never runs its statements, so the table is free to name labels and relationship
// types that the graph does not hold, and the expectations say nothing about rows.
class FusedPlan : public SharedCodeGraphTest<FusedPlanCase> {};

// Compares the whole list of clause kinds, so it notices a clause that was swallowed wrongly as
// well as one left behind. For instance, a cut taken over by the aggregate must make both OrderBy
// and Limit vanish, while an aggregate that takes no cut must leave both in place.
TEST_P(FusedPlan, ReplacesExactlyTheClausesItAnswers) {
  const FusedPlanCase& c = GetParam();
  const Plan plan = planned(*graph_, c.text, true);
  std::vector<std::string> kinds;
  for (const PlanStep& clause : plan.steps) kinds.push_back(clause_kind(clause));
  EXPECT_EQ(kinds, c.clauses) << render_steps(plan.steps);
  // The carried text is looked up in the first step only. Rows whose fused clause comes later,
  // such as the optional aggregates behind a Match, therefore leave it empty.
  if (!c.carried.empty()) {
    EXPECT_NE(render_step(plan.steps.front()).find(c.carried), std::string::npos)
        << render_step(plan.steps.front());
  }
}

// The cut shows as a triple that follows the statement: with RETURN a, count(*) AS c ORDER BY c
// DESC LIMIT 5 it is (1, true, 5), the count being column 1, and with the count returned first it
// starts with 0. A single descending count key turns into top_k and removes the sort; a second key
// gives candidate_emit and keeps OrderBy and Limit. LIMIT 0 and LIMIT $k give no cut. Rows
// labelled "stays" pin the shapes a pass must not touch, so loosening a pass's condition should
// fail here first.
const std::vector<FusedPlanCase> kPlans = {
    {"grouped count", "MATCH (a)-[r]->(b) RETURN a, count(*) AS c", {"FusedMatchReturnAggregate"}, "distinct_count: false"},
    {"one order key becomes the cut", "MATCH (a)-[r]->(b) RETURN a, count(*) AS c ORDER BY c DESC LIMIT 5", {"FusedMatchReturnAggregate"}, "top_k: Some((1, true, 5))"},
    {"more order keys keep the sort", "MATCH (a)-[r]->(b) RETURN a, count(*) AS c ORDER BY c DESC, a LIMIT 5", {"FusedMatchReturnAggregate", "OrderBy", "Limit"}, "candidate_emit: Some((1, true, 5)), distinct_count"},
    {"limit zero is no cut", "MATCH (a)-[r]->(b) RETURN a, count(*) AS c ORDER BY c DESC LIMIT 0", {"FusedMatchReturnAggregate", "OrderBy", "Limit"}, "top_k: None"},
    {"limit parameter is no cut", "MATCH (a)-[r]->(b) RETURN a, count(*) AS c ORDER BY c DESC LIMIT $k", {"FusedMatchReturnAggregate", "OrderBy", "Limit"}, "top_k: None"},
    {"order by a key is no cut", "MATCH (a)-[r]->(b) RETURN a.name AS n, count(*) AS c ORDER BY n LIMIT 2", {"FusedMatchReturnAggregate", "OrderBy", "Limit"}, "candidate_emit: None"},
    {"distinct count of the far end", "MATCH (a:File)-[r]->(b) RETURN a, count(DISTINCT b) AS c", {"FusedMatchReturnAggregate"}, "distinct_count: true"},
    {"same shape after unwind stays", "UNWIND [1] AS x MATCH (a)-[r]->(b) RETURN a, count(*) AS c", {"Unwind", "Match", "Return"}, ""},
    {"count ordered after the fused count", "MATCH (n) RETURN count(*) AS c ORDER BY c", {"FusedCountAll", "OrderBy"}, ""},
    {"label listed twice counts once", "MATCH (n:Function|Function) RETURN count(*) AS c", {"FusedCountLabelUnion"}, "labels: [\"Function\"]"},
    {"anchored incoming", "MATCH (a)-[:R]->({id: 7}) RETURN count(a)", {"FusedCountAnchoredEdges"}, "anchor_direction: Incoming"},
    {"anchored outgoing", "MATCH ({id: 7})-[:R]->(b) RETURN count(b)", {"FusedCountAnchoredEdges"}, "anchor_direction: Outgoing"},
    {"labelled anchor is no anchor", "MATCH (a)-[:R]->(:X {id: 7}) RETURN count(a)", {"FusedMatchReturnAggregate"}, ""},
    {"count of a bound variable counts the matched rows", "MATCH (a:X)-[:R]->(b) RETURN count(a)", {"FusedMatchReturnAggregate"}, ""},
    {"whole count of a short pattern", "MATCH (a)-[:R]->(b)-[:S]->(c) RETURN count(*)", {"FusedMatchReturnAggregate"}, ""},
    {"undirected typed count", "MATCH (a)-[r:KNOWS]-(b) RETURN count(*)", {"FusedCountTypedEdge"}, "undirected: true"},
    {"labelled end without recorded types is no typed edge count", "MATCH (a:Person)-[r:KNOWS]->(b) RETURN count(r)", {"FusedMatchReturnAggregate"}, ""},
    // A RETURN that hands the WITH's columns on unchanged folds the WITH into it and fuses as the RETURN form.
    {"with count", "MATCH (a)-[r]->(b) WITH a, count(*) AS c RETURN a, c", {"FusedMatchReturnAggregate"}, "top_k: None"},
    {"with count and cut", "MATCH (a)-[r]->(b) WITH a, count(*) AS c RETURN a, c ORDER BY c DESC LIMIT 3", {"FusedMatchReturnAggregate"}, "top_k: Some((1, true, 3))"},
    {"with property key folds into the return", "MATCH (a)-[r]->(b) WITH a.name AS n, count(*) AS c RETURN n, c", {"FusedMatchReturnAggregate"}, "top_k: None"},
    {"with columns reordered by the return", "MATCH (c:Function)-[:CALLS]->(f:Function) WITH f.id AS id, count(c) AS callers RETURN callers, id ORDER BY callers DESC LIMIT 2", {"FusedMatchReturnAggregate"}, "top_k: Some((0, true, 2))"},
    {"with two sort keys keeps the sort", "MATCH (c:Function)-[:CALLS]->(f:Function) WITH f.id AS id, count(c) AS callers RETURN id, callers ORDER BY callers DESC, id LIMIT 1", {"FusedMatchReturnAggregate", "OrderBy", "Limit"}, "candidate_emit: Some((1, true, 1))"},
    {"with skip and limit", "MATCH (a)-[r]->(b) WITH a.name AS n, count(*) AS c RETURN n, c ORDER BY c DESC SKIP 1 LIMIT 2", {"FusedMatchReturnAggregate", "OrderBy", "Skip", "Limit"}, ""},
    // A RETURN that reads through the WITH's columns keeps the WITH and its own fusion.
    {"with count returned through a property", "MATCH (a)-[r]->(b) WITH a, count(*) AS c RETURN a.name AS name, c", {"FusedMatchWithAggregate", "Return"}, "top_k: None"},
    {"with count and cut returned through a property", "MATCH (a)-[r]->(b) WITH a, count(*) AS c RETURN a.name AS name, c ORDER BY c DESC LIMIT 3", {"FusedMatchWithAggregate", "FusedOrderByTopK"}, "AggregateTopK { limit: 3, descending: true }"},
    {"with where gets no cut", "MATCH (a)-[r]->(b) WITH a, count(*) AS c WHERE c > 1 RETURN a, c ORDER BY c DESC LIMIT 3", {"FusedMatchWithAggregate", "FusedOrderByTopK"}, "top_k: None"},
    {"with property key stays", "MATCH (a)-[r]->(b) WITH a.name AS n, count(*) AS c RETURN n, c + 1 AS d", {"Match", "With", "Return"}, ""},
    // Shapes the fold must leave as written.
    {"with where after it stays", "MATCH (a)-[r]->(b) WITH a.name AS n, count(*) AS c WHERE c > 1 RETURN n, c ORDER BY c DESC LIMIT 3", {"Match", "With", "FusedOrderByTopK"}, ""},
    {"with distinct stays", "MATCH (a)-[r]->(b) WITH DISTINCT a.name AS n, count(*) AS c RETURN n, c ORDER BY c DESC LIMIT 3", {"Match", "With", "FusedOrderByTopK"}, ""},
    {"with its own cut stays", "MATCH (a)-[r]->(b) WITH a.name AS n, count(*) AS c ORDER BY c DESC LIMIT 3 RETURN n, c", {"Match", "With", "OrderBy", "Limit", "Return"}, ""},
    {"return computing over the columns stays", "MATCH (a)-[r]->(b) WITH a.name AS n, count(*) AS c RETURN n, c * 2 AS d ORDER BY d DESC LIMIT 3", {"Match", "With", "FusedOrderByTopK"}, ""},
    {"return renaming a column stays", "MATCH (a)-[r]->(b) WITH a.name AS n, count(*) AS c RETURN n AS name, c ORDER BY c DESC LIMIT 3", {"Match", "With", "FusedOrderByTopK"}, ""},
    {"return dropping a column stays", "MATCH (a)-[r]->(b) WITH a.name AS n, count(*) AS c RETURN n ORDER BY c DESC LIMIT 3", {"Match", "With", "FusedOrderByTopK"}, ""},
    {"sort key computed over a column stays", "MATCH (a)-[r]->(b) WITH a.name AS n, count(*) AS c RETURN n, c ORDER BY -c LIMIT 3", {"Match", "With", "FusedOrderByTopK"}, ""},
    {"with after a procedure stays", "CALL db.labels() YIELD label WITH label AS l, count(*) AS c RETURN l, c ORDER BY c DESC LIMIT 1", {"Call", "With", "FusedOrderByTopK"}, ""},
    {"column shadowing an earlier name stays", "MATCH (a)-[r]->(b) WITH a.name AS b, count(*) AS c RETURN b, c ORDER BY c DESC LIMIT 3", {"Match", "With", "FusedOrderByTopK"}, ""},
    {"chain of three disjoint hops", "MATCH (a)-[:R]->(b)-[:S]->(c)<-[:T|U]-(d) RETURN count(*) AS n", {"FusedChainPathCount"}, "overlapping_types: false"},
    {"chain repeating a type is no chain count", "MATCH (a)-[:R]->(b)-[:S]->(c)-[:R]->(d) RETURN count(*)", {"Match", "Return"}, ""},
    {"chain with an untyped hop is no chain count", "MATCH (a)-[:R]->(b)-[]->(c)-[:S]->(d) RETURN count(*)", {"Match", "Return"}, ""},
    {"chain repeating a variable is no chain count", "MATCH (a)-[:R]->(b)-[:S]->(c)-[:T]->(a) RETURN count(*)", {"Match", "Return"}, ""},
    {"chain distinct count of the last node", "MATCH (a)-[:R]->(b)-[:S]->(c)-[:T]->(d) RETURN count(DISTINCT d) AS n", {"FusedChainDistinctCount"}, "target: 6"},
    {"chain distinct count of an inner node stays", "MATCH (a)-[:R]->(b)-[:S]->(c)-[:T]->(d) RETURN count(DISTINCT b) AS n", {"Match", "Return"}, ""},
    {"chain grouped by the last node", "MATCH (a)-[:R]->(b)-[:S]->(c)-[:T]->(d) RETURN d, count(*) AS n", {"FusedChainGroupedPathCount"}, "key_first: true"},
    {"chain grouped with the count first", "MATCH (a)-[:R]->(b)-[:S]->(c)-[:T]->(d) RETURN count(d) AS n, d.name AS k", {"FusedChainGroupedPathCount"}, "key_first: false"},
    {"chain grouped by an inner node stays", "MATCH (a)-[:R]->(b)-[:S]->(c)-[:T]->(d) RETURN b, count(*) AS n", {"Match", "Return"}, ""},
    {"chain grouped by two keys stays", "MATCH (a)-[:R]->(b)-[:S]->(c)-[:T]->(d) RETURN d.name, d.id, count(*) AS n", {"Match", "Return"}, ""},
    {"chain grouped by a computed key stays", "MATCH (a)-[:R]->(b)-[:S]->(c)-[:T]->(d) RETURN toUpper(d.name) AS k, count(*) AS n", {"Match", "Return"}, ""},
    {"chain grouped by a distinct count stays", "MATCH (a)-[:R]->(b)-[:S]->(c)-[:T]->(d) RETURN d, count(DISTINCT c) AS n", {"Match", "Return"}, ""},
    {"chain with more clauses is no chain count", "MATCH (a)-[:R]->(b)-[:S]->(c)-[:T]->(d) RETURN count(*) AS n ORDER BY n", {"Match", "Return", "OrderBy"}, ""},
    {"node scan aggregate", "MATCH (n:Function) WHERE n.lines > 3 OR n.name = 'x' RETURN n.name, sum(n.lines)", {"FusedNodeScanAggregate"}, "where_predicate: Some"},
    {"node scan without where", "MATCH (n:Function) RETURN n.name, max(n.lines)", {"FusedNodeScanAggregate"}, "where_predicate: None"},
    {"node scan keeps the order after it", "MATCH (n:Function) RETURN n.name AS k, count(*) AS c ORDER BY c DESC LIMIT 2", {"FusedNodeScanAggregate", "OrderBy", "Limit"}, ""},
    {"node scan filtered on id stays", "MATCH (n:Function) WHERE n.lines > 2 AND n.id = 'fn:main' RETURN count(*)", {"Match", "Where", "Return"}, ""},
    {"node scan of collect stays", "MATCH (n:Function) RETURN collect(n.name)", {"Match", "Return"}, ""},
    {"node scan of stdev stays", "MATCH (n:Function) RETURN n.name, stdev(n.lines)", {"Match", "Return"}, ""},
    {"node scan of a distinct sum stays", "MATCH (n:Function) RETURN sum(DISTINCT n.lines)", {"Match", "Return"}, ""},
    {"node scan of arithmetic over aggregates", "MATCH (n:Function) RETURN count(*) + 1 AS c", {"FusedNodeScanAggregate"}, ""},
    {"node scan of arithmetic over a distinct sum stays", "MATCH (n:Function) RETURN sum(DISTINCT n.lines) + 1", {"Match", "Return"}, ""},
    {"node scan of a call over an aggregate stays", "MATCH (n:Function) RETURN toString(count(*)) AS c", {"Match", "Return"}, ""},
    {"node scan after unwind stays", "UNWIND [1] AS x MATCH (n:Function) RETURN count(n.lines)", {"Unwind", "Match", "Return"}, ""},
    {"node scan top k", "MATCH (n:Function) WHERE n.lines > 1 RETURN n.name AS name ORDER BY n.lines DESC, name LIMIT 3", {"FusedNodeScanTopK"}, "limit: 3"},
    {"node scan top k reuses a returned key", "MATCH (n:Function) RETURN n.lines AS l ORDER BY l LIMIT 2", {"FusedNodeScanTopK"}, "return_item: Some(0)"},
    {"node scan top k of a returned node falls to the general top k", "MATCH (n:Function) RETURN n ORDER BY n.lines LIMIT 2", {"Match", "FusedOrderByTopK"}, ""},
    {"node scan top k of an unlabelled node falls to the general top k", "MATCH (n) RETURN n.name AS name ORDER BY name LIMIT 2", {"Match", "FusedOrderByTopK"}, ""},
    {"node scan top k with skip falls to the general top k", "MATCH (n:Function) RETURN n.name AS name ORDER BY name SKIP 1 LIMIT 2", {"Match", "FusedOrderByTopK", "Skip"}, ""},
    {"node scan top k with a parameter limit stays", "MATCH (n:Function) RETURN n.name AS name ORDER BY name LIMIT $k", {"Match", "Return", "OrderBy", "Limit"}, ""},
    {"node scan top k shadowed by a column stays", "MATCH (n:Function) RETURN n.name AS n ORDER BY n.lines LIMIT 2", {"Match", "Return", "OrderBy", "Limit"}, ""},
    {"node scan top k of distinct rows stays", "MATCH (n:Function) RETURN DISTINCT n.name AS name ORDER BY name LIMIT 2", {"Match", "Return", "OrderBy", "Limit"}, ""},
    {"optional count per row", "MATCH (a) OPTIONAL MATCH (a)-[r]->(m) RETURN a, count(m)", {"Match", "FusedOptionalMatchAggregate"}, ""},
    {"optional arithmetic over a count", "MATCH (a) OPTIONAL MATCH (a)-[r]->(m) RETURN a.name, count(m) + 1 AS c", {"Match", "FusedOptionalMatchAggregate"}, ""},
    {"optional with grouping on a variable", "MATCH (a) OPTIONAL MATCH (a)-->(m) WITH a, count(m) AS c RETURN a.name, c", {"Match", "FusedOptionalMatchAggregate", "Return"}, ""},
    {"optional keeps the order after it", "MATCH (a) OPTIONAL MATCH (a)-->(m) RETURN a.name AS n, count(*) AS c ORDER BY c DESC LIMIT 2", {"Match", "FusedOptionalMatchAggregate", "OrderBy", "Limit"}, ""},
    {"optional count of a bound name stays", "MATCH (a) OPTIONAL MATCH (a)-[r]->(m) RETURN a, count(a)", {"Match", "OptionalMatch", "Return"}, ""},
    {"optional distinct count stays", "MATCH (a) OPTIONAL MATCH (a)-[r]->(m) RETURN a, count(DISTINCT m)", {"Match", "OptionalMatch", "Return"}, ""},
    {"optional sum stays", "MATCH (a) OPTIONAL MATCH (a)-[r]->(m) RETURN a, sum(m.lines)", {"Match", "OptionalMatch", "Return"}, ""},
    {"optional count inside a function stays", "MATCH (a) OPTIONAL MATCH (a)-[r]->(m) RETURN a, toInteger(count(m))", {"Match", "OptionalMatch", "Return"}, ""},
    {"optional count inside a list stays", "MATCH (a) OPTIONAL MATCH (a)-[r]->(m) RETURN a, [count(m)] AS l", {"Match", "OptionalMatch", "Return"}, ""},
    {"optional with its own where stays", "MATCH (a) OPTIONAL MATCH (a)-[r]->(m) WHERE m.lines > a.lines RETURN a, count(m)", {"Match", "OptionalMatch", "Return"}, ""},
    {"optional of two patterns stays", "MATCH (a) OPTIONAL MATCH (a)-->(m), (m)-->(k) RETURN a, count(k)", {"Match", "OptionalMatch", "Return"}, ""},
    {"optional grouping on an optional variable stays", "MATCH (a) OPTIONAL MATCH (a)-[r]->(m) RETURN m.name, count(r)", {"Match", "OptionalMatch", "Return"}, ""},
    {"optional grouping on a bare optional variable stays", "MATCH (a) OPTIONAL MATCH (a)-[r]->(m) RETURN m, count(*)", {"Match", "OptionalMatch", "Return"}, ""},
    {"optional reusing a bound relationship stays", "MATCH (a)-[r]->(b) OPTIONAL MATCH (b)-[r]->(c) RETURN b, count(c)", {"Match", "OptionalMatch", "Return"}, ""},
    {"optional with a property key in with folds into the return", "MATCH (a) OPTIONAL MATCH (a)-->(m) WITH a.name AS n, count(m) AS c RETURN n, c", {"Match", "FusedOptionalMatchAggregate"}, ""},
    {"optional with a property key in with stays", "MATCH (a) OPTIONAL MATCH (a)-->(m) WITH a.name AS n, count(m) AS c RETURN n, c + 1 AS d", {"Match", "OptionalMatch", "With", "Return"}, ""},
    {"optional opening the statement stays", "OPTIONAL MATCH (a)-[r]->(m) RETURN a, count(m)", {"OptionalMatch", "Return"}, ""},
    {"optional after a procedure stays", "CALL db.labels() YIELD label OPTIONAL MATCH (a)-[r]->(m) RETURN label, count(m)", {"Call", "OptionalMatch", "Return"}, ""},
    {"valid-at join after unwind", "UNWIND [date('2020-01-01')] AS d MATCH (f:Function) WHERE valid_at(f, d) RETURN d, count(f) AS n", {"Unwind", "FusedValidAtJoin", "Return"}, ""},
    {"valid-at join after optional match stays", "UNWIND [date('2020-01-01')] AS d OPTIONAL MATCH (f:Function) WHERE valid_at(f, d) RETURN d, count(f) AS n", {"Unwind", "OptionalMatch", "Return"}, ""},
};

INSTANTIATE_TEST_SUITE_P(Statements, FusedPlan, ::testing::ValuesIn(kPlans),
                         [](const auto& info) { return case_name(info.param.label); });

// A plain TEST beside the parameterised suite of the same name. The two do not clash, because the
// parameterised cases are registered under the prefix Statements/. The statement goes through
// execute_read, so this covers the EXPLAIN output and not just the plan structure.
TEST(FusedPlan, ExplainShowsTheFusedClauseAndThePass) {
  const DirGraph graph = build_code_graph();
  const auto plan = execute_read(graph, "EXPLAIN MATCH (f:Function)<-[:CALLS]-(c) RETURN f.name, count(c) AS n ORDER BY n DESC LIMIT 2", {});
  ASSERT_TRUE(plan.has_value()) << plan.error().message();
  // One row for the single remaining step, then one for the pass that changed the plan, numbered
  // on from the steps. ORDER BY and LIMIT have no rows of their own, since the aggregate took them
  // over as its cut. A pass has no row estimate and shows Null.
  const std::vector<std::string> rows = shown_rows(*plan);
  // A fused aggregate answers one row per group in one step, so it is estimated as one row.
  EXPECT_EQ(rows, (std::vector<std::string>{cells({I(1), S("FusedMatchReturnAggregate"), I(1)}),
                                            cells({I(2), S("OptimizerPass fuse_match_return_aggregate"), "Null"})}));
}

// The same statement written with a WITH ends in the same single step but lists two passes. The
// fold comes first, because the fusion to the RETURN form needs the aggregation to stand in the
// RETURN, directly behind the MATCH.
TEST(FusedPlan, ExplainOfTheWithFormShowsTheFoldAndTheFusedClause) {
  const DirGraph graph = build_code_graph();
  const auto plan = execute_read(
      graph, "EXPLAIN MATCH (f:Function)<-[:CALLS]-(c) WITH f.name AS name, count(c) AS n RETURN name, n ORDER BY n DESC LIMIT 2", {});
  ASSERT_TRUE(plan.has_value()) << plan.error().message();
  EXPECT_EQ(shown_rows(*plan), (std::vector<std::string>{cells({I(1), S("FusedMatchReturnAggregate"), I(1)}),
                                                         cells({I(2), S("OptimizerPass fold_aggregating_with_into_return"), "Null"}),
                                                         cells({I(3), S("OptimizerPass fuse_match_return_aggregate"), "Null"})}));
}

// ---- the fused MATCH aggregate counts from the end its step holds ----

// The planner decides which end of the pattern a fused MATCH aggregate counts from; the operator counts from
// that end and from no other. A step whose decision is missing or does not fit its pattern is refused, where an
// operator finding the end again from the items would answer.
struct CountedEndCase {
  std::string label;
  std::string text;
  // A statement that groups counts from its group variable; one that only counts takes the first
  // end that has a name, as the table shows.
  std::string counted_from;  // the variable the planner's decision names
  bool turned = false;       // the decision holds the pattern turned
  // Set in the table just where turned is false. Such a decision holds no reversed pattern, so
  // taking the pattern away would change nothing and the run would still succeed.
  bool drop_decision = false;  // the fault planted in the step: the decision removed, else its pattern dropped
  std::string error;           // what the run of the planted step answers
};

void PrintTo(const CountedEndCase& c, std::ostream* out) { *out << c.text; }

class FusedCountedEnd : public SharedCodeGraphTest<CountedEndCase> {};

// Returns a pointer into the plan itself, so what the test writes through it is what the next run
// reads. The pointer is good only while the plan lives and its steps stay where they are. Null
// means that the first step is neither of the two fused MATCH aggregates.
std::optional<CountedEnd>* counted_end_of(Plan& plan) {
  if (auto* ret = plan.steps.front().as<fused::MatchReturnAggregate>()) return &ret->counted_end;
  if (auto* with = plan.steps.front().as<fused::MatchWithAggregate>()) return &with->counted_end;
  return nullptr;
}

// Runs one plan twice: as planned, then with its decision damaged. The second run must fail with
// the exact text of the table, which shows that the operator reads the decision and does not work
// the end out again.
TEST_P(FusedCountedEnd, IsDecidedByThePlannerAndReadByTheOperator) {
  const CountedEndCase& c = GetParam();
  Plan plan = planned(*graph_, c.text, true);
  std::optional<CountedEnd>* end = counted_end_of(plan);
  // Must be fatal: the lines after it dereference the pointer, and the check after it does the
  // same for the optional, which may be empty even when the step is of the right kind.
  ASSERT_NE(end, nullptr) << render_steps(plan.steps);
  ASSERT_TRUE(end->has_value());
  EXPECT_EQ((*end)->variable, c.counted_from) << render_steps(plan.steps);
  EXPECT_EQ((*end)->reversed_pattern.has_value(), c.turned);
  // The undamaged step has to answer first. Otherwise an error further down could come from the
  // statement itself and not from the change made to the step.
  const Outcome decided = run_plan(*graph_, plan);
  EXPECT_EQ(decided.error, "");
  EXPECT_FALSE(decided.rows.empty());
  // Removes either the whole decision or just its turned pattern. In the second case the variable
  // still names the last node while the pattern starts at the other end, and that mismatch is what
  // the operator must refuse.
  if (c.drop_decision) end->reset();
  else (*end)->reversed_pattern.reset();
  EXPECT_EQ(run_plan(*graph_, plan).error, c.error);
}

// A decision is turned where the counted node stands last in the written pattern: for
// (c:Function)-[:CALLS]->(f) grouped by f the pattern has to be read from f. Without grouping, the
// unnamed first node leaves f as the only choice, whereas with both ends named c is taken and
// nothing is turned. The expected text names the step's own kind, so the RETURN and WITH forms
// differ in it.
const std::vector<CountedEndCase> kCountedEnds = {
    {"group on the first node", "MATCH (f:Function)-[:CALLS]->(g) RETURN f.name AS name, count(g) AS n", "f", false, true,
     "internal error: FusedMatchReturnAggregate has no counted end"},
    {"group on the last node", "MATCH (c:Function)-[:CALLS]->(f) RETURN f.name AS name, count(c) AS n", "f", true, false,
     "internal error: FusedMatchReturnAggregate does not count from its group node"},
    {"count from the only named end", "MATCH (:Function)-[:CALLS]->(f) RETURN count(*) AS n", "f", true, false,
     "internal error: FusedMatchReturnAggregate does not count from its group node"},
    {"count from the first named end", "MATCH (c:Function)-[:CALLS]->(f) RETURN count(*) AS n", "c", false, true,
     "internal error: FusedMatchReturnAggregate has no counted end"},
    {"with group on the last node", "MATCH (c:Function)-[:CALLS]->(f) WITH f, count(c) AS n RETURN f.name, n", "f", true, false,
     "internal error: FusedMatchWithAggregate does not count from its group node"},
    {"with group on the first node", "MATCH (f:Function)-[:CALLS]->(g) WITH f, count(g) AS n RETURN f.name, n", "f", false, true,
     "internal error: FusedMatchWithAggregate has no counted end"},
};

INSTANTIATE_TEST_SUITE_P(Statements, FusedCountedEnd, ::testing::ValuesIn(kCountedEnds),
                         [](const auto& info) { return case_name(info.param.label); });

// ---- what the fused operators answer where the clause-by-clause run has no answer to compare ----

struct AnswerCase {
  std::string label;
  std::string text;
  // Must be listed in plain string order, because the rows of the run are sorted before the
  // comparison. A refusal is written as a single row starting with "error: ".
  std::vector<std::string> rows;  // sorted
  std::optional<std::uint64_t> budget = std::nullopt;
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.text; }

class FusedAnswer : public SharedCodeGraphTest<AnswerCase> {};

// Plans the statement afresh for the graph it is given, so each kind of storage goes through
// planning as well as running. The budget applies to the run only.
void expect_counts(const DirGraph& graph, const AnswerCase& c) {
  Outcome got = run_plan(graph, planned(graph, c.text, true), c.budget);
  // Puts the error in place of any rows, so refusals and answers share one comparison, and a run
  // that fails unexpectedly shows its message in the difference.
  if (!got.error.empty()) got.rows = {"error: " + got.error};
  // Few of these statements fix an order, and the storage kinds need not agree on one, so the rows
  // are compared sorted. For the top k case this checks which rows are kept and not how they are
  // ordered.
  std::sort(got.rows.begin(), got.rows.end());
  EXPECT_EQ(got.rows, c.rows);
}

TEST_P(FusedAnswer, GivesTheCountsTheGraphHolds) { expect_counts(*graph_, GetParam()); }
// The fused counts read the disk graph's adjacency and type counts: the same answers there, also reopened.
TEST_P(FusedAnswer, GivesTheCountsTheGraphHoldsOnADiskGraph) {
  expect_counts(disk_graph(), GetParam());
  expect_counts(reopened_disk_graph(), GetParam());
}
// On a mapped graph the counts of one relationship type come from its cached per-type adjacency.
TEST_P(FusedAnswer, GivesTheCountsTheGraphHoldsOnAMappedGraph) { expect_counts(mapped_graph(), GetParam()); }

// The numbers follow from the graph: 13 nodes (2 classes, 2 files, 9 functions) and 14
// relationships (7 + 3 + 3 + 1). Work is charged by what is visited and not by the rows returned:
// the count by type gives 3 rows yet costs 13 units, so a budget of 10 refuses it, and 12 is one
// short for the grouped count. The 7 CALLS fit into 10. In the optional case util gives 2 * 100 /
// 2 = 100, while left has one null row and gives 0 * 100 / 1 = 0.
const std::vector<AnswerCase> kAnswers = {
    {"relationships by type", "MATCH (a)-[r]->(b) RETURN type(r) AS t, count(*) AS c",
     {S("CALLS") + " | " + I(7), S("DEFINES") + " | " + I(3), S("HAS_METHOD") + " | " + I(3), S("IMPORTS") + " | " + I(1)}},
    {"nodes by label list", "MATCH (n) RETURN labels(n) AS t, count(n) AS c",
     {"List([String(\"Class\")]) | " + I(2), "List([String(\"File\")]) | " + I(2), "List([String(\"Function\")]) | " + I(9)}},
    {"budget below the node count", "MATCH (n) RETURN n.type AS t, count(*) AS c",
     {"error: Query produced 13 work units while executing fused count by node type, exceeding the max_work_units "
      "budget of 10. Add a LIMIT clause or raise max_work_units."},
     10},
    {"budget below the edge count", "MATCH (a)-[r]->(b) RETURN count(r) AS c",
     {"error: Query produced 14 work units while executing fused all-edge count, exceeding the max_work_units budget "
      "of 10. Add a LIMIT clause or raise max_work_units."},
     10},
    {"budget above the count", "MATCH (a)-[r:CALLS]->(b) RETURN count(r) AS c", {I(7)}, 10},
    {"grouped count refused below the node count", "MATCH (f:Function)<-[:CALLS]-(c) RETURN f, count(c) AS n",
     {"error: Query produced 13 work units while executing fused MATCH/RETURN aggregate, exceeding the "
      "max_work_units budget of 12. Add a LIMIT clause or raise max_work_units."},
     12},
    {"node-scan top k refused below the node count", "MATCH (f:Function) RETURN f.name AS name ORDER BY name LIMIT 2",
     {"error: Query produced 13 work units while executing fused node-scan top-k, exceeding the max_work_units "
      "budget of 12. Add a LIMIT clause or raise max_work_units."},
     12},
    // left and right both have 2 lines: the one scanned first is kept.
    {"node-scan top k keeps the first of equal keys",
     "MATCH (f:Function) RETURN f.name AS name, f.lines AS l ORDER BY l LIMIT 2",
     {S("left") + " | " + I(2), S("lonely") + " | " + I(1)}},
    // A function nobody calls is one null row: counted by count(*), not by count(c).
    {"optional callers per function",
     "MATCH (f:Function) OPTIONAL MATCH (f)<-[:CALLS]-(c) RETURN f.name AS name, count(c) AS n, count(*) AS rows, "
     "count(c) * 100 / count(*) AS pct",
     {
      S("helper") + " | " + I(1) + " | " + I(1) + " | " + I(100),
      S("left") + " | " + I(0) + " | " + I(1) + " | " + I(0),
      S("lonely") + " | " + I(0) + " | " + I(1) + " | " + I(0),
      S("main") + " | " + I(0) + " | " + I(1) + " | " + I(0),
      S("ping") + " | " + I(1) + " | " + I(1) + " | " + I(100),
      S("pong") + " | " + I(1) + " | " + I(1) + " | " + I(100),
      S("recur") + " | " + I(1) + " | " + I(1) + " | " + I(100),
      S("right") + " | " + I(1) + " | " + I(1) + " | " + I(100),
      S("util") + " | " + I(2) + " | " + I(2) + " | " + I(100)}},
};

INSTANTIATE_TEST_SUITE_P(Statements, FusedAnswer, ::testing::ValuesIn(kAnswers),
                         [](const auto& info) { return case_name(info.param.label); });

// Pins the difference between the two forms of counting on no data: without a grouping key an
// aggregate gives one row holding 0, with a key it gives no rows at all.
TEST(FusedCount, AnEmptyGraphCountsZeroAndHasNoTypes) {
  const DirGraph graph = DirGraph::new_empty();
  const auto all = execute_read(graph, "MATCH (n) RETURN count(n) AS c", {});
  ASSERT_TRUE(all.has_value()) << all.error().message();
  EXPECT_EQ(shown_rows(*all), std::vector<std::string>{I(0)});
  const auto by_type = execute_read(graph, "MATCH (n) RETURN n.type AS t, count(*) AS c", {});
  ASSERT_TRUE(by_type.has_value()) << by_type.error().message();
  // The column names must be there even without rows, since a caller reads the shape of the result
  // from them.
  EXPECT_EQ(by_type->columns, (std::vector<std::string>{"t", "c"}));
  EXPECT_TRUE(by_type->rows.empty());
}

// An anchor written as {id: 'x'} without a label can stand for several nodes, because an id is
// unique within a type and not across types here. The count has to add up the relationships of all
// of them; stopping at the first node found would give too few.
TEST(FusedCount, AnIdSharedByTwoTypesCountsTheRelationshipsOfBoth) {
  DirGraph graph = DirGraph::new_empty();
  // Gives both types the same two ids, x and y. The name column holds the type and plays no part
  // in the counts.
  for (const char* type : {"Module", "Package"}) {
    auto added = mutation::add_nodes_batch(graph, frame_of({"id", "name"}, {{Value::string("x"), Value::string(type)},
                                                                         {Value::string("y"), Value::string(type)}}),
                                           type, "id", "name", std::nullopt);
    ASSERT_TRUE(added.has_value()) << added.error();
  }
  // Looked up by type and id together, as the id alone would be ambiguous. The y of Package gets
  // no relationship and stays unused.
  const NodeIndex module_x = node_of(graph, "Module", "x");
  const NodeIndex package_x = node_of(graph, "Package", "x");
  const NodeIndex module_y = node_of(graph, "Module", "y");
  add_edge(graph, module_y, module_x, "USES");
  add_edge(graph, module_y, package_x, "USES");
  // A self-loop on one of the two anchors: it both leaves and enters the node, but matches an
  // incoming pattern once and must add 1, not 2.
  add_edge(graph, package_x, package_x, "USES");
  add_edge(graph, module_y, package_x, "OWNS");
  // The expected counts are 3 for USES alone (one into the Module x, two into the Package x), and
  // 4 for USES|OWNS and for the untyped pattern, which both add the OWNS relationship.
  for (const char* text : {"MATCH (a)-[:USES]->({id: 'x'}) RETURN count(a) AS n",
                           "MATCH (a)-[:USES|OWNS]->({id: 'x'}) RETURN count(a) AS n",
                           "MATCH ({id: 'x'})<-[]-(a) RETURN count(*) AS n"}) {
    const Plan fused = planned(graph, text, true);
    // Without this check a statement that no longer fuses would compare the clause-by-clause run
    // with itself and pass.
    ASSERT_EQ(first_clause_kind(fused), "FusedCountAnchoredEdges") << text;
    const Outcome want = run_plan(graph, planned(graph, text, false));
    ASSERT_EQ(want.error, "") << text;
    EXPECT_EQ(run_plan(graph, fused).rows, want.rows) << text;
  }
  // States the number outright, since the loop shows only that the two runs agree and would not
  // notice if both were wrong in the same way.
  EXPECT_EQ(run_plan(graph, planned(graph, "MATCH (a)-[:USES]->({id: 'x'}) RETURN count(a) AS n", true)).rows,
            std::vector<std::string>{I(3)});
}

// ---- chain path counts past what rows could hold ----

// a -R-> b -S-> c -T-> d -U-> e, each hop by 65,536 parallel relationships: 2^48 paths to d and 2^64 to e.
struct ChainCountCase {
  std::string label;
  std::string text;
  std::string answer;  // the rows, "; " between them, or "error: ..."
  // The default suits the cases that return nothing but the count; those that also return the far
  // end name the grouped operator instead.
  std::string kind = "FusedChainPathCount";
};

void PrintTo(const ChainCountCase& c, std::ostream* out) { *out << c.text; }

// Builds its graph once for the suite, because the 4 * 65,536 = 262,144 relationships would be
// slow to add again for each case. The cases only read it.
class FusedChainCount : public ::testing::TestWithParam<ChainCountCase> {
 protected:
  static void SetUpTestSuite() {
    graph_ = std::make_unique<DirGraph>(DirGraph::new_empty());
    std::vector<std::vector<Value>> ids;
    for (const char* id : {"a", "b", "c", "d", "e"}) ids.push_back({Value::string(id)});
    // The frame has a single column, so "id" is given for the name as well, where the other
    // batches pass a column of their own.
    auto added = mutation::add_nodes_batch(*graph_, frame_of({"id"}, std::move(ids)), "N", "id", "id", std::nullopt);
    if (!added) throw std::runtime_error(added.error());
    const std::vector<std::pair<const char*, const char*>> hops = {{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "e"}};
    const char* types[] = {"R", "S", "T", "U"};
    // Gives each hop a type of its own, which the chain count requires: a MATCH may not use one
    // relationship twice, and with disjoint types it cannot, so the paths are the plain product of
    // the hops. Each hop multiplies by 2^16. After four the product is 2^64, which wraps to
    // exactly 0 in 64 bits, so a count without an overflow check would look like a valid answer.
    for (std::size_t h = 0; h < hops.size(); ++h)
      for (int copy = 0; copy < 65536; ++copy)
        add_edge(*graph_, node_of(*graph_, "N", hops[h].first), node_of(*graph_, "N", hops[h].second), types[h]);
  }
  static void TearDownTestSuite() { graph_.reset(); }
  inline static std::unique_ptr<DirGraph> graph_;
};

// There is no clause-by-clause run to compare with, since 2^48 paths cannot be listed row by row.
// The expected counts come from the product of the hops instead.
TEST_P(FusedChainCount, CountsEveryPathAndRefusesCountsPastTheIntegerRange) {
  const ChainCountCase& c = GetParam();
  const Plan fused = planned(*graph_, c.text, true);
  ASSERT_EQ(first_clause_kind(fused), c.kind) << render_steps(fused.steps);
  const Outcome got = run_plan(*graph_, fused);
  // Joins the rows into one string so that a table entry can be a single text. No rows at all
  // gives the empty string, which is itself an expected answer for a grouped count without groups.
  std::string rows;
  for (const std::string& row : got.rows) rows += (rows.empty() ? "" : "; ") + row;
  EXPECT_EQ(got.error.empty() ? rows : "error: " + got.error, c.answer);
}

// A whole count gives one row even when no path exists, a grouped count gives none, hence I(0)
// against the empty string for the two chains that end in the V hop, a type the graph does not
// have. Those chains also pass 2^64 partial paths at e, so the range may be checked only for paths
// that reach the end; refusing as soon as a partial count overflows would turn a right answer of
// zero into an error.
const std::vector<ChainCountCase> kChainCounts = {
    {"three hops", "MATCH (a {id: 'a'})-[:R]->(b)-[:S]->(c)-[:T]->(d) RETURN count(*) AS n", I(std::int64_t{1} << 48)},
    {"four hops pass the range", "MATCH (a)-[:R]->(b)-[:S]->(c)-[:T]->(d)-[:U]->(e) RETURN count(*) AS n",
     "error: path count exceeds Cypher integer range"},
    // Partial counts past the range that reach no end of the chain count nothing.
    {"five hops to no end", "MATCH (a)-[:R]->(b)-[:S]->(c)-[:T]->(d)-[:U]->(e)-[:V]->(f) RETURN count(*) AS n", I(0)},
    {"no start", "MATCH (a:Missing)-[:R]->(b)-[:S]->(c)-[:T]->(d) RETURN count(*) AS n", I(0)},
    {"grouped by the far end", "MATCH (a {id: 'a'})-[:R]->(b)-[:S]->(c)-[:T]->(d) RETURN count(*) AS n, d.id AS id",
     I(std::int64_t{1} << 48) + " | String(\"d\")", "FusedChainGroupedPathCount"},
    {"grouped past the range", "MATCH (a)-[:R]->(b)-[:S]->(c)-[:T]->(d)-[:U]->(e) RETURN e, count(*) AS n",
     "error: path count exceeds Cypher integer range", "FusedChainGroupedPathCount"},
    {"grouped past the range to no end",
     "MATCH (a)-[:R]->(b)-[:S]->(c)-[:T]->(d)-[:U]->(e)-[:V]->(f) RETURN f.id AS id, count(*) AS n", "",
     "FusedChainGroupedPathCount"},
};

INSTANTIATE_TEST_SUITE_P(Statements, FusedChainCount, ::testing::ValuesIn(kChainCounts),
                         [](const auto& info) { return case_name(info.param.label); });

// ---- many group nodes: the counts are taken on the query pool ----

// 6,000 functions (more than the 4,095 group nodes counted on the calling thread) with skewed in-degrees:
// function i calls i % 97 and i % 13, so the low numbers are called hundreds of times and most never; every
// tenth function is also called by one of 50 files.
DirGraph build_wide_call_graph() {
  constexpr int kFunctions = 6000;
  constexpr int kFiles = 50;
  DirGraph graph = DirGraph::new_empty();
  std::vector<std::vector<Value>> functions;
  // Names repeat after 4,500, so functions 0 and 4500 are both f0 and the first 1,500 names belong
  // to two functions each. Grouping by name must then merge groups from different nodes: with two
  // calls per function such a name counts 4 and the others 2. Grouping by lines merges far more,
  // with only seven values.
  for (int i = 0; i < kFunctions; ++i)
    functions.push_back({Value::string("fn:" + std::to_string(i)), Value::string("f" + std::to_string(i % 4500)),
                         Value::int64(i % 7)});
  auto added = mutation::add_nodes_batch(graph, frame_of({"id", "name", "lines"}, std::move(functions)), "Function",
                                         "id", "name", std::nullopt);
  if (!added) throw std::runtime_error(added.error());
  std::vector<std::vector<Value>> files;
  for (int i = 0; i < kFiles; ++i) files.push_back({Value::string("file:" + std::to_string(i)), Value::string("m")});
  added = mutation::add_nodes_batch(graph, frame_of({"id", "name"}, std::move(files)), "File", "id", "name",
                                    std::nullopt);
  if (!added) throw std::runtime_error(added.error());
  // Reads the node numbers of a type from the graph's type index. The result is dereferenced
  // unchecked, which holds because both batches have been added by the time it is called; asking
  // for a type without nodes would not work here.
  const auto nodes_of = [&](std::string_view type) {
    return storage::disk::type_indices_view_to_vec(*storage::disk::type_indices_get(graph_type_indices(graph), type));
  };
  const std::vector<std::uint32_t> fn = nodes_of("Function");
  const std::vector<std::uint32_t> file = nodes_of("File");
  // Takes fn[i] to be function i, so it relies on the type index listing nodes in the order they
  // were added. Function 100 calls functions 3 and 9 (100 % 97 and 100 % 13). Function 0 is called
  // 62 + 462 = 524 times, function 50 just 62 times, and those from 97 up not at all. Where both
  // remainders are equal, two parallel relationships arise and both count.
  for (int i = 0; i < kFunctions; ++i) {
    add_edge(graph, fn[i], fn[i % 97], "CALLS");
    add_edge(graph, fn[i], fn[i % 13], "CALLS");
    // Adds 600 relationships of a second type, one for every tenth function, so that counting
    // DEFINES has to tell them from the 12,000 CALLS.
    if (i % 10 == 0) add_edge(graph, file[i % kFiles], fn[i], "DEFINES");
  }
  return graph;
}

struct WideCase {
  std::string label;
  std::string text;
  bool ordered = true;
};

void PrintTo(const WideCase& c, std::ostream* out) { *out << c.text; }

// Shares one wide graph among its cases, since building 6,050 nodes and 12,600 relationships for
// each would cost more than the queries. A plain pointer is enough, as the suite's set-up and
// tear-down are its only owner.
class FusedCountOnThePool : public ::testing::TestWithParam<WideCase> {
 protected:
  static void SetUpTestSuite() { graph_ = new DirGraph(build_wide_call_graph()); }
  static void TearDownTestSuite() {
    delete graph_;
    graph_ = nullptr;
  }
  static DirGraph* graph_;
};

DirGraph* FusedCountOnThePool::graph_ = nullptr;

// Repeats the comparison of the fused and the clause-by-clause run on enough group nodes to leave
// the calling thread. Work split among threads must still give the same counts, and for the
// ordered cases the same order among ties, so nothing may depend on which thread finishes first.
TEST_P(FusedCountOnThePool, GivesTheRowsOfTheClauseByClauseRun) {
  const WideCase& c = GetParam();
  const Plan fused = planned(*graph_, c.text, true);
  // Here the position must be 0, meaning the name does begin with "Fused". If a statement stopped
  // fusing, the pool would no longer be used and the comparison would pass without testing it.
  ASSERT_EQ(first_clause_kind(fused).rfind("Fused", 0), 0u) << render_steps(fused.steps);
  Outcome want = run_plan(*graph_, planned(*graph_, c.text, false));
  // Keeps two empty results from counting as agreement.
  ASSERT_FALSE(want.rows.empty());
  expect_same_rows(std::move(want), run_plan(*graph_, fused), c.ordered);
}

// One statement per way of counting a group node's matches: the shared count table, the node's own
// relationships under a peer label, and the pattern matcher.
const std::vector<WideCase> kWideCases = {
    {"count table top k", "MATCH (f:Function)<-[:CALLS]-(c) RETURN f.name AS name, count(c) AS n ORDER BY n DESC LIMIT 20"},
    {"count table by node", "MATCH (f:Function)<-[:CALLS]-(c) RETURN f, count(c) AS n", false},
    // Every function calls two: 4,500 names, 1,500 of them on two functions, share 1,024 hash slots, so the
    // slots with the best bounds hold only small groups and the cut is found in a further pass; a cut above
    // the number of slots reads every slot at once.
    {"top k among many small groups", "MATCH (f:Function)-[:CALLS]->(g) RETURN f.name AS name, count(g) AS n ORDER BY n DESC LIMIT 20"},
    {"top k above the slot count", "MATCH (f:Function)-[:CALLS]->(g) RETURN f.name AS name, count(*) AS n ORDER BY n DESC LIMIT 2000"},
    {"adjacency under a peer label", "MATCH (f:Function)<-[:CALLS]-(c:Function) RETURN f.name AS name, count(*) AS n ORDER BY n DESC, name LIMIT 30"},
    {"adjacency of another type", "MATCH (f:Function)<-[:DEFINES]-(m) RETURN f.lines AS l, count(m) AS n ORDER BY l"},
    {"matcher over two hops", "MATCH (f:Function)<-[:CALLS]-(g)<-[:CALLS]-(c) RETURN f, count(*) AS n", false},
    {"matcher distinct far ends", "MATCH (f:Function)<-[:CALLS]-()<-[:DEFINES]-(m) RETURN f, count(DISTINCT m) AS n", false},
};

INSTANTIATE_TEST_SUITE_P(Statements, FusedCountOnThePool, ::testing::ValuesIn(kWideCases),
                         [](const auto& info) { return case_name(info.param.label); });

// Counting many group nodes fails with the statement's own texts whether it runs on the calling thread or on
// the pool. The counter is opened without a deadline and the deadline set afterwards, so the failure comes
// from the counting itself and not from the scan that found the group nodes.
struct FusedStopCase {
  std::string label;
  // Chooses the route: 100 stays on the calling thread, 6,000 is above the limit of 4,095 and goes
  // to the pool. It may not exceed the number of functions in the wide graph, which is 6,000 as
  // well.
  std::size_t anchors;
  bool cancel;  // else a deadline that has passed
};

void PrintTo(const FusedStopCase& c, std::ostream* out) { *out << c.label; }

class FusedCountStops : public ::testing::TestWithParam<FusedStopCase> {};

// Uses AnchorCounter directly and not a whole statement, so that the stop can be set between
// opening and counting. Both routes must end with the same text; a worker's failure has to come
// back from the pool as the statement's own message.
TEST_P(FusedCountStops, WithTheStatementsText) {
  const FusedStopCase& c = GetParam();
  // A static local, so the four cases share one build of the wide graph. It is const, and the
  // cases change only their own executor.
  static const DirGraph graph = build_wide_call_graph();
  // Planned without fusion because only a plain Match step gives its pattern back through
  // kept_required_match. The plan serves as a source for the pattern and is not run. The pattern
  // has two hops, so there is real matching to do for each group node.
  const Plan plain = planned(graph, "MATCH (f:Function)<-[:CALLS]-()<-[:CALLS]-(c) RETURN f", false);
  const MatchParts match = *plain.steps.front().kept_required_match();
  executor::CypherExecutor ex;
  ex.graph = &graph;
  ex.params = &statement_params();
  // Opened while ex has no deadline. The test relies on the counter reading ex.deadline again when
  // it counts: a counter that kept the state from opening would finish the second count and fail
  // the test.
  auto counter = AnchorCounter::open(ex, match.patterns.front(), {}, "f", std::nullopt, false, c.anchors);
  ASSERT_TRUE(counter.has_value()) << counter.error();
  const auto fn =
      storage::disk::type_indices_view_to_vec(*storage::disk::type_indices_get(graph_type_indices(graph), "Function"));
  // Makes sure that begin() + anchors below stays within the vector; going past its end would be
  // undefined behaviour.
  ASSERT_GE(fn.size(), c.anchors);
  const std::vector<NodeIndex> anchors(fn.begin(), fn.begin() + static_cast<std::ptrdiff_t>(c.anchors));
  // One slot per group node, in the same order as anchors. The same buffer serves both calls, and
  // its content after the stopped one is not looked at.
  std::vector<std::uint64_t> counts(anchors.size());
  // A first count without any stop must succeed and find at least one match. This shows that the
  // arguments are right and that there is work to interrupt, so the later failure can only come
  // from what is changed in between.
  ASSERT_TRUE(counter->count_range(anchors, counts).has_value());
  ASSERT_GT(*std::max_element(counts.begin(), counts.end()), 0u);
  if (c.cancel) {
    // Sets a flag that is already raised, so the count meets it at its first check. Nothing has to
    // be timed, and the test gives the same result on a slow machine as on a fast one.
    ex.deadline.cancel_flag = std::make_shared<std::atomic<std::uint8_t>>(1);
  } else {
    // One second in the past, so the deadline has expired before counting starts and no sleep is
    // needed.
    ex.deadline.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  }
  const auto stopped = counter->count_range(anchors, counts);
  ASSERT_FALSE(stopped.has_value());
  // Compares the whole text, so a cancelled query reported as timed out, or the reverse, fails as
  // well.
  EXPECT_EQ(stopped.error(), c.cancel ? executor::kQueryCancelledText : executor::kQueryTimedOutText);
}

// Crosses the two causes with the two routes, since each pair could go wrong separately.
INSTANTIATE_TEST_SUITE_P(Counts, FusedCountStops,
                         ::testing::Values(FusedStopCase{"deadline on the calling thread", 100, false},
                                           FusedStopCase{"deadline on the pool", 6000, false},
                                           FusedStopCase{"cancel on the calling thread", 100, true},
                                           FusedStopCase{"cancel on the pool", 6000, true}),
                         [](const auto& info) { return case_name(info.param.label); });

// The OPTIONAL MATCH aggregate stops with the statement's own texts, tested before its first incoming row.
class FusedOptionalAggregateStops : public ::testing::TestWithParam<FusedStopCase> {};

// Calls the operator directly with rows made by hand in place of the first MATCH's output. Running
// the whole plan with an expired deadline could stop in that first step and would not show that
// the aggregate itself looks at the deadline.
TEST_P(FusedOptionalAggregateStops, WithTheStatementsText) {
  const FusedStopCase& c = GetParam();
  static const DirGraph graph = build_wide_call_graph();
  const Plan plan =
      planned(graph, "MATCH (f:Function) OPTIONAL MATCH (f)<-[:CALLS]-(c) RETURN f, count(c) AS n", true);
  // Must be fatal, because steps[1] is read next. Two steps mean the MATCH followed by the fused
  // aggregate; three would mean that the OPTIONAL MATCH and the RETURN were left apart.
  ASSERT_EQ(plan.steps.size(), 2u) << render_steps(plan.steps);
  // std::get throws if the second step is of another kind, which fails the test. The reference
  // points into plan, so plan has to live as long as it is used.
  const auto& fused = std::get<fused::OptionalMatchAggregate>(plan.steps[1].v);
  const auto fn =
      storage::disk::type_indices_view_to_vec(*storage::disk::type_indices_get(graph_type_indices(graph), "Function"));
  ASSERT_GE(fn.size(), c.anchors);
  // Binds f to a different function in each row, as the statement's first MATCH would, giving as
  // many groups as rows.
  executor::ResultSet input;
  for (std::size_t i = 0; i < c.anchors; ++i) {
    executor::ResultRow row;
    row.bind_node("f", fn[i]);
    input.rows.push_back(std::move(row));
  }
  executor::CypherExecutor ex;
  ex.graph = &graph;
  ex.params = &statement_params();
  // Passes input as an lvalue, since the second run needs the same rows again.
  const auto counted = execute_fused_optional_match_aggregate(ex, fused, input);
  ASSERT_TRUE(counted.has_value()) << counted.error();
  // One row per function, also for the many that nobody calls: an optional match without a partner
  // still leaves its incoming row, with a count of 0.
  EXPECT_EQ(counted->rows.size(), c.anchors);
  if (c.cancel) {
    ex.deadline.cancel_flag = std::make_shared<std::atomic<std::uint8_t>>(1);
  } else {
    ex.deadline.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  }
  // The last use of input, so it may be moved from. The operator and its arguments are the same as
  // in the run that succeeded, and only ex.deadline has changed.
  const auto stopped = execute_fused_optional_match_aggregate(ex, fused, std::move(input));
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error(), c.cancel ? executor::kQueryCancelledText : executor::kQueryTimedOutText);
}

// One size is enough here, so the labels name the cause only. With 3,000 rows the input is well
// within the 6,000 functions of the graph.
INSTANTIATE_TEST_SUITE_P(Rows, FusedOptionalAggregateStops,
                         ::testing::Values(FusedStopCase{"deadline", 3000, false}, FusedStopCase{"cancel", 3000, true}),
                         [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
