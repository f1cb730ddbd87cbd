#include "graph/languages/cypher/plan/step_match_names.hpp"

#include <memory>
#include <variant>

#include "graph/languages/cypher/plan/plan_step.hpp"

namespace tessel::graph::languages::cypher {

namespace {

const MatchClause* kept_match(const Clause& clause) {
  if (const auto* match = clause.as<MatchClause>()) return match;
  if (const auto* optional = clause.as<OptionalMatchClause>()) return &optional->match;
  return nullptr;
}

}  // namespace

void decide_match_names(std::vector<PlanStep>& steps, MatchNamesStore* store) {
  for (PlanStep& step : steps) {
    step.match_names.reset();
    const Clause* clause = step.clause();
    const MatchClause* match = clause != nullptr ? kept_match(*clause) : nullptr;
    if (match == nullptr) continue;
    if (store == nullptr) {
      step.match_names = std::make_shared<const MatchListNames>(match->patterns);
      continue;
    }
    // A step that runs its clause as written is found by that clause, which every plan of the statement shares.
    const auto* written = std::get_if<WrittenClause>(&step.v);
    const bool as_written = written != nullptr && written->clause.get() == clause;
    step.match_names = store->names_of(match->patterns, as_written ? &written->clause : nullptr);
  }
}

}  // namespace tessel::graph::languages::cypher
