/*
 * Hands out a procedure's answer in slices, calling the stored maker for each range of entries.
 * One cursor, next_, is shared by the single-slice calls and by the call that drains the
 * remainder, so they can be mixed and no entry is handed out twice. The deadline is tested before
 * rows are made.
 */
#include "graph/languages/cypher/procedures/procedure_row_stream.hpp"

#include <algorithm>
#include <utility>

namespace tessel::graph::languages::cypher::procedures {

ProcedureRowStream::ProcedureRowStream(std::size_t rows, std::uint64_t held_bytes, MakeRows make)
    : rows_(rows), held_bytes_(held_bytes), make_(std::move(make)) {}

executor::Outcome<std::vector<executor::ResultRow>> ProcedureRowStream::next(const executor::CypherExecutor& ex,
                                                                            std::size_t max_rows) {
  std::vector<executor::ResultRow> rows;
  if (auto ok = next_into(ex, max_rows, rows); !ok) return executor::fail(std::move(ok.error()));
  return rows;
}

executor::Status ProcedureRowStream::next_into(const executor::CypherExecutor& ex, std::size_t max_rows,
                                               std::vector<executor::ResultRow>& rows) {
  if (auto ok = executor::check_deadline_now(ex.deadline); !ok) return executor::fail(std::move(ok.error()));
  const std::size_t count = std::min(max_rows, rows_ - next_);
  // Resizing comes before the empty return so that rows left from the previous slice are dropped
  // at the end.
  rows.resize(count);
  if (count == 0) return {};
  make_(next_, rows);
  next_ += count;
  return {};
}

executor::Outcome<std::vector<executor::ResultRow>> ProcedureRowStream::rest(const executor::CypherExecutor& ex) {
  std::vector<executor::ResultRow> rows(rows_ - next_);
  std::size_t filled = 0;
  while (!done()) {
    if (auto ok = executor::check_deadline_now(ex.deadline); !ok) return executor::fail(std::move(ok.error()));
    const std::size_t count = std::min(kProcedureSliceRows, rows_ - next_);
    // next_ counts from the start of the answer, filled from the start of this vector: with 100
    // rows already taken, the first call makes entry 100 into rows[0].
    make_(next_, std::span<executor::ResultRow>(rows).subspan(filled, count));
    next_ += count;
    filled += count;
  }
  return rows;
}

}  // namespace tessel::graph::languages::cypher::procedures
