#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "graph/languages/cypher/executor/aggregation/accumulator.hpp"
#include "graph/languages/cypher/executor/aggregation/group_key.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/expression/where_test_eval.hpp"
#include "graph/languages/cypher/executor/stream/aggregate.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/parallel/region_state.hpp"

// The node-scan aggregate over a long node list, in chunks on the query pool: each chunk folds its nodes into
// groups of its own, and the chunks' groups are merged in chunk order, so the groups come out in the order
// of their first node, as one pass over the list gives them.
namespace tessel::graph::languages::cypher::statement {

using executor::NodeIndex;

// What every chunk reads and no chunk changes.
struct ScanAggregateDescription {
  const executor::CypherExecutor* ex = nullptr;
  const NodePattern* node = nullptr;
  executor::expression::StepWhere predicate;
  // Grouping expressions in RETURN order: properties of the node variable.
  std::vector<Expression> keys;
  std::vector<executor::stream::AggregateSpec> aggregates;
};

// The groups of one chunk, in order of their first node.
struct ScanPartial {
  std::vector<executor::aggregation::GroupKey> group_keys;
  executor::aggregation::GroupIndex group_map;
  std::vector<NodeIndex> first_nodes;
  // group * aggregates + aggregate position.
  std::vector<executor::aggregation::AggregateAccumulator> accumulators;
  // A sum or average met a number whose float total could round differently once the chunks' totals are
  // added: only one pass in node order gives the sequential result then.
  bool order_sensitive = false;
};

// The partial results of the chunks of `chunk_size` nodes, in chunk order, or the first failure: an
// evaluation error of a chunk, the deadline or a cancel. A chunk size of 0 is an internal fault.
executor::Outcome<std::vector<ScanPartial>> fused_scan_aggregate_region(std::span<const NodeIndex> nodes,
                                                                        std::size_t chunk_size,
                                                                        const ScanAggregateDescription& scan,
                                                                        parallel::RegionState& region);

// The groups of one chunk. Runs on a worker: the stop flag is tested before every node, the deadline and
// cancel flag at the first node and every 4096th after it.
executor::Outcome<ScanPartial> fused_scan_aggregate_chunk(std::span<const NodeIndex> chunk,
                                                          const ScanAggregateDescription& scan,
                                                          parallel::RegionState& region);

// `partials` merged in their order into the first.
ScanPartial merge_scan_partials(std::vector<ScanPartial> partials, std::size_t aggregate_count);

}  // namespace tessel::graph::languages::cypher::statement
