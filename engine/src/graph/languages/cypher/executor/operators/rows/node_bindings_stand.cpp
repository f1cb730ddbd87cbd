/*
 * Decides by a forward scan over plan steps, reading no rows, whether nodes may travel as bare
 * bindings. The scan asks of each step whether it reads through bindings and stops at the first
 * projection.
 */
#include "graph/languages/cypher/executor/operators/rows/node_bindings_stand.hpp"

#include <algorithm>

#include "graph/languages/cypher/parser/grammar.hpp"

namespace tessel::graph::languages::cypher::statement {

namespace {

bool projects_star(const std::vector<ReturnItem>& items) {
  return std::any_of(items.begin(), items.end(),
                     [](const ReturnItem& item) { return item.expression.as<expr::Star>() != nullptr; });
}

// The projections that end the life of a name passed on by a WITH: a bare item makes its value again.
bool is_projection(const PlanStep& clause) {
  return clause.kept_projection() || fused_projection(clause) != nullptr;
}

}  // namespace

bool reads_nodes_through_bindings(const PlanStep& step) {
  if (step.keeps<WhereClause>() || step.keeps<OrderByClause>() || step.keeps<SkipClause>() ||
      step.keeps<LimitClause>())
    return true;
  if (const KeptProjection projection = step.kept_projection()) return !projects_star(projection->items);
  if (const StepProjection* projected = fused_projection(step)) return !projects_star(projected->items);
  return false;
}

bool node_bindings_stand_after(const std::vector<PlanStep>& steps, std::size_t position, std::size_t end) {
  for (std::size_t i = position + 1; i < std::min(end, steps.size()); ++i) {
    // Tested before the projection check, so a projection expanding `*` answers false rather than
    // ending the scan with true.
    if (!reads_nodes_through_bindings(steps[i])) return false;
    if (is_projection(steps[i])) return true;
  }
  // No projection was met: with position 1 and end 3, a lone LIMIT at step 2 gives false.
  return false;
}

}  // namespace tessel::graph::languages::cypher::statement
