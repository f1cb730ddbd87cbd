/*
 * Tries to run the front of a plan as one pipeline: a stream yields the MATCH rows and the
 * aggregate runner pulls them through a callback. The checks run first, and an empty optional
 * leaves `consumed` untouched. Once the shape fits, a failure comes back as a filled optional
 * holding the error, so the caller can tell it from a shape that does not apply.
 */
#include "graph/languages/cypher/executor/operators/match/streamed_match.hpp"

#include <algorithm>
#include <span>

#include "graph/languages/cypher/executor/operators/match/match_stream.hpp"
#include "graph/languages/cypher/executor/stream/aggregate.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/semantic/match_names_store.hpp"

namespace tessel::graph::languages::cypher::statement {

using executor::Outcome;
using executor::ResultSet;

std::optional<Outcome<ResultSet>> try_streamed_match(const executor::CypherExecutor& ex,
                                                     const std::vector<PlanStep>& clauses, std::vector<bool>& consumed) {
  if (!clauses.front().keeps<MatchClause>()) return std::nullopt;
  const MatchParts match = *clauses.front().kept_match();
  if (match.patterns.size() != 1 || match.where != nullptr || !match.path_assignments.empty() ||
      clauses.front().match_hints.limit || ex.budget.max_work_units)
    return std::nullopt;
  // Index of the step that must carry the aggregate: 1 right after the MATCH, 2 when a WHERE step
  // stands between them.
  std::size_t start = 1;
  executor::expression::StepWhere predicate;
  if (start < clauses.size()) {
    if (clauses[start].keeps<WhereClause>()) {
      predicate = executor::expression::StepWhere(*clauses[start].kept_condition(),
                                                  clauses[start].prepared_where(WhereSlot::Clause));
      ++start;
    }
  }
  if (start >= clauses.size() || clauses[start].streaming_aggregate == nullptr) return std::nullopt;
  auto plan = executor::stream::streaming_aggregate_run(*clauses[start].streaming_aggregate,
                                                        std::span<const PlanStep>(clauses).subspan(start));
  if (!plan) return Outcome<ResultSet>(executor::fail(std::move(plan.error())));
  const MatchListNames* planned_names = clauses.front().match_names.get();
  MatchRowStream stream(ex, match.patterns.front(), predicate, pattern_hints_of(clauses.front().match_hints, 0),
                        planned_names != nullptr ? &planned_names->of(0) : nullptr);
  // The callback holds `stream` by reference, so the stream has to live until the aggregate run
  // has returned.
  const executor::stream::RowSource source = [&stream]() { return stream.next(); };
  auto output = executor::stream::execute_streaming_aggregate(ex, std::move(*plan), source);
  if (!output) return Outcome<ResultSet>(executor::fail(std::move(output.error())));
  // `clauses_done` counts from `start`: with `start` 2 and one clause done, entries 0 to 2 are
  // marked.
  for (std::size_t i = 0; i < std::min(clauses.size(), start + output->clauses_done); ++i) consumed[i] = true;
  return Outcome<ResultSet>(std::move(output->result));
}

}  // namespace tessel::graph::languages::cypher::statement
