#pragma once

#include <vector>

#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"

namespace tessel::graph::languages::cypher::procedures {

// `list_procedures`: one row per catalogue entry in catalogue order (aliases are not listed), with its
// name, its help line and its YIELD columns joined by ", ".
std::vector<executor::ResultRow> procedure_listing_rows(const std::vector<YieldItem>& items);

}  // namespace tessel::graph::languages::cypher::procedures
