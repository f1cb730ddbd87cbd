#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/procedures/procedure_rows.hpp"

// The read-procedure dispatcher: runs a read-only catalogue procedure by name and charges the rows it
// produced against the statement's work budget.
namespace tessel::graph::languages::cypher::procedures {

// `name` is the name as written, lower-cased, without a "tessel." prefix; `items` the resolved YIELD list.
// The deadline and the cancel flag are tested before anything else, arguments included.
ProcedureRows call_graph_procedure(const executor::CypherExecutor& ex, std::string_view name,
                                   const std::vector<YieldItem>& items, const ProcedureArgs& args);

// Each row is one work unit, held against the budget (or the safety ceiling when there is none) without
// adding to the statement's running total.
executor::Status charge_row_work_units(const executor::CypherExecutor& ex, std::string_view name,
                                       std::uint64_t rows);

// Whether this build runs the catalogue procedure (canonical name) on the read path; the others are
// catalogued but answer that they are not available.
bool read_procedure_is_served(std::string_view catalogue_name);

}  // namespace tessel::graph::languages::cypher::procedures
