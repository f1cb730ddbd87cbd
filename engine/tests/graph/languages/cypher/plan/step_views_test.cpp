// Each read-only view of a step answers for the kinds of kept clause it names and for no other, and reads the
// clause as the step runs it: what a pass planned, not what was written.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "../cypher_test_support.hpp"
#include "graph/languages/cypher/parser/cypher_text.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

namespace tessel::graph::languages::cypher {
namespace {

// Renders a condition by wrapping it in a WHERE clause, formatting a query of that one clause and
// cutting off the keyword: "WHERE a.x = 1" becomes "a.x = 1". A null pointer gives "none", which
// the expected texts use for a kept clause that has no condition.
std::string condition_text(const Predicate* condition) {
  if (condition == nullptr) return "none";
  CypherQuery one;
  one.clauses.push_back(Clause(WhereClause{*condition}));
  // The cut is by length, the six characters of the keyword and its space, so it relies on
  // format_query starting a lone WHERE clause with exactly that text.
  return format_query(one).substr(std::string("WHERE ").size());
}

// "-" means the view does not answer for this step, while "none" at the end means it answers but
// the match has no condition. The emptiness test has to come before any use of the arrow.
std::string match_text(const KeptMatch& match) {
  if (!match) return "-";
  return std::to_string(match->patterns.size()) + " patterns, " + std::to_string(match->path_assignments.size()) +
         " paths, " + condition_text(match->where);
}

// The condition is read from `having` for both kinds of projection: a RETURN shows its HAVING
// there, and a WITH shows its WHERE, as in "2 items, all, k = 1".
std::string projection_text(const KeptProjection& projection) {
  if (!projection) return "-";
  return std::to_string(projection->items.size()) + " items, " + (projection->distinct ? "distinct" : "all") + ", " +
         condition_text(projection->having);
}

// What every view gives for the step, one view a line.
std::string views_of(const PlanStep& step) {
  // The order and wording of these seven lines are what every expected text in the table below
  // spells out, so a change here means changing each row. The last two views are tested for null
  // before condition_text is called, because it would turn a view that does not answer into "none"
  // instead of "-".
  return "match: " + match_text(step.kept_match()) + "\nrequired match: " + match_text(step.kept_required_match()) +
         "\nprojection: " + projection_text(step.kept_projection()) +
         "\nreturn: " + projection_text(step.kept_return()) + "\nwith: " + projection_text(step.kept_with()) +
         "\ncondition: " + (step.kept_condition() ? condition_text(step.kept_condition()) : "-") +
         "\nwhere: " + (step.kept_where_condition() ? condition_text(step.kept_where_condition()) : "-");
}

// The condition `MATCH (b) WHERE <text> RETURN b` is written with.
Predicate condition_written(const std::string& text) {
  // The text is only parsed here, so it may name variables the pattern does not bind, as the rows
  // with "a.y = 2" do.
  const CypherQuery q = testing::parse_ok("MATCH (b) WHERE " + text + " RETURN b");
  // The parser keeps the WHERE after a plain MATCH as a clause of its own, hence index 1. The
  // predicate is returned by value, so it outlives the local query.
  return q.clauses.at(1).as<WhereClause>()->predicate;
}

// One row: a statement, the step to look at, an optional change to that step, and the text
// views_of must then give.
struct ViewCase {
  const char* label;
  const char* statement;
  // Zero-based index into the plan's steps. The WHERE after a plain MATCH counts as a step, so
  // "MATCH (a) WHERE a.x = 1 RETURN a" has the WHERE at 1, but the WHERE of an OPTIONAL MATCH
  // stays inside the match step.
  std::size_t step;
  // What a pass plans of the step before the views are read; none leaves it as written.
  std::function<void(PlanStep&)> plan;
  const char* views;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Failures then show the label instead of the raw bytes of the struct.
void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.label; }

class StepViews : public ::testing::TestWithParam<ViewCase> {};

TEST_P(StepViews, AnswerForTheirOwnKindsAsTheStepRunsThem) {
  const ViewCase& c = GetParam();
  Plan plan = testing::plan_ok(c.statement);
  // Stops the test before the indexing below could run past the end of the steps.
  ASSERT_LT(c.step, plan.steps.size());
  // Taken by reference so that the change lands in the plan itself. The fused row assigns a whole
  // new step through it, and the views then read that new step.
  PlanStep& step = plan.steps[c.step];
  // A row with nullptr holds an empty function, and calling one would throw.
  if (c.plan) c.plan(step);
  EXPECT_EQ(views_of(step), c.views);
}

// The lambda at the end turns each label into part of the test name, so labels must be unique and
// hold only characters GoogleTest accepts there. Several statements appear twice, once as written
// and once after a change, so that a difference in the views comes from the change alone.
INSTANTIATE_TEST_SUITE_P(
    Plan, StepViews,
    ::testing::Values(
        ViewCase{"Match", "MATCH p = (a)-[:R]->(b), (c) RETURN p", 0, nullptr,
                 "match: 2 patterns, 1 paths, none\nrequired match: 2 patterns, 1 paths, none\n"
                 "projection: -\nreturn: -\nwith: -\ncondition: -\nwhere: -"},
        ViewCase{"OptionalMatchIsNoRequiredMatch", "MATCH (a) OPTIONAL MATCH (a)-[:R]->(b) WHERE b.x = 1 RETURN b", 1,
                 nullptr,
                 "match: 1 patterns, 0 paths, b.x = 1\nrequired match: -\n"
                 "projection: -\nreturn: -\nwith: -\ncondition: -\nwhere: -"},
        ViewCase{"MatchAsPlanned", "MATCH (a) WHERE a.x = 1 RETURN a", 0,
                 [](PlanStep& step) { step.plan_condition(condition_written("a.y = 2")); },
                 "match: 1 patterns, 0 paths, a.y = 2\nrequired match: 1 patterns, 0 paths, a.y = 2\n"
                 "projection: -\nreturn: -\nwith: -\ncondition: -\nwhere: -"},
        ViewCase{"Where", "MATCH (a) WHERE a.x = 1 RETURN a", 1, nullptr,
                 "match: -\nrequired match: -\nprojection: -\nreturn: -\nwith: -\ncondition: a.x = 1\nwhere: a.x = 1"},
        ViewCase{"WhereAsPlanned", "MATCH (a) WHERE a.x = 1 RETURN a", 1,
                 [](PlanStep& step) { step.plan_condition(condition_written("a.y = 2")); },
                 "match: -\nrequired match: -\nprojection: -\nreturn: -\nwith: -\ncondition: a.y = 2\nwhere: a.y = 2"},
        ViewCase{"FilterIsNoWhere", "MATCH (a) FILTER a.x = 1 RETURN a", 1, nullptr,
                 "match: -\nrequired match: -\nprojection: -\nreturn: -\nwith: -\ncondition: a.x = 1\nwhere: -"},
        ViewCase{"ReturnWithHaving", "MATCH (a) RETURN DISTINCT a.k AS k, count(*) AS c HAVING c > 1", 1, nullptr,
                 "match: -\nrequired match: -\nprojection: 2 items, distinct, c > 1\n"
                 "return: 2 items, distinct, c > 1\nwith: -\ncondition: -\nwhere: -"},
        ViewCase{"WithTakesItsWhereAsTheCondition", "MATCH (a) WITH a, a.k AS k WHERE k = 1 RETURN a", 1, nullptr,
                 "match: -\nrequired match: -\nprojection: 2 items, all, k = 1\nreturn: -\n"
                 "with: 2 items, all, k = 1\ncondition: -\nwhere: -"},
        ViewCase{"WithAsPlanned", "MATCH (a) WITH DISTINCT a WHERE a.x = 1 RETURN a", 1,
                 [](PlanStep& step) {
                   // Starting from the projection the step already has keeps its items and
                   // DISTINCT. Only the condition is dropped, so the view goes from "1 items,
                   // distinct, a.x = 1" to "1 items, distinct, none".
                   StepProjection projection = step.planned_projection();
                   projection.condition.reset();
                   step.plan_projection(std::move(projection));
                 },
                 "match: -\nrequired match: -\nprojection: 1 items, distinct, none\nreturn: -\n"
                 "with: 1 items, distinct, none\ncondition: -\nwhere: -"},
        ViewCase{"OptionalMatchAsPlannedStaysOptional",
                 "MATCH (a) OPTIONAL MATCH (a)-[:R]->(b) WHERE b.x = 1 RETURN b", 1,
                 [](PlanStep& step) { step.plan_condition(condition_written("b.y = 2")); },
                 "match: 1 patterns, 0 paths, b.y = 2\nrequired match: -\n"
                 "projection: -\nreturn: -\nwith: -\ncondition: -\nwhere: -"},
        ViewCase{"FilterAsPlannedStaysFilter", "MATCH (a) FILTER a.x = 1 RETURN a", 1,
                 [](PlanStep& step) { step.plan_condition(condition_written("a.y = 2")); },
                 "match: -\nrequired match: -\nprojection: -\nreturn: -\nwith: -\ncondition: a.y = 2\nwhere: -"},
        ViewCase{"ReturnAsPlannedKeepsItsModifiers", "MATCH (a) RETURN DISTINCT a.k AS k, count(*) AS c HAVING c > 1", 1,
                 [](PlanStep& step) { step.plan_projection(step.planned_projection()); },
                 "match: -\nrequired match: -\nprojection: 2 items, distinct, c > 1\n"
                 "return: 2 items, distinct, c > 1\nwith: -\ncondition: -\nwhere: -"},
        ViewCase{"OtherClause", "UNWIND [1, 2] AS x RETURN x", 0, nullptr,
                 "match: -\nrequired match: -\nprojection: -\nreturn: -\nwith: -\ncondition: -\nwhere: -"},
        ViewCase{"FusedStep", "RETURN 1", 0, [](PlanStep& step) { step = PlanStep(fused::CountAll{}); },
                 "match: -\nrequired match: -\nprojection: -\nreturn: -\nwith: -\ncondition: -\nwhere: -"}),
    [](const auto& info) { return std::string(info.param.label); });

// What the sort, count and unwind views give for the step, and the clause the step stands for.
std::string row_step_views_of(const PlanStep& step) {
  std::string order = "-";
  if (const KeptOrder kept = step.kept_order()) {
    // The placeholder must go first: the loop uses emptiness to decide on the separator, and would
    // otherwise build "-, a.x desc".
    order.clear();
    // Both directions are spelled out, so "a.x DESC, a.y" gives "a.x desc, a.y asc", while the
    // clause text on the last line leaves an ascending sort unmarked.
    for (const OrderItem& item : kept->items)
      order += (order.empty() ? "" : ", ") + format_expression(*item.expression) + (item.ascending ? " asc" : " desc");
  }
  // The return type is written out because the branches return both character pointers and
  // strings, which could not be deduced to one type. A count such as $s has no value at this point
  // and gives "not a literal"; a literal is read as an integer.
  const auto count_text = [](const Expression* count) -> std::string {
    if (count == nullptr) return "-";
    const auto* literal = count->as<expr::Literal>();
    return literal != nullptr ? std::to_string(literal->value.as_int64()) : "not a literal";
  };
  std::string standing = "-";
  // The optional is a local, so its clause can be moved into the one-clause query that
  // format_query needs. A step that stands for no clause keeps the "-".
  if (std::optional<Clause> clause = clause_standing_for(step)) {
    CypherQuery one;
    one.clauses.push_back(std::move(*clause));
    standing = format_query(one);
  }
  std::string unwind = "-";
  if (const KeptUnwind kept = step.kept_unwind()) unwind = format_expression(kept->expression) + " AS " + kept->alias;
  return "order: " + order + "\nskip: " + count_text(step.kept_skip()) + "\nlimit: " + count_text(step.kept_limit()) +
         "\nunwind: " + unwind + "\nstands for: " + standing;
}

// There is no change to apply in these rows: the steps are read just as planning left them.
struct RowStepCase {
  const char* label;
  const char* statement;
  std::size_t step;
  const char* views;
};
void PrintTo(const RowStepCase& c, std::ostream* os) { *os << c.label; }

class RowStepViews : public ::testing::TestWithParam<RowStepCase> {};

// The plan can be const because nothing is planned again. ORDER BY, SKIP and LIMIT are steps of
// their own, so "MATCH (a) RETURN a ORDER BY a.x SKIP 3 LIMIT 5" puts them at 2, 3 and 4.
TEST_P(RowStepViews, AnswerForTheirOwnKindsAsWritten) {
  const RowStepCase& c = GetParam();
  const Plan plan = testing::plan_ok(c.statement);
  ASSERT_LT(c.step, plan.steps.size());
  EXPECT_EQ(row_step_views_of(plan.steps[c.step]), c.views);
}

// The SKIP and LIMIT rows share one statement and differ in the step, which shows that each count
// view stays empty on the other's step.
INSTANTIATE_TEST_SUITE_P(
    Plan, RowStepViews,
    ::testing::Values(
        RowStepCase{"OrderByKeepsEachDirection", "MATCH (a) RETURN a ORDER BY a.x DESC, a.y SKIP 1 LIMIT 2", 2,
                         "order: a.x desc, a.y asc\nskip: -\nlimit: -\nunwind: -\nstands for: ORDER BY a.x DESC, a.y"},
        RowStepCase{"SkipIsNoLimit", "MATCH (a) RETURN a ORDER BY a.x SKIP 3 LIMIT 5", 3,
                         "order: -\nskip: 3\nlimit: -\nunwind: -\nstands for: SKIP 3"},
        RowStepCase{"LimitIsNoSkip", "MATCH (a) RETURN a ORDER BY a.x SKIP 3 LIMIT 5", 4,
                         "order: -\nskip: -\nlimit: 5\nunwind: -\nstands for: LIMIT 5"},
        RowStepCase{"CountAsWritten", "MATCH (a) WITH a SKIP $s RETURN a", 2,
                         "order: -\nskip: not a literal\nlimit: -\nunwind: -\nstands for: SKIP $s"},
        RowStepCase{"UnwindKeepsItsName", "MATCH (a) UNWIND a.tags AS tag RETURN tag", 1,
                         "order: -\nskip: -\nlimit: -\nunwind: a.tags AS tag\nstands for: UNWIND a.tags AS tag"},
        RowStepCase{"OtherStep", "UNWIND [1, 2] AS x RETURN x", 1,
                         "order: -\nskip: -\nlimit: -\nunwind: -\nstands for: RETURN x"}),
    [](const auto& info) { return std::string(info.param.label); });

// Which of the kinds the plan has records of each step is asked to keep, one step a line.
std::string kinds_of(const Plan& plan) {
  // Every kind a step claims is listed, not just the first, so a step answering for two would read
  // "Match OptionalMatch" and fail the comparison.
  std::string out;
  for (const PlanStep& step : plan.steps) {
    std::string kinds;
    // Captures `kinds` by reference; that string is declared inside the loop, so each step starts
    // with an empty list.
    const auto add = [&](bool kept, const char* kind) {
      if (kept) kinds += (kinds.empty() ? "" : " ") + std::string(kind);
    };
    add(step.keeps<MatchClause>(), "Match");
    add(step.keeps<OptionalMatchClause>(), "OptionalMatch");
    add(step.keeps<ReturnClause>(), "Return");
    add(step.keeps<WithClause>(), "With");
    add(step.keeps<WhereClause>(), "Where");
    add(step.keeps<FilterClause>(), "Filter");
    add(step.keeps<OrderByClause>(), "OrderBy");
    add(step.keeps<SkipClause>(), "Skip");
    add(step.keeps<LimitClause>(), "Limit");
    add(step.keeps<UnwindClause>(), "Unwind");
    // A step that claims none of these kinds still gets a "-" line, which keeps the lines matched
    // one to one with the steps.
    out += (out.empty() ? "" : "\n") + (kinds.empty() ? std::string("-") : kinds);
  }
  return out;
}

// No step index is needed, since the expected text covers the whole plan.
struct KindCase {
  const char* label;
  const char* statement;
  const char* kinds;
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.label; }

class StepKinds : public ::testing::TestWithParam<KindCase> {};

// A step made of a clause answers for the kind it was written as, and for no other.
TEST_P(StepKinds, AnswerForTheKindWritten) {
  // Comparing the whole text also checks how many steps the plan has and their order.
  EXPECT_EQ(kinds_of(testing::plan_ok(GetParam().statement)), GetParam().kinds);
}

// The last row has the most steps: the sort and counts after the WITH and those after the RETURN
// each become steps following their projection, eight lines in all.
INSTANTIATE_TEST_SUITE_P(
    Plan, StepKinds,
    ::testing::Values(
        KindCase{"MatchesAndConditions", "MATCH (a) WHERE a.x = 1 OPTIONAL MATCH (a)-[:R]->(b) FILTER b.y = 2 RETURN b",
                 "Match\nWhere\nOptionalMatch\nFilter\nReturn"},
        KindCase{"ProjectionsAndOthers", "UNWIND [1, 2] AS x WITH x AS y RETURN y",
                 "Unwind\nWith\nReturn"},
        KindCase{"SortsAndCounts", "MATCH (a) WITH a ORDER BY a.x SKIP 1 LIMIT 2 RETURN a ORDER BY a.y LIMIT 3",
                 "Match\nWith\nOrderBy\nSkip\nLimit\nReturn\nOrderBy\nLimit"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher
