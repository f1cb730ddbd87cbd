/*
 * Runs a node scan and the RETURN that aggregates it as one operator. Candidates for the node
 * pattern feed a source that hands out passing rows one at a time; the streaming aggregation pulls
 * from it when it accepts the RETURN, and otherwise the rows are collected first and projected
 * together.
 */
#include "graph/languages/cypher/statement/fused_node_scan.hpp"

#include <span>

#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/projection/return_clause.hpp"
#include "graph/languages/cypher/executor/stream/aggregate.hpp"
#include "graph/languages/cypher/statement/node_scan_source.hpp"

namespace tessel::graph::languages::cypher::statement {

using executor::Outcome;
using executor::ResultRow;
using executor::ResultSet;

Outcome<ResultSet> execute_fused_node_scan_aggregate(const executor::CypherExecutor& ex,
                                                     const fused::NodeScanAggregate& clause) {
  const NodePattern* node = scanned_node_pattern(*clause.match_clause);
  if (node == nullptr) return executor::fail("FusedNodeScanAggregate: expected node pattern");
  auto candidates = fused_scan_candidates(ex, *node, "fused node-scan aggregate");
  if (!candidates) return executor::fail(std::move(candidates.error()));
  const Predicate* predicate = clause.where_predicate ? &**clause.where_predicate : nullptr;
  NodeScanSource source(ex, *node, predicate, std::move(*candidates));

  const Clause return_clause(*clause.return_clause);
  // The plan is made before any row is pulled, so a refusal leaves the source untouched for the
  // loop below.
  if (auto plan = executor::stream::plan_streaming_aggregate(std::span<const Clause>(&return_clause, 1))) {
    const executor::stream::RowSource pull = [&source]() { return source.next(); };
    auto output = executor::stream::execute_streaming_aggregate(ex, std::move(*plan), pull);
    // A failure here is final: rows may already have been pulled, so the other path could not
    // start over.
    if (!output) return executor::fail(std::move(output.error()));
    return std::move(output->result);
  }
  // A RETURN the streaming aggregation does not take (HAVING, DISTINCT) is projected over the passing rows.
  ResultSet passing;
  // Each pull has three outcomes: an error ends the statement, a null pointer marks the end of the
  // scan, and otherwise the row is copied into the set.
  for (;;) {
    auto row = source.next();
    if (!row) return executor::fail(std::move(row.error()));
    if (*row == nullptr) break;
    passing.rows.push_back(**row);
  }
  return executor::projection::execute_return(ex, *clause.return_clause, std::move(passing), {});
}

}  // namespace tessel::graph::languages::cypher::statement
