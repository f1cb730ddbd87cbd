#include "graph/languages/cypher/plan/step_match_names.hpp"

#include <memory>
#include <variant>

#include "graph/languages/cypher/plan/plan_step.hpp"

namespace tessel::graph::languages::cypher {

void decide_match_names(std::vector<PlanStep>& steps, MatchNamesStore* store) {
  for (PlanStep& step : steps) {
    step.match_names.reset();
    const auto* match = std::get_if<MatchStep>(&step.v);
    if (match == nullptr) continue;
    const MatchParts parts = match->parts();
    if (store == nullptr) {
      step.match_names = std::make_shared<const MatchListNames>(parts.patterns);
      continue;
    }
    // A step that runs its patterns as written is found by the clause holding them, which every plan of the
    // statement shares.
    step.match_names = store->names_of(parts.patterns, match->holder().written());
  }
}

}  // namespace tessel::graph::languages::cypher
