#pragma once

#include <string_view>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/procedure_catalogue.hpp"

namespace tessel::graph::languages::cypher::procedures {

// Runs the read procedure once per input row (once when there are none) with the clause's arguments
// evaluated against that row, and joins each answered row to its input row. `lookup` is the name the
// dispatcher matches (lower case, no "tessel." prefix); `entry` its catalogue entry; `items` the resolved
// YIELD list.
executor::Outcome<executor::ResultSet> run_read_procedure(const executor::CypherExecutor& ex, std::string_view lookup,
                                                          const ProcedureNames& entry, const CallClause& clause,
                                                          const std::vector<YieldItem>& items,
                                                          executor::ResultSet input);

}  // namespace tessel::graph::languages::cypher::procedures
