#include "graph/dir_graph/id_index_lookup.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/parallel/available_parallelism.hpp"
#include "graph/storage/node_view.hpp"
#include "graph/parallel/parallel_for.hpp"
#include "graph/storage/disk/type_index_view.hpp"

namespace tessel::graph::dir_graph {

namespace {

// Ids read side by side per block: enough rows to keep every thread busy, few enough that the block's values
// stay a small fraction of the index they go into.
constexpr std::size_t kIdRange = std::size_t{1} << 14;
constexpr std::size_t kRangesPerThread = 4;
constexpr std::size_t kPlacementLookahead = 8;

}  // namespace

IdIndex build_id_index(const DirGraph& graph, std::string_view type, std::uint64_t& nodes) {
  IdIndex index;
  nodes = 0;
  const auto view = storage::disk::type_indices_get(graph.store.type_indices, type);
  if (!view) return index;
  const std::vector<std::uint32_t> members = storage::disk::type_indices_view_to_vec(*view);
  index.reserve(members.size());
  // Reading an id out of its column and copying it into a value costs more than placing it, and on a memory
  // graph it is a plain read of shared records: the ids of a block are read side by side, then placed on this
  // thread in type order, so the first node met with an id still wins. Other backends read one by one.
  const unsigned threads = graph.store.backend.memory_graph() != nullptr ? parallel::available_parallelism() : 1;
  const std::size_t block = kIdRange * kRangesPerThread * std::max(threads, 1u);
  std::vector<std::optional<datatypes::Value>> ids;
  ids.reserve(std::min(block, members.size()));
  for (std::size_t first = 0; first < members.size(); first += block) {
    const std::size_t count = std::min(block, members.size() - first);
    ids.clear();
    ids.resize(count);
    parallel::for_each_index_parallel((count + kIdRange - 1) / kIdRange, threads, [&](std::size_t r) {
      const std::size_t end = std::min(count, (r + 1) * kIdRange);
      for (std::size_t i = r * kIdRange; i < end; ++i) ids[i] = storage::storage_node_id(graph.store.backend, members[first + i]);
    });
    // The table outgrows the caches on a large type, so each placement waits on memory; asking for the slot
    // of an id a few places ahead lets those waits overlap.
    for (std::size_t i = 0; i < count; ++i) {
      if (i + kPlacementLookahead < count && ids[i + kPlacementLookahead]) index.prefetch(*ids[i + kPlacementLookahead]);
      if (!ids[i]) continue;
      ++nodes;
      index.try_emplace(std::move(*ids[i]), members[first + i]);
    }
  }
  return index;
}

std::shared_ptr<const IdIndex> current_id_index(const DirGraph& graph, std::string_view type) {
  if (graph.indexes.id_indices.has_type(type)) return graph.indexes.id_indices.get(type);
  if (!storage::disk::type_indices_contains(graph.store.type_indices, type)) return nullptr;
  std::uint64_t nodes = 0;
  IdIndex built = build_id_index(graph, type, nodes);
  return graph.indexes.id_indices.fill(std::string(type), std::move(built));
}

}  // namespace tessel::graph::dir_graph
