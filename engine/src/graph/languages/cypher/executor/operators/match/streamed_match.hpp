#pragma once

#include <optional>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

namespace tessel::graph::languages::cypher::statement {

// A statement that opens with one MATCH feeding an aggregation the streaming runner accepts: the MATCH rows
// go straight into the running aggregates and are never held together. Marks the clauses it ran as consumed;
// none when the shape does not apply.
std::optional<executor::Outcome<executor::ResultSet>> try_streamed_match(const executor::CypherExecutor& ex,
                                                                         const std::vector<PlanStep>& steps,
                                                                         std::vector<bool>& consumed);

}  // namespace tessel::graph::languages::cypher::statement
