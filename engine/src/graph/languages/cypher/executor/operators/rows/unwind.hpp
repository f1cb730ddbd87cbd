#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"

namespace tessel::graph::languages::cypher::statement {

// UNWIND: one row per list element; null or an empty list gives none, any other value one row. With a row cap
// it stops once it has made that many rows (the later clauses keep no more of them).
// Each element is bound to `alias`.
executor::Outcome<executor::ResultSet> execute_unwind(const executor::CypherExecutor& ex, const Expression& expression,
                                                      const std::string& alias, executor::ResultSet input,
                                                      std::optional<std::uint64_t> row_cap = std::nullopt);

}  // namespace tessel::graph::languages::cypher::statement
