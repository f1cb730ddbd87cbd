#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "graph/languages/cypher/plan/plan_step.hpp"

namespace tessel::graph::languages::cypher {

// SKIP + LIMIT when the steps at `at` are a LIMIT, or a SKIP and a LIMIT, both with literal counts (before
// `end`): the rows past that many are never kept. None otherwise.
std::optional<std::uint64_t> literal_skip_limit_rows(const std::vector<PlanStep>& steps, std::size_t at,
                                                     std::size_t end);

}  // namespace tessel::graph::languages::cypher
