#include "graph/languages/cypher/plan/step_match_names.hpp"

#include <utility>

#include "graph/languages/cypher/plan/plan_step.hpp"

namespace tessel::graph::languages::cypher {

namespace {

const MatchClause* kept_match(const Clause& clause) {
  if (const auto* match = clause.as<MatchClause>()) return match;
  if (const auto* optional = clause.as<OptionalMatchClause>()) return &optional->match;
  return nullptr;
}

}  // namespace

StepMatchNames::StepMatchNames(std::shared_ptr<const Clause> clause) : clause_(std::move(clause)) {
  const MatchClause& match = *kept_match(*clause_);
  patterns_ = &match.patterns;
  names_.reserve(match.patterns.size());
  for (const Pattern& pattern : match.patterns) names_.emplace_back(pattern);
}

void decide_match_names(std::vector<PlanStep>& steps) {
  for (PlanStep& step : steps) {
    step.match_names.reset();
    std::shared_ptr<const Clause> clause = step.shared_clause();
    if (clause != nullptr && kept_match(*clause) != nullptr)
      step.match_names = std::make_shared<const StepMatchNames>(std::move(clause));
  }
}

}  // namespace tessel::graph::languages::cypher
