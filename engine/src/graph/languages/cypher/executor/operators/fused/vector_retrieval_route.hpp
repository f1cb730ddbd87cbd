#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/retrieval_report.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// Which nodes of a label a vector_score() top-k keeps, answered from the label's embedding store instead of
// one evaluation per row: through the store's HNSW index where it serves the call as it is, by an exact scan
// of the stored vectors otherwise. The exact scan keeps what the row-by-row ranking keeps, equal scores by the
// earlier node; the index answer is approximate, and used only when
//  - the call does not ask for exact scoring ({exact: true}),
//  - the index covers every stored vector as it stands (a lagging index is never read, and a read statement
//    does not fold changes in),
//  - the index was built for the metric the call scores with (never the Poincare metric),
//  - and, when the statement sees only some of the stored vectors (valid time), the admitted share is large
//    enough for the index to find them (ceil(m * m / n) >= TESSEL_TEMPORAL_VECTOR_EXACT_MAX, default 1500)
//    and its filtered walk finds them within its visit budget.
// Every answer comes with the report of the decision.
namespace tessel::graph::languages::cypher::statement {

// The threshold below which an admitted subset of a store is scanned exactly rather than searched.
inline constexpr std::uint64_t kDefaultTemporalVectorExactMax = 1500;

// TESSEL_TEMPORAL_VECTOR_EXACT_MAX as an unsigned decimal (a leading '+' accepted); anything else, unset or
// overflowing, gives the default.
std::uint64_t temporal_vector_exact_max(const char* setting);

struct RoutedVectorTopK {
  std::vector<executor::NodeIndex> kept;  // ascending: the rows to rank, in the order the MATCH makes them
  executor::RetrievalReport report;
};

// `candidates`: the nodes the MATCH binds for `label`, strictly increasing. Nothing to decline (the call is
// not one the store can answer ahead of the rows: arguments that are not constants, no store, a query the
// row-by-row scoring refuses, a label some node carries beside its own type); the caller then scores row by row, which gives
// the same rows and the same errors. The only errors are the statement deadline's. Rows without a stored
// vector score null and lead a descending ranking, at most k of them, unless only non-null scores are kept.
std::optional<executor::Outcome<RoutedVectorTopK>> route_vector_top_k(const executor::CypherExecutor& ex,
                                                                      std::string_view label,
                                                                      std::span<const executor::NodeIndex> candidates,
                                                                      const expr::FunctionCall& call, std::uint64_t k,
                                                                      bool non_null_only);

}  // namespace tessel::graph::languages::cypher::statement
