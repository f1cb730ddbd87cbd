#pragma once

#include <cstddef>
#include <functional>

#include "graph/languages/cypher/executor/cypher_executor.hpp"

// The row passes that may run on the query pool: the same work per row, on the calling thread for small
// inputs and on the pool for large ones, with the same rows and the same failures either way.
namespace tessel::graph::languages::cypher::executor {

// Rows from which the pre-projection of RETURN items is shared out, by size alone.
inline constexpr std::size_t kParallelProjectionRows = 4096;
// Rows from which ORDER BY computes its sort keys on the pool, when the statement may go parallel.
inline constexpr std::size_t kParallelSortKeyRows = 5000;
// Input rows from which materialised aggregation computes its groups' rows on the pool, when the statement
// may go parallel: grouping by plain variables, and grouping by at least one computed key.
inline constexpr std::size_t kParallelAggregateRows = 20'000;
inline constexpr std::size_t kParallelAggregateRowsComputedKeys = 5000;

// Whether a row pass gated by the statement's parallel permission goes parallel over `rows` rows: the
// permission is given, the storage is not the disk backend (it reads through one pinned arena) and the rows
// are at least `min_rows`.
bool permitted_rows_go_parallel(const CypherExecutor& ex, std::size_t rows, std::size_t min_rows);

// Runs `work(i)` for every row index below `count`, on the query pool when `parallel`, else in order on the
// calling thread. Rows at indexes that are multiples of 4,096 first check the statement's deadline and
// cancel flag. The answer is the first failure: on the calling thread the first failing row's; on the pool
// a deadline or cancel once seen, else the failing row of lowest index among those that ran. `work` may
// only change what belongs to its own row.
Status run_row_region(const CypherExecutor& ex, std::size_t count, bool parallel,
                      const std::function<Status(std::size_t)>& work);

}  // namespace tessel::graph::languages::cypher::executor
