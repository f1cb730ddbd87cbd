#pragma once

#include <string_view>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/procedures/procedure_rows.hpp"

namespace tessel::graph::languages::cypher::procedures {

// `db.property_stats` and `db.property_uniqueness`: one scan of a node type's values of one property,
// answered with the value, null and distinct counts or with the uniqueness verdict.
ProcedureRows property_statistics_rows(const executor::CypherExecutor& ex, std::string_view name,
                                       const ProcedureArgs& args, const std::vector<YieldItem>& items);

}  // namespace tessel::graph::languages::cypher::procedures
