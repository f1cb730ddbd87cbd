#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "graph/languages/cypher/parser/cypher_text.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/planner/planning.hpp"
#include "support/shared_graphs.hpp"

// What the view tables of the plan's records share: a row's shape, and what they print of any step (the scope
// the steps give up to it, and the clause it stands for).
namespace tessel::graph::languages::cypher::testing {

// A row of a view table: the statement, the position of the step whose views are read, and what they give.
struct StepViewCase {
  const char* label;
  const char* statement;
  std::size_t step;
  const char* views;
};
inline void PrintTo(const StepViewCase& c, std::ostream* os) { *os << c.label; }

// A row of an equality table: two statements, and whether their steps compare equal.
struct StepPairCase {
  const char* label;
  const char* left;
  const char* right;
  bool equal;
};
inline void PrintTo(const StepPairCase& c, std::ostream* os) { *os << c.label; }

// The statement as the planner plans it on an empty graph with `params`; throws the planner's message where it
// refuses the statement.
inline Plan planned_on_an_empty_graph(std::string_view text, const param::QueryParams& params) {
  const dir_graph::SharedGraph graph = tessel::testing::new_empty_graph();
  planner::StatementOptions options;
  options.params = &params;
  auto planned = planner::plan_statement(*graph, text, options, false, std::nullopt);
  if (!planned) throw std::runtime_error(planned.error().message());
  return *planned->plan;
}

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
