#include "graph/languages/cypher/executor/operators/fused/kept_key_hashes.hpp"

#include <vector>

#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/operators/fused/counted_runs.hpp"
#include "graph/languages/cypher/executor/operators/fused/node_property_reader.hpp"
#include "graph/storage/backend_capabilities.hpp"
#include "graph/storage/memory_slots.hpp"
#include "graph/storage/node_key_hash_home.hpp"

namespace tessel::graph::languages::cypher::statement {

executor::Outcome<std::shared_ptr<const storage::NodeKeyHashes>> kept_key_hashes(const executor::CypherExecutor& ex,
                                                                                 std::string_view property,
                                                                                 executor::NodeIndex node) {
  const std::optional<storage::NodeKeyHashHome> home = storage::storage_node_key_hash_home(graph_backend(*ex.graph));
  if (!home) return nullptr;
  NodePropertyReader probe(*ex.graph, property);
  const auto kept = probe.kept_hashes(node);
  if (!kept) return nullptr;
  const storage::MemorySlots& nodes = *home->nodes;
  const std::uint64_t changes = nodes.node_changes();
  const auto fresh = [&](const storage::NodeKeyHashes& hashes) {
    return hashes.node_changes == changes && hashes.source == kept->hashes;
  };
  const std::pair key{kept->node_type, kept->property};
  if (auto cached = home->cache->lookup(key); cached != nullptr && fresh(*cached)) return cached;

  auto built = std::make_shared<storage::NodeKeyHashes>();
  built->node_changes = changes;
  built->source = kept->hashes;
  built->node_slots = nodes.node_slot_count();
  // Every slot is written below, each by the one piece whose range holds it.
  built->by_node = std::make_unique_for_overwrite<std::uint64_t[]>(built->node_slots);
  const std::span<std::uint64_t> slots = built->slots();
  const std::size_t pieces = position_pieces(ex, slots.size());
  // One reader per piece: a reader serves one thread. Each resolves the type's column to the same kept
  // hashes as the probe, since a column's kept hashes stay one object while a store holds the column.
  std::vector<NodePropertyReader> readers;
  readers.reserve(pieces);
  for (std::size_t piece = 0; piece < pieces; ++piece) readers.emplace_back(*ex.graph, property);
  auto ran = run_position_pieces(ex, slots.size(), pieces, [&](std::size_t piece, std::size_t begin, std::size_t end) {
    NodePropertyReader& reader = readers[piece];
    for (std::size_t slot = begin; slot < end; ++slot) {
      const auto at = static_cast<executor::NodeIndex>(slot);
      const storage::NodeRecord* record = nodes.node(at);
      // Nodes of other types are never handed to the reader, so it resolves the type once per piece.
      slots[slot] = record != nullptr && record->node_type == kept->node_type ? reader.kept_hash(at)
                                                                               : storage::column_store::kNotTextHash;
    }
  });
  if (!ran) return executor::fail(std::move(ran.error()));
  return home->cache->insert_or_replace(key, std::move(built), fresh);
}

}  // namespace tessel::graph::languages::cypher::statement
