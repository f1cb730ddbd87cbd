#include "graph/languages/cypher/plan/pipeline_decisions.hpp"

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "graph/languages/cypher/parser/column_text.hpp"
#include "graph/languages/cypher/parser/expression_variables.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/parser/output_columns.hpp"
#include "graph/languages/cypher/plan/literal_row_limit.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

namespace tessel::graph::languages::cypher {

namespace {

bool contains_aggregate_or_call(const ReturnItem& item) {
  return item.expression.as<expr::FunctionCall>() != nullptr || contains_aggregate(item.expression);
}

// The names a WITH at `position` must carry for the WHERE or ORDER BY right after it although it does not
// project them (sorted); empty for anything but a plain, non-aggregating WITH.
std::vector<std::string> names_carried_past(const std::vector<PlanStep>& steps, std::size_t position) {
  if (position >= steps.size()) return {};
  const KeptProjection with = steps[position].kept_with();
  if (!with || with->distinct) return {};
  for (const ReturnItem& item : with->items)
    if (is_star_item(item) || contains_aggregate_or_call(item)) return {};
  std::set<std::string> names;
  if (with->having != nullptr) collect_predicate_variables(*with->having, names);
  for (std::size_t i = position + 1; i < steps.size(); ++i) {
    const PlanStep& c = steps[i];
    if (c.keeps<SkipClause>() || c.keeps<LimitClause>()) continue;
    if (const Predicate* where = c.kept_where_condition()) collect_predicate_variables(*where, names);
    else if (const KeptOrder order = c.kept_order())
      for (const OrderItem& item : order->items) collect_variables(*item.expression, names);
    break;
  }
  for (const ReturnItem& item : with->items) names.erase(return_item_column_name(item));
  return {names.begin(), names.end()};
}

bool reads_carried_names(const PlanStep& step) {
  return step.keeps<WhereClause>() || step.keeps<OrderByClause>() || step.keeps<SkipClause>() ||
         step.keeps<LimitClause>();
}

// The names carried through the WITH before the step at `position` that no step after it can read any more;
// empty where a later step still may, or where no WITH carried any.
std::vector<std::string> names_dropped_after(const std::vector<PlanStep>& steps, std::size_t position) {
  if (!steps[position].keeps<WithClause>() && !reads_carried_names(steps[position])) return {};
  if (position + 1 < steps.size() && reads_carried_names(steps[position + 1])) return {};
  std::size_t origin = position;
  while (origin > 0 && reads_carried_names(steps[origin])) --origin;
  return names_carried_past(steps, origin);
}

// How many rows an UNWIND before `from` needs to make: when only one-to-one WITH projections (no DISTINCT,
// WHERE, aggregate or window) stand between it and a literal LIMIT, with a literal SKIP before that LIMIT or
// not, the rows past SKIP + LIMIT are never kept, so a long list need not be unwound whole. None otherwise.
std::optional<std::uint64_t> unwind_row_cap(const std::vector<PlanStep>& steps, std::size_t from) {
  std::size_t i = from;
  for (; i < steps.size(); ++i) {
    const KeptProjection with = steps[i].kept_with();
    if (!with) break;
    if (with->distinct || with->having != nullptr || steps[i].group_limit) return std::nullopt;
    for (const ReturnItem& item : with->items)
      if (contains_aggregate(item.expression) || item.expression.as<expr::WindowFunction>()) return std::nullopt;
  }
  return literal_skip_limit_rows(steps, i, steps.size());
}

std::vector<std::string> distinct_filter_names(const PlanStep& step) {
  const KeptProjection with = step.kept_with();
  if (!with || !with->distinct || with->having == nullptr) return {};
  for (const ReturnItem& item : with->items)
    if (contains_aggregate(item.expression) || item.expression.as<expr::WindowFunction>() ||
        item.expression.as<expr::Star>())
      return {};
  std::set<std::string> names;
  collect_predicate_variables(*with->having, names);
  for (const ReturnItem& item : with->items) names.erase(return_item_column_name(item));
  return {names.begin(), names.end()};
}

// A shortest-path MATCH takes the WHERE after it too: a condition on the path must reach the search, which looks
// past the shortest walks when the condition turns them all down.
bool takes_next_where(const std::vector<PlanStep>& steps, std::size_t position) {
  const KeptMatch match = steps[position].kept_required_match();
  if (!match || match->patterns.size() != 1 || match->where != nullptr) return false;
  const bool plain_or_shortest =
      match->path_assignments.empty() ||
      (match->path_assignments.size() == 1 && match->path_assignments.front().is_shortest_path);
  return plain_or_shortest && position + 1 < steps.size() && steps[position + 1].keeps<WhereClause>();
}

// The choices around the step at `position`, which is a MATCH, an UNWIND, a WITH or a step that reads the names
// a WITH carried; every other step has none and is passed over without a look at its neighbours.
PipelineDecisions decided_around(const std::vector<PlanStep>& steps, std::size_t position) {
  PipelineDecisions decided;
  const PlanStep& step = steps[position];
  if (step.keeps<MatchClause>()) {
    decided.takes_next_where = takes_next_where(steps, position);
  } else if (step.keeps<UnwindClause>()) {
    decided.unwind_row_cap = unwind_row_cap(steps, position + 1);
  } else if (step.keeps<WithClause>()) {
    decided.carried_names = names_carried_past(steps, position);
    decided.dropped_names = names_dropped_after(steps, position);
    decided.distinct_filter_names = distinct_filter_names(step);
  } else if (reads_carried_names(step)) {
    decided.dropped_names = names_dropped_after(steps, position);
  }
  return decided;
}

bool may_be_decided(const PlanStep& step) {
  return step.keeps<MatchClause>() || step.keeps<UnwindClause>() || step.keeps<WithClause>() ||
         reads_carried_names(step);
}

}  // namespace

void decide_pipeline(std::vector<PlanStep>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    steps[i].decided_pipeline.reset();
    if (!may_be_decided(steps[i])) continue;
    PipelineDecisions decided = decided_around(steps, i);
    if (!decided.empty()) steps[i].decided_pipeline = std::make_shared<const PipelineDecisions>(std::move(decided));
  }
}

std::vector<PlanStep> steps_as_written(const std::vector<Clause>& clauses) {
  std::vector<PlanStep> steps = steps_of_clauses(clauses);
  decide_pipeline(steps);
  return steps;
}

}  // namespace tessel::graph::languages::cypher
