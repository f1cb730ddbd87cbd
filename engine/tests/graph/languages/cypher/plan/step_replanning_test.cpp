// What a pass plans of a kept clause becomes the clause its step runs, of the same kind and with every part the
// pass left alone, while the clause as written stays as it was written.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "../cypher_test_support.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

namespace tessel::graph::languages::cypher {
namespace {

std::string clause_text(const Clause& clause) {
  CypherQuery one;
  one.clauses.push_back(clause);
  return format_query(one);
}

// The condition `MATCH (b) WHERE <text> RETURN b` is written with.
Predicate condition(const std::string& text) {
  const CypherQuery q = testing::parse_ok("MATCH (b) WHERE " + text + " RETURN b");
  const auto* where = q.clauses.size() > 1 ? q.clauses[1].as<WhereClause>() : nullptr;
  if (where == nullptr) {
    ADD_FAILURE() << "no WHERE in: " << text;
    return Predicate{pred::IsNull{Expression{expr::Literal{}}}};
  }
  return where->predicate;
}

// Plans the step's match with the condition `text` in place of the one it has.
std::function<void(PlanStep&)> match_tested_by(const char* text) {
  return [text](PlanStep& step) {
    StepMatch match = step.planned_match();
    match.condition = condition(text);
    step.plan_match(std::move(match));
  };
}

// Plans the step's projection with the condition `text`, or with none where `text` is null.
std::function<void(PlanStep&)> projection_tested_by(const char* text) {
  return [text](PlanStep& step) {
    StepProjection projection = step.planned_projection();
    projection.condition.reset();
    if (text != nullptr) projection.condition = condition(text);
    step.plan_projection(std::move(projection));
  };
}

struct ReplanCase {
  const char* label;
  const char* statement;
  std::size_t step;
  std::function<void(PlanStep&)> plan;
  // The clause the step then runs, as a statement of that one clause reads.
  const char* planned;
};
void PrintTo(const ReplanCase& c, std::ostream* os) { *os << c.label; }

class StepReplanning : public ::testing::TestWithParam<ReplanCase> {};

TEST_P(StepReplanning, RunsWhatWasPlannedAndKeepsTheClauseAsWritten) {
  const ReplanCase& c = GetParam();
  Plan plan = testing::plan_ok(c.statement);
  ASSERT_LT(c.step, plan.steps.size());
  const std::string written = clause_text(testing::parse_ok(c.statement).clauses[c.step]);
  // A copy made before the pass shares the step's parts as the statement wrote them.
  const Plan before = plan;
  PlanStep& step = plan.steps[c.step];
  c.plan(step);
  ASSERT_TRUE(clause_standing_for(step));
  EXPECT_EQ(clause_text(*clause_standing_for(step)), c.planned);
  EXPECT_EQ(step.written_source(), nullptr);
  ASSERT_NE(before.steps[c.step].written_source(), nullptr);
  EXPECT_EQ(clause_text(*clause_standing_for(before.steps[c.step])), written);
}

INSTANTIATE_TEST_SUITE_P(
    Plan, StepReplanning,
    ::testing::Values(
        ReplanCase{"OptionalMatchStaysOptional", "MATCH (a) OPTIONAL MATCH (a)-[:R]->(b) WHERE b.x = 1 RETURN b", 1,
                   match_tested_by("b.y = 2"), "OPTIONAL MATCH (a)-[:R]->(b) WHERE b.y = 2"},
        ReplanCase{"MatchKeepsItsPathsAndCondition", "OPTIONAL MATCH p = (a)-[:R]->(b) WHERE a.x = 1 RETURN p", 0,
                   [](PlanStep& step) { step.plan_match(step.planned_match()); },
                   "OPTIONAL MATCH p = (a)-[:R]->(b) WHERE a.x = 1"},
        ReplanCase{"MatchConditionKeepsThePatterns", "OPTIONAL MATCH p = (a)-[:R]->(b) WHERE a.x = 1 RETURN p", 0,
                   [](PlanStep& step) { step.plan_condition(condition("b.y = 2")); },
                   "OPTIONAL MATCH p = (a)-[:R]->(b) WHERE b.y = 2"},
        ReplanCase{"WhereStaysWhere", "MATCH (a) WHERE a.x = 1 RETURN a", 1,
                   [](PlanStep& step) { step.plan_condition(condition("b.y = 2")); }, "WHERE b.y = 2"},
        ReplanCase{"FilterStaysFilter", "MATCH (a) FILTER a.x = 1 RETURN a", 1,
                   [](PlanStep& step) { step.plan_condition(condition("b.y = 2")); }, "FILTER b.y = 2"},
        ReplanCase{"WithKeepsDistinctAndTakesTheConditionAsWhere",
                   "MATCH (a) WITH DISTINCT a WHERE a.x = 1 RETURN a", 1, projection_tested_by("a.y = 2"),
                   "WITH DISTINCT a WHERE a.y = 2"},
        ReplanCase{"WithDropsItsCondition", "MATCH (a) WITH DISTINCT a WHERE a.x = 1 RETURN a", 1,
                   projection_tested_by(nullptr), "WITH DISTINCT a"},
        ReplanCase{"ReturnKeepsDistinctAndHaving", "MATCH (a) RETURN DISTINCT a.k AS k, count(*) AS c HAVING c > 1", 1,
                   [](PlanStep& step) { step.plan_projection(step.planned_projection()); },
                   "RETURN DISTINCT a.k AS k, count(*) AS c HAVING c > 1"}),
    [](const auto& info) { return std::string(info.param.label); });

// A copy of a plan shares what its steps planned; planning either again leaves the other as it was.
TEST(StepReplanning, PlanningACopyAgainLeavesTheOriginal) {
  Plan original = testing::plan_ok("MATCH (a) WHERE a.x = 1 RETURN a");
  original.steps[1].plan_condition(condition("a.y = 2"));
  Plan copy = original;
  EXPECT_EQ(copy.steps[1].kept_condition(), original.steps[1].kept_condition());
  copy.steps[1].plan_condition(condition("a.z = 3"));
  EXPECT_EQ(clause_text(*clause_standing_for(original.steps[1])), "WHERE a.y = 2");
  EXPECT_EQ(clause_text(*clause_standing_for(copy.steps[1])), "WHERE a.z = 3");
}

}  // namespace
}  // namespace tessel::graph::languages::cypher
