#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "graph/languages/cypher/plan/plan_step.hpp"

namespace tessel::graph::languages::cypher::planner {

// (not anchored, position) of the MATCH clause at `position`: sorted stably by this key, the MATCH clauses
// whose every pattern starts or ends at a node pinned by `id` (equal to a literal or a parameter) come first,
// each group in statement order. Any other clause there, or a position past the end, is a fault of the caller.
std::expected<std::pair<bool, std::size_t>, std::string> anchored_match_order_key(const std::vector<PlanStep>& clauses,
                                                                                   std::size_t position);

}  // namespace tessel::graph::languages::cypher::planner
