#pragma once

#include <string>
#include <vector>

#include "graph/languages/cypher/plan/plan_step.hpp"

// The short names a clause or plan step goes by wherever a person reads about it: the rows of an EXPLAIN plan, PROFILE
// statistics and the budget and timeout messages of the clause pipeline.
namespace tessel::graph::languages::cypher::statement {

// The labels written on the node patterns of the patterns (each node's label, or all its alternatives), in order
// of appearance; nodes without a label add nothing.
std::vector<std::string> clause_pattern_labels(const std::vector<Pattern>& patterns);

std::string clause_display_label(const Clause& clause);
std::string clause_display_label(const PlanStep& step);

}  // namespace tessel::graph::languages::cypher::statement
