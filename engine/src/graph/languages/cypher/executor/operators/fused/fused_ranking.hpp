#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/ordering/top_k.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// The operators of the fused RETURN, ORDER BY, LIMIT clauses. The rows reaching the clause are projected as
// the RETURN they replace would project them; each projected row then offers its sort-key values to a heap
// bounded by the limit, and only the kept rows leave, best first. Keys naming a RETURN column take its value;
// others are evaluated on the projected row, where a failing key sorts as null, exactly as in ORDER BY. Ties
// keep arrival order, as the stable sort of ORDER BY does.
namespace tessel::graph::languages::cypher::statement {

// The same ranking over rows offered in parts: each part is projected and offered to one heap, arrival order
// running on across parts, so the kept rows are those one offer of every part at once would keep. Only the
// kept rows, and the rows later ones pushed out until they outnumber them, are held between parts.
class RankedProjection {
 public:
  RankedProjection(const executor::CypherExecutor& ex, const StepProjection& ret, std::span<const FusedSortKey> keys,
                   std::uint64_t limit);
  RankedProjection(const RankedProjection&) = delete;
  RankedProjection& operator=(const RankedProjection&) = delete;

  executor::Status offer(executor::ResultSet input);
  // The kept rows best first, under the RETURN's columns. Call once, after at least one offer.
  executor::ResultSet finish();

 private:
  // One sort key made ready for the rows: the column it takes its value from, or its folded expression.
  struct RowKey {
    std::optional<std::size_t> column;
    Expression folded;
  };

  const executor::CypherExecutor& ex_;
  const StepProjection& ret_;
  std::span<const FusedSortKey> keys_;
  std::vector<std::string> carried_;
  executor::ordering::TopKHeap heap_;
  bool offered_ = false;
  std::vector<std::string> columns_;
  std::vector<RowKey> row_keys_;
  std::vector<executor::ResultRow> held_;
  std::uint64_t seen_ = 0;
};

executor::Outcome<executor::ResultSet> execute_fused_order_by_top_k(const executor::CypherExecutor& ex,
                                                                    const fused::OrderByTopK& clause,
                                                                    executor::ResultSet input);

// No vector index serves the score here: the call is evaluated per row as the RETURN and ORDER BY would
// evaluate it. With `non_null_only` the rows whose score is null are dropped first, as the WHERE test the
// planner took over did. The statement's retrieval report says the rows were scored exactly, and why.
executor::Outcome<executor::ResultSet> execute_fused_vector_score_top_k(const executor::CypherExecutor& ex,
                                                                        const fused::VectorScoreTopK& clause,
                                                                        executor::ResultSet input);

// The same ranking of rows that a retrieval already chose (and reported): nothing is reported.
executor::Outcome<executor::ResultSet> rank_vector_score_rows(const executor::CypherExecutor& ex,
                                                              const fused::VectorScoreTopK& clause,
                                                              executor::ResultSet input);

// The method a vector_score() call asks for: "per_row" when an argument after the query is not a constant,
// "exact" when its options map sets exact to true, else "auto".
std::string requested_vector_method(const executor::CypherExecutor& ex, const expr::FunctionCall& call);

// The rows are ranked by the clause's sort keys. Where the node text index names the kept rows (see
// text_bm25_short_road.hpp), only those are projected and ranked.
executor::Outcome<executor::ResultSet> execute_fused_text_bm25_top_k(const executor::CypherExecutor& ex,
                                                                     const fused::TextBm25TopK& clause,
                                                                     executor::ResultSet input);

// The ranking of the clause over rows already cut to those it keeps, offered in row order.
executor::Outcome<executor::ResultSet> rank_text_bm25_rows(const executor::CypherExecutor& ex,
                                                           const fused::TextBm25TopK& clause,
                                                           executor::ResultSet rows);

}  // namespace tessel::graph::languages::cypher::statement
