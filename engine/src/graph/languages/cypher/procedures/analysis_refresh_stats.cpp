// refresh_stats: the per-(source type, connection type, target type) edge counts, recomputed.
#include <algorithm>
#include <tuple>

#include "graph/dir_graph/cached_values.hpp"
#include "graph/languages/cypher/procedures/analysis_support.hpp"

namespace tessel::graph::languages::cypher::procedures::analysis {

using datatypes::Value;

ProcedureRows refresh_stats(const executor::CypherExecutor& ex, std::string_view name,
                            const std::vector<YieldItem>& items) {
  // Tested before the caches are dropped, so a rejected call leaves them as they were.
  if (!yields(items, "src_type") && !yields(items, "edge_type") && !yields(items, "tgt_type") &&
      !yields(items, "count"))
    return executor::fail(call_prefix(name) +
                          "must YIELD at least one of 'src_type', 'edge_type', 'tgt_type', 'count'.");
  const dir_graph::DirGraph& graph = *ex.graph;
  // The caches sit behind their own locks, so a reader may drop and refill them.
  dir_graph::invalidate_edge_caches(graph);
  // Has to follow the invalidation: counts taken before it could still be the cached ones this
  // procedure exists to replace.
  std::vector<dir_graph::ConnectivityTriple> triples = dir_graph::compute_type_connectivity(graph);
  // Fixes the row order by source type, then connection type, then target type, so (A, X, C) comes
  // before (A, Y, B). The result then does not depend on the order in which the triples were
  // computed.
  std::sort(triples.begin(), triples.end(), [](const auto& a, const auto& b) {
    return std::tie(a.src, a.conn, a.tgt) < std::tie(b.src, b.conn, b.tgt);
  });
  std::vector<executor::ResultRow> rows;
  rows.reserve(triples.size());
  for (const dir_graph::ConnectivityTriple& triple : triples) {
    // The row is built in place inside the reserved vector, and the reference is used only until
    // the next round.
    executor::ResultRow& row = rows.emplace_back();
    bind_yielded(row, items, "src_type", Value::string(triple.src));
    bind_yielded(row, items, "edge_type", Value::string(triple.conn));
    bind_yielded(row, items, "tgt_type", Value::string(triple.tgt));
    bind_yielded(row, items, "count", Value::int64(static_cast<std::int64_t>(triple.count)));
  }
  return rows;
}

}  // namespace tessel::graph::languages::cypher::procedures::analysis
