#include "graph/dir_graph/id_index_lookup.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/duplicate_ids.hpp"
#include "graph/dir_graph/equality_lookup_keys.hpp"
#include "graph/dir_graph/id_column_scan.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/type_id_rows.hpp"
#include "graph/dir_graph/type_member_list.hpp"
#include "graph/parallel/available_parallelism.hpp"
#include "graph/storage/backend_capabilities.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/scan/id_column_snapshot.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/node_view.hpp"
#include "graph/storage/disk/type_index_view.hpp"
#include "graph/storage/growth/storage_growth_meter.hpp"

namespace tessel::graph::dir_graph {

const IdIndices& graph_id_indices(const DirGraph& graph) noexcept { return DirGraphBuilder::indexes(graph).id_indices; }

IdIndices& graph_id_indices_for_write(DirGraph& graph) noexcept { return DirGraphBuilder::indexes(graph).id_indices; }

IdIndex build_id_index(const DirGraph& graph, std::string_view type, std::uint64_t& nodes, TextIdBase::Hash text_hash) {
  nodes = 0;
  const auto view = storage::disk::type_indices_get(graph_type_indices(graph), type);
  if (!view) return IdIndex();
  std::vector<std::uint32_t> copied;
  const std::span<const std::uint32_t> members = type_member_list(*view, copied);
  const auto read = [&](std::uint32_t node) { return storage::storage_node_id(graph_backend(graph), node); };
  // On a memory graph reading an id is a plain read of shared records; other backends read one by one.
  if (!storage::storage_records_shared_in_place(graph_backend(graph))) return IdIndex::of_members(members, 1, read, nodes);
  const unsigned threads = parallel::available_parallelism();
  const auto rows = storage::TypeIdRows::of(graph_backend(graph), InternedKey::from_name(type));
  if (!rows) return IdIndex::of_members(members, threads, read, nodes);
  // The texts of the type's id column are looked up in place: the members whose id its store holds are
  // entered by their row, the others read as above.
  const auto row_of = [&](std::uint32_t node) { return (*rows)(node); };
  return IdIndex::of_members_over_column(storage::column_store::IdColumnSnapshot(rows->store()), members, threads,
                                         row_of, read, nodes, text_hash);
}

namespace {

// What the type's index will hold at the least, known before it is built: the slots of a base over the id
// column on a memory graph, or else the tables `IdIndex::of_members` reserves in the form the first member's
// id gives them (the index starts in the integer form and stays in it while every id is a UniqueId).
std::uint64_t least_id_index_bytes(const DirGraph& graph, std::string_view type) {
  const auto view = storage::disk::type_indices_get(graph_type_indices(graph), type);
  if (!view) return 0;
  const std::size_t members = storage::disk::type_indices_view_len(*view);
  if (members == 0) return 0;
  auto walk = storage::disk::type_indices_view_iter(*view);
  const auto member = walk.next();
  if (!member) return 0;
  const auto first = storage::storage_node_id(graph_backend(graph), *member);
  const std::uint64_t layer = IdIndex::least_table_bytes(members, !first || first->is(datatypes::ValueKind::UniqueId));
  // A base may take the members instead, or leave them all to the layer when it would hold too few.
  if (storage::storage_records_shared_in_place(graph_backend(graph)) &&
      storage::TypeIdRows::of(graph_backend(graph), InternedKey::from_name(type)))
    return std::min<std::uint64_t>(layer, members * TextIdBase::kSlotBytes);
  return layer;
}

// The type's index built from its nodes and stored for the next lookup; null for a type the storage does not
// hold.
std::shared_ptr<const IdIndex> built_id_index(const DirGraph& graph, std::string_view type,
                                              DuplicateIdCollector* duplicate_ids) {
  if (!storage::disk::type_indices_contains(graph_type_indices(graph), type)) return nullptr;
  // The graph keeps the index for the lookups after this one, so a write that builds it makes the process
  // hold it as surely as the storage it copies. Its room is asked for before it is built, so that a write
  // without that room under its ceiling is refused before it makes the index, not after.
  storage::require_growth_room(least_id_index_bytes(graph, type));
  std::uint64_t nodes = 0;
  IdIndex built = build_id_index(graph, type, nodes);
  warn_duplicate_ids(duplicate_ids, type, nodes, built.size());
  // Counted on the building thread, the write's own, beside that storage: the tables, the texts they hold
  // on the heap and a base's slots (the texts of a base stay in the column, in place, uncounted).
  storage::StorageGrowthMeter::note(built.held_bytes());
  return DirGraphBuilder::indexes(graph).id_indices.fill(std::string(type), std::move(built));
}

}  // namespace

std::shared_ptr<const IdIndex> current_id_index(const DirGraph& graph, std::string_view type,
                                                DuplicateIdCollector* duplicate_ids) {
  // Null only when neither loaded nor served, or the published file's entry did not decode: built below.
  if (auto index = DirGraphBuilder::indexes(graph).id_indices.get(type)) return index;
  return built_id_index(graph, type, duplicate_ids);
}

std::optional<std::vector<std::optional<NodeIndex>>> find_id_keys(const DirGraph& graph, std::string_view type,
                                                                  std::span<const datatypes::Value> keys,
                                                                  IdLookups lookups,
                                                                  DuplicateIdCollector* duplicate_ids) {
  const bool may_scan = lookups == IdLookups::One && !keys.empty() &&
                        storage::disk::type_indices_contains(graph_type_indices(graph), type);
  // The record is asked once: for its current index, or whether this first lookup is answered by a scan.
  IdIndices::LookupRoad road = DirGraphBuilder::indexes(graph).id_indices.lookup_road(type, may_scan);
  // Two readers racing may both scan, or one scan while the other builds: each answer is the index's.
  if (road.scan) {
    if (auto scan = scan_id_column(graph, type, keys); scan && !scan->repeated) return std::move(scan->nodes);
  }
  // After a scan that could not answer, a published entry is taken before the index is built from the nodes.
  const auto index = road.index ? std::move(road.index) : current_id_index(graph, type, duplicate_ids);
  if (!index) return std::nullopt;
  std::vector<std::optional<NodeIndex>> nodes;
  nodes.reserve(keys.size());
  for (const datatypes::Value& key : keys) nodes.push_back(index->find(key));
  return nodes;
}

hashing::FlatHashSet<NodeIndex> collect_node_ids_by_id_values(const DirGraph& graph, std::string_view type,
                                                             std::span<const datatypes::Value> ids,
                                                             DuplicateIdCollector* duplicate_ids) {
  hashing::FlatHashSet<NodeIndex> nodes;
  if (ids.empty()) return nodes;
  const auto index = current_id_index(graph, type, duplicate_ids);
  if (!index) return nodes;
  for (const datatypes::Value& value : ids) {
    const auto keys = equality_lookup_keys(value);
    if (!keys) continue;
    for (const datatypes::Value& key : *keys)
      if (const auto hit = index->find(key)) nodes.insert(*hit);
  }
  return nodes;
}

}  // namespace tessel::graph::dir_graph
