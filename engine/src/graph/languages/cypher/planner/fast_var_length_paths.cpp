/*
 * Decides for each MATCH whether the number of its rows can matter to the projection they flow
 * into. The pass scans forward from the MATCH to the first projection and tests its items; if
 * duplicates are ignored there, the places of the qualifying relationships are added to the step's
 * hints.
 */
#include "graph/languages/cypher/planner/fast_var_length_paths.hpp"

#include <algorithm>
#include <vector>

#include "graph/languages/cypher/ascii_words.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/plan/pathless_var_length.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

bool projection_ignores_duplicates(const std::vector<ReturnItem>& items, bool distinct) {
  // all_of holds for an empty list, so no items must be refused explicitly.
  if (items.empty()) return false;
  return std::all_of(items.begin(), items.end(), [&](const ReturnItem& item) {
    // RETURN DISTINCT a, min(b) passes; RETURN DISTINCT a, count(b) does not, because the count is
    // taken before DISTINCT drops rows.
    if (distinct) return !contains_aggregate(item.expression) || is_duplicate_insensitive_aggregate(item.expression);
    return is_duplicate_insensitive_aggregate(item.expression);
  });
}

// Whether the rows of the MATCH at `position` reach, past clauses that neither count nor cut rows, a
// projection that ignores duplicates.
bool reaches_duplicate_insensitive_projection(const std::vector<PlanStep>& clauses, std::size_t position) {
  for (std::size_t i = position + 1; i < clauses.size(); ++i) {
    const PlanStep& clause = clauses[i];
    if (clause.kept_match() || clause.kept_condition() || clause.keeps<OrderByClause>() ||
        clause.keeps<UnwindClause>())
      continue;
    // The first projection settles the answer, even if a later one is DISTINCT.
    if (const KeptProjection projection = clause.kept_projection())
      return projection_ignores_duplicates(projection->items, projection->distinct);
    return false;
  }
  return false;
}

}  // namespace

bool is_duplicate_insensitive_aggregate(const Expression& expression) {
  // The call must be the whole expression: an aggregate nested inside a larger one gives false.
  const auto* call = expression.as<expr::FunctionCall>();
  if (call == nullptr) return false;
  const std::string name = ascii_lowered(call->name);
  if (name == "min" || name == "max") return true;
  return call->distinct && (name == "count" || name == "collect");
}

void mark_fast_var_length_paths(Plan& query, const PassContext&) {
  std::vector<PlanStep>& clauses = query.steps;
  for (std::size_t i = 0; i + 1 < clauses.size(); ++i) {
    const KeptMatch match = clauses[i].kept_match();
    if (!match || !match->path_assignments.empty()) continue;
    if (!reaches_duplicate_insensitive_projection(clauses, i)) continue;
    std::vector<PatternElementPlace>& places = clauses[i].match_hints.no_path_info;
    append_pathless_var_length_places(match->patterns, places);
    // The list may already hold places, so it is sorted again after appending.
    sort_places(places);
  }
}

}  // namespace tessel::graph::languages::cypher::planner
