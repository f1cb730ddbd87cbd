// Plans share the parse cache's statement: their steps refer to its clauses as written, and what a plan
// rewrites never reaches the cached statement, which the next plan of the same text starts from again.
#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/parser/cypher_text.hpp"
#include "graph/languages/cypher/planner/planning.hpp"
#include "graph/languages/cypher/semantic/parse_cache.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

struct SharedCase {
  std::string label;
  std::string text;
  // A pass of the planner rewrites one of the statement's clauses in the plan.
  bool rewritten_by_a_pass;
  // The plan's steps refer to the cached clauses; a statement rewritten before planning has a copy of its own.
  bool shares;
};
void PrintTo(const SharedCase& c, std::ostream* out) { *out << c.text; }

const param::QueryParams& shared_params() {
  static const param::QueryParams params{{"name", Value::string("helper")}, {"label", Value::string("Function")}};
  return params;
}

Plan planned_from(const DirGraph& graph, ParseCache& cache, std::string_view text) {
  planner::StatementOptions options;
  options.params = &shared_params();
  options.parse_cache = &cache;
  auto plan = planner::plan_statement(graph, text, options, false, std::nullopt);
  if (!plan) throw std::runtime_error(plan.error().message());
  return *plan->plan;
}

std::shared_ptr<const ParsedStatement> kept_statement(ParseCache& cache, std::string_view text) {
  ParseWork work;
  auto kept = cache.parse_shared(text, work);
  if (!kept) throw std::runtime_error(kept.error().message());
  return *kept;
}

// Every clause of the statement, the bodies of CALL { } and the arms of set operations included.
void collect_clauses(const CypherQuery& query, std::set<const void*>& into) {
  for (const Clause& clause : query.clauses) {
    into.insert(&clause);
    if (const auto* call = clause.as<CallSubqueryClause>()) collect_clauses(*call->body, into);
    if (const auto* arm = clause.as<UnionClause>()) collect_clauses(*arm->query, into);
  }
}

// The clauses the steps and the steps the planner made of their bodies run as written.
void collect_written(const std::vector<PlanStep>& steps, std::vector<const void*>& into) {
  for (const PlanStep& step : steps) {
    if (const void* written = step.written_source()) into.push_back(written);
    if (step.planned_bodies)
      for (const PlannedBody& body : step.planned_bodies->bodies) collect_written(body.steps, into);
  }
}

bool rewrites_a_clause(const std::vector<PlanStep>& steps) {
  for (const PlanStep& step : steps) {
    if (!step.is_fused() && step.written_source() == nullptr) return true;
    if (step.planned_bodies)
      for (const PlannedBody& body : step.planned_bodies->bodies)
        if (rewrites_a_clause(body.steps)) return true;
  }
  return false;
}

class SharedStatements : public SharedCodeGraphTest<SharedCase> {};

TEST_P(SharedStatements, PlansReferToTheCachedClausesAndLeaveThemAsWritten) {
  const SharedCase& c = GetParam();
  ParseCache cache;
  const Plan first = planned_from(*graph_, cache, c.text);
  if (c.rewritten_by_a_pass) {
    ASSERT_TRUE(rewrites_a_clause(first.steps)) << "no pass rewrites a clause here";
  }
  const std::shared_ptr<const ParsedStatement> kept = kept_statement(cache, c.text);
  ASSERT_EQ(cache.parses(), 1u);
  EXPECT_EQ(format_query(kept->query), format_query(cypher::testing::parse_ok(c.text)));
  EXPECT_TRUE(kept->query == cypher::testing::parse_ok(c.text)) << "the cached statement was written by a plan";

  const Plan second = planned_from(*graph_, cache, c.text);
  EXPECT_EQ(cache.parses(), 1u);
  EXPECT_EQ(render_steps(second.steps), render_steps(first.steps));

  std::set<const void*> cached;
  collect_clauses(kept->query, cached);
  for (const Plan* plan : {&first, &second}) {
    std::vector<const void*> written;
    collect_written(plan->steps, written);
    ASSERT_FALSE(written.empty());
    for (const void* clause : written) EXPECT_EQ(cached.contains(clause), c.shares) << render_steps(plan->steps);
  }
}

// Sessions of one engine plan at once from the statement its parse cache keeps: each plan is the one a
// statement of its own would make, and the kept statement stays as written.
TEST_P(SharedStatements, PlansMadeAtOnceFromOneCachedStatementAgree) {
  const SharedCase& c = GetParam();
  ParseCache own;
  const std::string expected = render_steps(planned_from(*graph_, own, c.text).steps);
  ParseCache cache;
  (void)planned_from(*graph_, cache, c.text);
  constexpr std::size_t kThreads = 4;
  constexpr std::size_t kPlansEach = 8;
  std::vector<std::vector<std::string>> rendered(kThreads);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t k = 0; k < kPlansEach; ++k)
        rendered[t].push_back(render_steps(planned_from(*graph_, cache, c.text).steps));
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(cache.parses(), 1u);
  for (const std::vector<std::string>& plans : rendered)
    for (const std::string& plan : plans) EXPECT_EQ(plan, expected);
  EXPECT_TRUE(kept_statement(cache, c.text)->query == cypher::testing::parse_ok(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Planner, SharedStatements,
    ::testing::Values(
        SharedCase{"an equality moved into its node",
                   "MATCH (n:Function) WHERE n.name = 'helper' AND size(n.name) > 3 RETURN n.lines", true, true},
        SharedCase{"fixed hops lowered", "MATCH (a:Function)-[:CALLS*2]->(b) RETURN a.name, b.name", true, true},
        SharedCase{"a pattern read from its other end",
                   "MATCH (c:Function)-[:CALLS]->(f:Function {id: 'fn:util'}) RETURN c.name", true, true},
        SharedCase{"a CALL body planned",
                   "CALL () { MATCH (n:Function) WHERE n.name = $name AND size(n.name) > 3 RETURN n.lines AS l } "
                   "RETURN l",
                   true, true},
        SharedCase{"the arms of a UNION planned",
                   "MATCH (n:Function) WHERE n.name = 'helper' AND size(n.name) > 3 RETURN n.name AS l "
                   "UNION MATCH (m:Function)-[:CALLS*2]->(k) RETURN m.name AS l",
                   true, true},
        SharedCase{"nothing rewritten", "MATCH (n:Function) RETURN n.name ORDER BY n.name", false, true},
        SharedCase{"a label parameter put in", "MATCH (n:$label) WHERE n.name = $name RETURN n.lines", false,
                   false}),
    [](const auto& info) { return cypher::testing::case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
