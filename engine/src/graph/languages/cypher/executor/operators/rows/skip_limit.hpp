#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

namespace tessel::graph::languages::cypher::statement {

// SKIP and LIMIT: the count must evaluate to a non-negative Int64.
executor::Outcome<executor::ResultSet> execute_skip_limit(const executor::CypherExecutor& ex, const Expression& count,
                                                          bool is_limit, executor::ResultSet input);

}  // namespace tessel::graph::languages::cypher::statement
