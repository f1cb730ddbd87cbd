/*
 * Folds a long node list into groups chunk by chunk, then joins the chunks' groups into one
 * result. fused_scan_aggregate_region cuts the list and runs fused_scan_aggregate_chunk for each
 * piece on the query pool; merge_scan_partials is a separate step for the caller, who must pass
 * the partials in the order the region returned them. Chunks share the read-only description and
 * the RegionState, whose stop flag and recorded error end the work early. The order_sensitive flag
 * is only raised and carried along here: acting on it is left to the caller.
 */
#include "graph/languages/cypher/executor/operators/fused/fused_scan_aggregate_region.hpp"

#include <algorithm>
#include <cstdlib>

#include "graph/languages/cypher/executor/expression/node_cell_program.hpp"
#include "graph/languages/cypher/executor/operators/fused/node_scan_source.hpp"
#include "graph/parallel/chunked_region.hpp"

namespace tessel::graph::languages::cypher::statement {

using datatypes::Value;
using executor::Outcome;
using executor::aggregation::AggregateAccumulator;
using executor::aggregation::AggregateKind;

namespace {

// Integers up to this size keep every partial float total exact (at most 2^32 nodes, so below 2^53), so
// chunk totals add up to the total of one pass.
constexpr std::int64_t kExactSummand = std::int64_t{1} << 20;

// Values that is_aggregate_number rejects pass, and of the numbers only an Int64 from -1048576 to
// 1048576 does: 1048577 fails, and so does a number of another kind, however small.
bool sums_exactly(const Value& v) {
  if (!executor::aggregation::is_aggregate_number(v)) return true;
  return v.is(datatypes::ValueKind::Int64) && std::llabs(v.as_int64()) <= kExactSummand;
}

// One node's aggregate values folded into its group, as the streaming aggregation folds a row.
executor::Status fold_row(const ScanAggregateDescription& scan, const executor::ResultRow& row,
                          std::span<std::optional<executor::expression::NodeCellProgram>> arguments,
                          std::span<const std::optional<executor::expression::LearntName>> entities,
                          std::span<AggregateAccumulator> accumulators, bool& order_sensitive) {
  // Position a means the same aggregate in the specs, arguments, entities and accumulators, so all
  // four must have the same length and order.
  for (std::size_t a = 0; a < scan.aggregates.size(); ++a) {
    const executor::stream::AggregateSpec& spec = scan.aggregates[a];
    AggregateAccumulator& acc = accumulators[a];
    if (spec.kind == AggregateKind::CountStar) {
      executor::aggregation::accumulator_update(acc, std::nullopt, AggregateKind::CountStar);
      continue;
    }
    const std::optional<executor::expression::LearntName>& entity = entities[a];
    if (!spec.distinct) {
      // An entity bound in the row is counted without evaluating the argument; one that is not
      // bound falls through to the evaluation below.
      if (spec.kind == AggregateKind::Count && entity && executor::stream::binds_counted_entity(*entity, row)) {
        ++acc.count;
        continue;
      }
    } else if (entity) {
      // Distinct nodes are gathered by node index in a set made on first use, so a node met twice
      // counts once. An entity that is no node in this row goes on to the general path.
      if (const executor::NodeBinding* node = entity->node(row)) {
        if (!acc.node_set) acc.node_set.emplace();
        acc.node_set->insert(node->node);
        continue;
      }
    }
    // The optional is dereferenced untested: an aggregate that reaches this line must have been
    // described with an argument.
    auto v = arguments[a]->evaluate(row);
    if (!v) return executor::fail(std::move(v.error()));
    if (spec.distinct) {
      executor::aggregation::accumulator_add_distinct(acc, std::move(*v));
      continue;
    }
    // One such value marks the whole partial, whichever group it falls in, and nothing clears the
    // mark.
    if ((spec.kind == AggregateKind::Sum || spec.kind == AggregateKind::Avg) && !sums_exactly(*v))
      order_sensitive = true;
    executor::aggregation::accumulator_update(acc, std::move(*v), spec.kind);
  }
  return {};
}

}  // namespace

Outcome<ScanPartial> fused_scan_aggregate_chunk(std::span<const NodeIndex> chunk, const ScanAggregateDescription& scan,
                                                parallel::RegionState& region) {
  ScanPartial partial;
  const std::size_t aggregates = scan.aggregates.size();
  // The chunk's own source: its own working row, slot table and counter. Its deadline check runs at the
  // chunk's first node and every 4096th after it.
  NodeScanSource source(*scan.ex, *scan.node, scan.predicate, std::vector<NodeIndex>(chunk.begin(), chunk.end()));
  // And its own programs for the keys and the aggregates' arguments, compiled against the scanned node's
  // stored cells: their slot tables change as the chunk meets node types, so no two chunks share them.
  std::vector<executor::expression::NodeCellProgram> keys;
  keys.reserve(scan.keys.size());
  for (const Expression& expression : scan.keys) keys.emplace_back(*scan.ex, expression);
  std::vector<std::optional<executor::expression::NodeCellProgram>> arguments(aggregates);
  for (std::size_t a = 0; a < aggregates; ++a)
    if (scan.aggregates[a].argument) arguments[a].emplace(*scan.ex, *scan.aggregates[a].argument);
  std::vector<std::optional<executor::expression::LearntName>> entities(aggregates);
  for (std::size_t a = 0; a < aggregates; ++a)
    if (scan.aggregates[a].entity_variable) entities[a].emplace(*scan.aggregates[a].entity_variable);
  // One key is refilled for every row. Without grouping expressions it stays empty, so all rows
  // share one group; a chunk that yields no row yields no group either.
  executor::aggregation::GroupKey key;
  for (;;) {
    if (region.stop.load(std::memory_order_acquire)) return executor::fail(parallel::region_take_error(region));
    auto pulled = source.next();
    if (!pulled) {
      // A deadline or cancel stops the other chunks too; an evaluation error ends this chunk alone and
      // reaches the region's result through the collector.
      parallel::region_record_error(region, pulled.error());
      // The error is moved out only here, after the region has recorded it.
      return executor::fail(std::move(pulled.error()));
    }
    // A null row pointer is the normal end of the chunk, not a failure.
    if (*pulled == nullptr) break;
    const executor::ResultRow& row = **pulled;
    key.clear();
    for (executor::expression::NodeCellProgram& program : keys) {
      auto v = program.evaluate(row);
      if (!v) return executor::fail(std::move(v.error()));
      key.push_back(executor::aggregation::GroupKeyPart{std::move(*v)});
    }
    // The proposed slot is the next free group number and is kept only if the key is new: with two
    // groups present, a third key gets 2.
    auto [slot, inserted] = partial.group_map.try_emplace(key, partial.group_keys.size());
    // Keys, first nodes and accumulators must grow together, since the slot indexes all three.
    if (inserted) {
      partial.group_keys.push_back(key);
      partial.first_nodes.push_back(source.node());
      partial.accumulators.resize(partial.accumulators.size() + aggregates);
    }
    // Taken afresh for each row, after the resize, which may move the accumulators. With 3
    // aggregates, group 2 owns positions 6 to 8.
    const std::span<AggregateAccumulator> accumulators(partial.accumulators.data() + slot->second * aggregates,
                                                       aggregates);
    if (auto ok = fold_row(scan, row, arguments, entities, accumulators, partial.order_sensitive); !ok) return executor::fail(std::move(ok.error()));
  }
  return partial;
}

Outcome<std::vector<ScanPartial>> fused_scan_aggregate_region(std::span<const NodeIndex> nodes, std::size_t chunk_size,
                                                              const ScanAggregateDescription& scan,
                                                              parallel::RegionState& region) {
  // Tested first because the next line divides by it.
  if (chunk_size == 0) return executor::fail("internal error: fused node-scan aggregate chunk size is 0");
  // Rounds up: 10 nodes in chunks of 4 give 3 chunks, and an empty list gives none and so an empty
  // result.
  const std::size_t chunks = (nodes.size() + chunk_size - 1) / chunk_size;
  // Each chunk writes only its own element, so the workers need no lock and the order of finishing
  // does not matter.
  std::vector<std::optional<ScanPartial>> parts(chunks);
  parallel::run_region_items(scan.ex->query_pool, chunks, [&](std::size_t c) {
    // The last piece may be short: for 10 nodes in chunks of 4, chunk 2 starts at node 8 and takes
    // 2.
    const std::span<const NodeIndex> piece = nodes.subspan(c * chunk_size, std::min(chunk_size, nodes.size() - c * chunk_size));
    auto partial = fused_scan_aggregate_chunk(piece, scan, region);
    if (!partial) {
      // The first failure is the region's answer; chunks not yet started are not handed out.
      parallel::region_record_error(region, std::move(partial.error()));
      return false;
    }
    parts[c] = std::move(*partial);
    return true;
  });
  // Tested before the parts are read: a stopped region leaves some of them empty, which would
  // otherwise be reported as the internal error below.
  if (region.stop.load(std::memory_order_acquire)) return executor::fail(parallel::region_take_error(region));
  std::vector<ScanPartial> out;
  out.reserve(chunks);
  for (auto& part : parts) {
    if (!part) return executor::fail("internal error: a chunk of the fused node-scan aggregate gave no result");
    out.push_back(std::move(*part));
  }
  return out;
}

// Groups of the first partial keep their numbers, and later partials append new keys or add to
// existing ones. aggregate_count must be the number of aggregates the partials were built with, as
// it is the stride through their accumulators.
ScanPartial merge_scan_partials(std::vector<ScanPartial> partials, std::size_t aggregate_count) {
  if (partials.empty()) return ScanPartial{};
  ScanPartial merged = std::move(partials.front());
  for (std::size_t p = 1; p < partials.size(); ++p) {
    ScanPartial& part = partials[p];
    merged.order_sensitive = merged.order_sensitive || part.order_sensitive;
    for (std::size_t g = 0; g < part.group_keys.size(); ++g) {
      // The key is passed as an lvalue, so the map copies it and it is still whole when it is
      // moved into group_keys below.
      auto [slot, inserted] = merged.group_map.try_emplace(part.group_keys[g], merged.group_keys.size());
      const auto from = part.accumulators.begin() + static_cast<std::ptrdiff_t>(g * aggregate_count);
      if (inserted) {
        merged.group_keys.push_back(std::move(part.group_keys[g]));
        // Only a new key brings its first node along; for a known key the node from the earlier
        // partial stands, which is why the partials must come in chunk order.
        merged.first_nodes.push_back(part.first_nodes[g]);
        merged.accumulators.insert(merged.accumulators.end(), std::make_move_iterator(from),
                                   std::make_move_iterator(from + static_cast<std::ptrdiff_t>(aggregate_count)));
        continue;
      }
      for (std::size_t a = 0; a < aggregate_count; ++a)
        executor::aggregation::accumulator_merge(merged.accumulators[slot->second * aggregate_count + a],
                                                 *(from + static_cast<std::ptrdiff_t>(a)));
    }
  }
  return merged;
}

}  // namespace tessel::graph::languages::cypher::statement
