// A kept CALL { } subquery is read through its record: how the body imports and the names it lists, the body as
// written, the steps the planner made of it, what the subquery adds to the scope, whether it keeps the rest of
// a LOAD CSV statement from running in batches, and the clause it stands for.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "../cypher_test_support.hpp"
#include "kept_step_text.hpp"
#include "graph/languages/cypher/executor/operators/clause_label.hpp"
#include "graph/languages/cypher/executor/operators/load_csv/load_csv_batches.hpp"
#include "graph/languages/cypher/parser/cypher_text.hpp"
#include "graph/languages/cypher/planner/planning.hpp"
#include "graph/languages/cypher/statement/query_text_embedding.hpp"
#include "support/shared_graphs.hpp"

namespace tessel::graph::languages::cypher {
namespace {

std::string import_text(const SubqueryImport& import) {
  std::string out;
  switch (import.kind) {
    case SubqueryImport::Kind::Legacy: out = "by the body's WITH"; break;
    case SubqueryImport::Kind::Named: out = "listed"; break;
    case SubqueryImport::Kind::All: out = "every name"; break;
    case SubqueryImport::Kind::Empty: out = "none"; break;
  }
  for (const std::string& name : import.names) out += " " + name;
  return out;
}

std::string labels_of(const std::vector<PlanStep>* steps) {
  if (steps == nullptr) return "unplanned";
  std::string out;
  for (const PlanStep& step : *steps) out += (out.empty() ? "" : ", ") + statement::clause_display_label(step);
  return out;
}

// What the CALL { } view and its readers give for the step at `at`, one a line; the scope grows over the steps up
// to it.
std::string subquery_views_of(const std::vector<PlanStep>& steps, std::size_t at) {
  const PlanStep& step = steps[at];
  std::string out = "kept subquery: ";
  if (const KeptCallSubquery subquery = step.kept_call_subquery()) {
    const CallSubqueryParts parts = *subquery;
    out += import_text(parts.import) + "\nbody: " + format_query(parts.body) +
           "\nplanned body: " + labels_of(planned_body(step.planned_bodies.get(), 0));
  } else {
    out += "-";
  }
  const std::string names = testing::scope_after_text(steps, at);
  const std::string standing = testing::standing_for_text(step);
  const std::optional<std::string> blocker =
      statement::load_csv_batch_blocker(std::span<const PlanStep>(steps).subspan(at));
  return out + "\nkeeps CALL { }: " + (step.keeps<CallSubqueryClause>() ? "yes" : "no") +
         "\nlabel: " + statement::clause_display_label(step) + "\nscope after: " + names +
         "\nbatches blocked from here: " + blocker.value_or("no") + "\nstands for: " + standing;
}

using SubqueryCase = testing::StepViewCase;

class CallSubqueryStepViews : public ::testing::TestWithParam<SubqueryCase> {};

TEST_P(CallSubqueryStepViews, ReadTheRecordAsTheSubqueryRuns) {
  const SubqueryCase& c = GetParam();
  const Plan plan = testing::planned_on_an_empty_graph(c.statement, {});
  ASSERT_LT(c.step, plan.steps.size());
  EXPECT_EQ(subquery_views_of(plan.steps, c.step), c.views);
}

INSTANTIATE_TEST_SUITE_P(
    Plan, CallSubqueryStepViews,
    ::testing::Values(
        SubqueryCase{"ImportsNothing", "CALL { RETURN 1 AS one } RETURN one", 0,
                     "kept subquery: by the body's WITH\nbody: RETURN 1 AS one\nplanned body: Return\n"
                     "keeps CALL { }: yes\nlabel: CallSubquery\nscope after: one\n"
                     "batches blocked from here: a CALL { } subquery crosses the LOAD CSV batch boundary\n"
                     "stands for: CALL { RETURN 1 AS one }"},
        SubqueryCase{"ImportsAnEmptyList", "UNWIND [1] AS x CALL () { RETURN 2 AS two } RETURN x, two", 1,
                     "kept subquery: none\nbody: RETURN 2 AS two\nplanned body: Return\nkeeps CALL { }: yes\n"
                     "label: CallSubquery\nscope after: x, two\n"
                     "batches blocked from here: a CALL { } subquery crosses the LOAD CSV batch boundary\n"
                     "stands for: CALL () { RETURN 2 AS two }"},
        // The importing WITH is the import's: the body starts after it; the clause made anew writes it back.
        SubqueryCase{"ImportsOneByItsWith", "UNWIND [1, 2] AS x CALL { WITH x RETURN x * 2 AS y } RETURN y", 1,
                     "kept subquery: by the body's WITH x\nbody: RETURN x * 2 AS y\nplanned body: Return\n"
                     "keeps CALL { }: yes\nlabel: CallSubquery\nscope after: x, y\n"
                     "batches blocked from here: a CALL { } subquery crosses the LOAD CSV batch boundary\n"
                     "stands for: CALL { WITH x RETURN x * 2 AS y }"},
        SubqueryCase{"ImportsSeveralListed",
                     "UNWIND [1] AS a UNWIND [2] AS b UNWIND [3] AS c CALL (a, c) { RETURN a + c AS s } RETURN s", 3,
                     "kept subquery: listed a c\nbody: RETURN a + c AS s\nplanned body: Return\nkeeps CALL { }: yes\n"
                     "label: CallSubquery\nscope after: a, b, c, s\n"
                     "batches blocked from here: a CALL { } subquery crosses the LOAD CSV batch boundary\n"
                     "stands for: CALL (a, c) { RETURN a + c AS s }"},
        SubqueryCase{"ImportsEveryName", "UNWIND [1] AS x UNWIND [2] AS z CALL (*) { RETURN x + z AS y } RETURN y", 2,
                     "kept subquery: every name\nbody: RETURN x + z AS y\nplanned body: Return\nkeeps CALL { }: yes\n"
                     "label: CallSubquery\nscope after: x, z, y\n"
                     "batches blocked from here: a CALL { } subquery crosses the LOAD CSV batch boundary\n"
                     "stands for: CALL (*) { RETURN x + z AS y }"},
        // The body's chain of set operations: its arms return the columns the subquery adds.
        SubqueryCase{"UnionBody", "CALL { RETURN 1 AS v UNION RETURN 2 AS v } RETURN v", 0,
                     "kept subquery: by the body's WITH\nbody: RETURN 1 AS v UNION RETURN 2 AS v\n"
                     "planned body: Return, Union\nkeeps CALL { }: yes\nlabel: CallSubquery\nscope after: v\n"
                     "batches blocked from here: a CALL { } subquery crosses the LOAD CSV batch boundary\n"
                     "stands for: CALL { RETURN 1 AS v UNION RETURN 2 AS v }"},
        // The inner subquery is a record among the outer body's planned steps.
        SubqueryCase{"NestedSubquery", "CALL { CALL { RETURN 1 AS a } RETURN a + 1 AS b } RETURN b", 0,
                     "kept subquery: by the body's WITH\nbody: CALL { RETURN 1 AS a } RETURN a + 1 AS b\n"
                     "planned body: CallSubquery, Return\nkeeps CALL { }: yes\nlabel: CallSubquery\nscope after: b\n"
                     "batches blocked from here: a CALL { } subquery crosses the LOAD CSV batch boundary\n"
                     "stands for: CALL { CALL { RETURN 1 AS a } RETURN a + 1 AS b }"},
        // The subquery after a load keeps the statement from running in batches.
        SubqueryCase{"AfterALoad", "LOAD CSV FROM 'f.csv' AS r CALL { WITH r RETURN r[0] AS v } RETURN v", 1,
                     "kept subquery: by the body's WITH r\nbody: RETURN r[0] AS v\nplanned body: Return\n"
                     "keeps CALL { }: yes\nlabel: CallSubquery\nscope after: r, v\n"
                     "batches blocked from here: a CALL { } subquery crosses the LOAD CSV batch boundary\n"
                     "stands for: CALL { WITH r RETURN r[0] AS v }"},
        SubqueryCase{"OtherStep", "UNWIND [1, 2] AS x RETURN x", 0,
                     "kept subquery: -\nkeeps CALL { }: no\nlabel: Unwind\nscope after: x\n"
                     "batches blocked from here: no\nstands for: UNWIND [1, 2] AS x"}),
    [](const auto& info) { return std::string(info.param.label); });

// A subquery compares by what it runs: how it imports, the names it lists and its body each tell two apart, and
// the same text parsed twice, or the clause made anew from the record, compares equal.
using SubqueryPair = testing::StepPairCase;

const PlanStep& first_subquery(const Plan& plan) {
  const auto found = std::find_if(plan.steps.begin(), plan.steps.end(),
                                  [](const PlanStep& step) { return step.kept_call_subquery().has_value(); });
  if (found == plan.steps.end()) throw std::runtime_error("the statement holds no CALL { }");
  return *found;
}

class CallSubqueryStepEquality : public ::testing::TestWithParam<SubqueryPair> {};

TEST_P(CallSubqueryStepEquality, ComparesByWhatItRuns) {
  const SubqueryPair& c = GetParam();
  const Plan left = testing::plan_ok(c.left);
  const Plan right = testing::plan_ok(c.right);
  EXPECT_EQ(first_subquery(left) == first_subquery(right), c.equal);
}

INSTANTIATE_TEST_SUITE_P(
    Plan, CallSubqueryStepEquality,
    ::testing::Values(
        SubqueryPair{"SameText", "UNWIND [1] AS x CALL (x) { RETURN x AS y UNION RETURN 2 AS y } RETURN y",
                     "UNWIND [1] AS x CALL (x) { RETURN x AS y UNION RETURN 2 AS y } RETURN y", true},
        SubqueryPair{"OtherBody", "CALL { RETURN 1 AS v } RETURN v", "CALL { RETURN 2 AS v } RETURN v", false},
        SubqueryPair{"OtherArm", "CALL { RETURN 1 AS v UNION RETURN 2 AS v } RETURN v",
                     "CALL { RETURN 1 AS v UNION RETURN 3 AS v } RETURN v", false},
        SubqueryPair{"NoneOrByTheWith", "CALL () { RETURN 1 AS v } RETURN v", "CALL { RETURN 1 AS v } RETURN v",
                     false},
        SubqueryPair{"ListedOrEveryName", "UNWIND [1] AS x CALL (x) { RETURN 1 AS v } RETURN v",
                     "UNWIND [1] AS x CALL (*) { RETURN 1 AS v } RETURN v", false},
        SubqueryPair{"OtherNameListed", "UNWIND [1] AS x UNWIND [2] AS z CALL (x) { RETURN 1 AS v } RETURN v",
                     "UNWIND [1] AS x UNWIND [2] AS z CALL (z) { RETURN 1 AS v } RETURN v", false}),
    [](const auto& info) { return std::string(info.param.label); });

// The clause made anew from the record becomes a record held alone, which runs and compares as the one written.
TEST(CallSubqueryStepEquality, AClauseMadeAnewComparesAsTheOneWritten) {
  const Plan written = testing::plan_ok("UNWIND [1] AS x CALL (x) { RETURN x + 1 AS y } RETURN y");
  const PlanStep& step = first_subquery(written);
  PlanStep made = step;
  made.plan_embedded_clause(*clause_standing_for(step));
  ASSERT_TRUE(made.kept_call_subquery());
  EXPECT_EQ(made.written_source(), nullptr);
  EXPECT_NE(step.written_source(), nullptr);
  EXPECT_EQ(made, step);
}

// A query text in the body is found and rewritten before a run: in the steps the planner made of the body, and in
// the body as written where the planner left it (the record then holds the rewritten clause).
TEST(CallSubqueryStepTexts, AreRewrittenInTheBodyPlannedOrAsWritten) {
  const dir_graph::SharedGraph graph = tessel::testing::new_empty_graph();
  const param::QueryParams params;
  for (const bool body_planned : {true, false}) {
    SCOPED_TRACE(body_planned ? "body planned" : "body as written");
    planner::StatementOptions options;
    options.params = &params;
    if (!body_planned) options.skip_passes = std::set<std::string>{"optimize_nested_queries"};
    auto planned = planner::plan_statement(*graph, "CALL { MATCH (n) RETURN text_score(n, 'doc', 'graphs') AS s } RETURN s",
                                           options, false, std::nullopt);
    ASSERT_TRUE(planned.has_value()) << planned.error().message();
    Plan plan = *planned->plan;
    ASSERT_EQ(planned_body(plan.steps.front().planned_bodies.get(), 0) != nullptr, body_planned);
    EXPECT_TRUE(statement::has_query_texts(plan));
    auto requests = statement::prepare_query_texts(plan, params);
    ASSERT_TRUE(requests.has_value()) << requests.error();
    ASSERT_EQ(requests->texts.size(), 1u);
    EXPECT_EQ(requests->texts.front().second, "graphs");
    const PlanStep& step = plan.steps.front();
    const std::vector<PlanStep>* body = planned_body(step.planned_bodies.get(), 0);
    const std::string ran = body != nullptr ? render_steps(*body) : testing::standing_for_text(step);
    EXPECT_NE(ran.find("__ts_0"), std::string::npos) << ran;
    EXPECT_EQ(ran.find("graphs"), std::string::npos) << ran;
  }
}

}  // namespace
}  // namespace tessel::graph::languages::cypher
