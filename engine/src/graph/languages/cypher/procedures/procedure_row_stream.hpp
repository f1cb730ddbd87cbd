#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"

// The answer of a procedure that answers one row per result entry, kept as the procedure's own arrays and
// turned into rows a slice at a time. A consumer that needs only a running aggregate, the best k rows or the
// rows a filter keeps then holds the arrays once and a slice of rows, never a row per entry.
namespace tessel::graph::languages::cypher::procedures {

class ProcedureRowStream {
 public:
  // Fills `out` with the rows [from, from + out.size()); `from + out.size()` never passes `rows`. A row of `out` is
  // either empty or holds a row this stream made before: a maker binds the same names on every row it makes, so
  // binding over such a row replaces its payloads in place and leaves it as a fresh row would be.
  using MakeRows = std::function<void(std::size_t from, std::span<executor::ResultRow> out)>;

  // `held_bytes`: what the arrays `make` reads from hold, counted once against the statement's bound.
  ProcedureRowStream(std::size_t rows, std::uint64_t held_bytes, MakeRows make);

  std::size_t size() const noexcept { return rows_; }
  std::uint64_t held_bytes() const noexcept { return held_bytes_; }
  bool done() const noexcept { return next_ == rows_; }

  // The next rows, at most `max_rows`, after a test of the deadline and the cancel flag; none at the end.
  executor::Outcome<std::vector<executor::ResultRow>> next(const executor::CypherExecutor& ex, std::size_t max_rows);

  // As `next`, into `rows`: their count becomes that of the slice, and rows this stream filled before are
  // filled again in place, so that a consumer that only reads each slice allocates no row after the first.
  executor::Status next_into(const executor::CypherExecutor& ex, std::size_t max_rows,
                             std::vector<executor::ResultRow>& rows);

  // Every row not yet taken, the deadline tested before each slice.
  executor::Outcome<std::vector<executor::ResultRow>> rest(const executor::CypherExecutor& ex);

 private:
  std::size_t rows_ = 0;
  std::uint64_t held_bytes_ = 0;
  MakeRows make_;
  std::size_t next_ = 0;
};

// The rows of one slice: small enough that a slice of wide rows stays far below any useful bound, large
// enough that the work per slice hides the cost of starting one.
inline constexpr std::size_t kProcedureSliceRows = 4'096;

}  // namespace tessel::graph::languages::cypher::procedures
