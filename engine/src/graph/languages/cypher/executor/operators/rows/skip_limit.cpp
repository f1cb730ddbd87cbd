/*
 * Evaluates one count for the whole row set, then trims the set in place from the back for LIMIT
 * or from the front for SKIP.
 */
#include "graph/languages/cypher/executor/operators/rows/skip_limit.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "graph/languages/cypher/executor/expression/evaluate.hpp"

namespace tessel::graph::languages::cypher::statement {

using executor::Outcome;
using executor::ResultRow;
using executor::ResultSet;

Outcome<ResultSet> execute_skip_limit(const executor::CypherExecutor& ex, const Expression& count, bool is_limit,
                                      ResultSet input) {
  // The empty row means the count cannot draw on a value of any input row.
  auto v = executor::expression::evaluate_expression(ex, count, ResultRow{});
  if (!v) return executor::fail(std::move(v.error()));
  if (!v->is(datatypes::ValueKind::Int64) || v->as_int64() < 0)
    // A syntax error although a parameter gave the count: Cypher classes the count's form, not when it is known.
    return executor::fail(executor::CypherErrorClass::Syntax, is_limit ? "LIMIT requires a non-negative integer"
                                                                       : "SKIP requires a non-negative integer");
  const auto n = static_cast<std::uint64_t>(v->as_int64());
  if (is_limit) {
    // The guard keeps resize from appending blank rows: LIMIT 10 over 3 rows leaves 3.
    if (n < input.rows.size()) input.rows.resize(n);
  } else if (n >= input.rows.size()) {
    input.rows.clear();
  } else {
    // Here n is below the row count, so the end iterator stays in range; SKIP 2 of 5 keeps the
    // last 3.
    input.rows.erase(input.rows.begin(), input.rows.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return input;
}

}  // namespace tessel::graph::languages::cypher::statement
