#pragma once

#include <string_view>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/procedure_catalogue.hpp"
#include "graph/languages/cypher/procedures/procedure_rows.hpp"

namespace tessel::graph::languages::cypher::procedures {

// The CALL's named arguments evaluated against the row, as the map a procedure reads; empty for none.
executor::Outcome<ProcedureArgs> evaluate_call_arguments(const executor::CypherExecutor& ex,
                                                         const PropertyList& arguments, const executor::ResultRow& row);

// A copy of the input row with every binding of the produced row put in, each replacing one of the same name.
executor::ResultRow merge_yield_row(const executor::ResultRow& input_row, executor::ResultRow&& produced_row);

// Runs the read procedure once per input row (once when there are none) with the call's `arguments`
// evaluated against that row, and joins each answered row to its input row. `lookup` is the name the
// dispatcher matches (lower case, no "tessel." prefix); `entry` its catalogue entry; `items` the resolved
// YIELD list.
executor::Outcome<executor::ResultSet> run_read_procedure(const executor::CypherExecutor& ex, std::string_view lookup,
                                                          const ProcedureNames& entry, const PropertyList& arguments,
                                                          const std::vector<YieldItem>& items,
                                                          executor::ResultSet input);

}  // namespace tessel::graph::languages::cypher::procedures
