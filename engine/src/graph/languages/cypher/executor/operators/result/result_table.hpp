#pragma once

#include <cstddef>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/operators/result/cypher_result.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/pattern/valid_time_diagnostics.hpp"

// The result table made from the rows of a statement's last clause (cypher_result.hpp).
namespace tessel::graph::languages::cypher::statement {

// The rows handed from the last clause turned into the table: with columns, each row's projected values in
// column order (Null where a row lacks one); without columns, the names bound in the first row (nodes, then
// relationships, then values, sorted) with a node's title standing for the node.
CypherResult rows_to_table(const executor::CypherExecutor& ex, executor::ResultSet rows);

// Result sets longer than this are converted on the query pool, whatever the statement's parallel option.
inline constexpr std::size_t kParallelTableRows = 4'095;

// The same conversion under the statement's deadline and cancel flag: a result set with columns and more
// than 4,095 rows is converted a row at a time on the query pool, in row order, testing the deadline and
// then the cancel flag at every 4096th row; it fails with the statement's timeout or cancel text.
executor::Outcome<CypherResult> rows_to_table_checked(const executor::CypherExecutor& ex, executor::ResultSet rows);

}  // namespace tessel::graph::languages::cypher::statement
