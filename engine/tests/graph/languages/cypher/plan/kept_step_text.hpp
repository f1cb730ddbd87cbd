#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "graph/languages/cypher/parser/cypher_text.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// What the view tables of the plan's records print of any step: the scope the steps give up to it, and the
// clause it stands for.
namespace tessel::graph::languages::cypher::testing {

// The names in scope after the step at `at`, the scope grown over the steps up to it; the error where it fails.
inline std::string scope_after_text(const std::vector<PlanStep>& steps, std::size_t at) {
  std::vector<std::string> scope;
  for (std::size_t i = 0; i <= at; ++i)
    if (auto grown = grow_scope_by(steps[i], scope, {}); !grown) return "scope error: " + grown.error();
  std::string names;
  for (const std::string& name : scope) names += (names.empty() ? "" : ", ") + name;
  return names;
}

// The clause the step stands for, as text; "-" for a step that stands for none.
inline std::string standing_for_text(const PlanStep& step) {
  std::optional<Clause> clause = clause_standing_for(step);
  if (!clause) return "-";
  CypherQuery one;
  one.clauses.push_back(std::move(*clause));
  return format_query(one);
}

}  // namespace tessel::graph::languages::cypher::testing
