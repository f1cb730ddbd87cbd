/*
 * Works out which node and relationship slots of a graph are visible at an instant, as one bit per
 * slot, and wraps the result as a row filter. disk_validity_mask asks the graph's temporal caches
 * first, then weighs the mask's size against the cap, and scans the store only after both.
 * disk_mask_filter takes the finished mask and shares its bitmaps. A null mask is a valid result
 * meaning that nothing is hidden, so a caller must handle it before asking for the filter.
 */
#include "graph/languages/cypher/pattern/disk_validity_mask.hpp"

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/pattern/row_filter_admission.hpp"
#include "graph/languages/cypher/pattern/row_filter_installation.hpp"
#include "graph/storage/backend_capabilities.hpp"
#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::languages::cypher::pattern {

namespace temporal = features::temporal;

std::uint64_t disk_mask_byte_cap() {
  return temporal::unsigned_environment_setting(kDiskMaskMaxBytesVariable, kDiskMaskMaxBytesDefault);
}

// Each kind is rounded up to whole words separately: 65 node slots take 2 words and 10
// relationship slots take 1, so 8 * 3 = 24 bytes. No slots cost nothing.
std::uint64_t disk_mask_bytes(std::uint64_t node_slots, std::uint64_t relationship_slots) {
  return 8 * ((node_slots + 63) / 64 + (relationship_slots + 63) / 64);
}

bool is_disk_mode(const dir_graph::DirGraph& graph) { return !storage::storage_records_resident(graph_backend(graph)); }

namespace {

std::string over_cap_message(std::uint64_t bytes, std::uint64_t nodes, std::uint64_t edges, std::uint64_t cap) {
  return "a valid-time filter over this Disk-mode graph needs a mask of " + std::to_string(bytes) + " bytes (" +
         std::to_string(nodes) + " node and " + std::to_string(edges) +
         " relationship slots), over the Disk mask cap of " + std::to_string(cap) + " bytes (" +
         std::string(kDiskMaskMaxBytesVariable) + "); run it on an in-memory graph";
}

}  // namespace

std::expected<std::shared_ptr<const temporal::ValidityMask>, std::string> disk_validity_mask(
    const dir_graph::DirGraph& graph, const temporal::DeclaredTargets& targets, const temporal::ValidInstant& instant,
    std::uint64_t cap, bool cache_result) {
  // Read first: the mask is kept under the change counter its rows were read at.
  const std::uint64_t stamp = dir_graph::graph_generation(graph);
  // A kept mask is returned before the cap and the targets are looked at, so only a mask covering
  // every declaration may be cached.
  if (auto kept = dir_graph::temporal_caches(graph).find_disk_mask(stamp, instant)) return kept;
  const auto [node_slots, edge_slots] = storage::storage_slot_bounds(graph_backend(graph));
  const std::uint64_t bytes = disk_mask_bytes(node_slots, edge_slots);
  // A mask of exactly the cap's size is allowed.
  if (bytes > cap) return std::unexpected(over_cap_message(bytes, node_slots, edge_slots, cap));
  const std::shared_ptr<const RowFilter> filter = declared_row_filter(graph, instant, targets);
  if (row_filter_hides_nothing(*filter)) return nullptr;

  auto mask = std::make_shared<temporal::ValidityMask>();
  // Everything starts admitted and the scan only hides, so a slot the scan never visits stays
  // admitted.
  mask->nodes = temporal::SlotBitmap::all_admitted(node_slots);
  mask->relationships = temporal::SlotBitmap::all_admitted(edge_slots);
  const storage::GraphBackend& backend = graph_backend(graph);
  auto nodes = storage::storage_node_indices(backend);
  while (const auto node = storage::storage_node_indices_next(nodes)) {
    if (!filter->node_guards.empty() && !guard_admits_node(*filter, graph, *node)) mask->nodes.hide(*node);
    if (filter->edge_guard_groups.empty()) continue;
    // Outgoing relationships alone are walked: each has one source, so it is tested once.
    auto edges = storage::storage_outgoing_edges(backend, *node);
    // The bitmap was sized by the slot bound read earlier, so an index at or past it has no bit to
    // hide.
    while (const auto edge = edges.next())
      if (edge->index < edge_slots && !guard_admits_edge(*filter, graph, edge->index, edge->connection_type, *node))
        mask->relationships.hide(edge->index);
  }
  // The guards answer with a plain bool and leave a failure in the filter. It is read after the
  // scan and before the insert, so a mask built on a failed test is neither cached nor returned.
  if (const std::string* error = filter->diagnostic()) return std::unexpected(*error);
  std::shared_ptr<const temporal::ValidityMask> built = std::move(mask);
  if (cache_result) dir_graph::temporal_caches(graph).insert_disk_mask(stamp, instant, built);
  return built;
}

std::shared_ptr<const RowFilter> disk_mask_filter(const std::shared_ptr<const temporal::ValidityMask>& mask,
                                                  const temporal::ValidInstant& instant) {
  auto filter = std::make_shared<RowFilter>();
  filter->instant = instant;
  // The bitmaps share the mask's lifetime.
  filter->admitted_nodes = std::shared_ptr<const temporal::SlotBitmap>(mask, &mask->nodes);
  filter->admitted_relationships = std::shared_ptr<const temporal::SlotBitmap>(mask, &mask->relationships);
  return filter;
}

}  // namespace tessel::graph::languages::cypher::pattern
