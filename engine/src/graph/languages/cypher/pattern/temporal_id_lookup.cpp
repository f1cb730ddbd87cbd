#include "graph/languages/cypher/pattern/temporal_id_lookup.hpp"

#include <algorithm>
#include <memory>

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/dir_graph/property_reads.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/features/temporal/temporal_caches.hpp"
#include "graph/languages/cypher/pattern/row_filter_admission.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/type_scan.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::languages::cypher::pattern {

namespace temporal = features::temporal;
using datatypes::Value;

namespace {

// The type's table of other versions: the cached one, or one built now without the caches' lock and kept
// unless another statement kept one first. Null when it does not fit under the cap. The type index holds a list
// for the type.
std::shared_ptr<const temporal::DuplicateIdTable> duplicate_ids_of(const dir_graph::DirGraph& graph,
                                                                  std::string_view type,
                                                                  dir_graph::DuplicateIdCollector* duplicate_ids) {
  // Read first: the table describes the nodes as they are at this counter value.
  const std::uint64_t stamp = dir_graph::graph_generation(graph);
  temporal::TemporalCaches& caches = dir_graph::temporal_caches(graph);
  if (auto kept = caches.find_duplicate_ids(stamp, type)) return *kept;
  const std::uint64_t cap = temporal::temporal_index_cap();
  const auto index = dir_graph::current_id_index(graph, type, duplicate_ids);
  std::optional<temporal::DuplicateIdTable> built;
  if (index) {
    const std::vector<NodeIndex> members = *storage::type_nodes(graph_type_indices(graph), type);
    built = temporal::duplicate_id_table_build(
        members,
        [&](std::uint32_t node) -> std::optional<std::uint32_t> {
          const std::optional<Value> id = storage::storage_node_id(graph_backend(graph), node);
          if (!id) return std::nullopt;
          return index->find(*id);
        },
        caches.build_budget(stamp, cap));
  }
  return caches.insert_duplicate_ids(stamp, type, std::move(built), cap);
}

// The newest node of the type other than `hidden` that carries one of the keys as its id and that the
// filter admits, found by reading every node's id.
std::optional<NodeIndex> scan_for_version(const dir_graph::DirGraph& graph, const std::vector<NodeIndex>& members,
                                          const std::vector<Value>& keys, NodeIndex hidden, const RowFilter& filter) {
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (*it == hidden) continue;
    const auto node_view = storage::storage_node_view(graph_backend(graph), *it);
    if (!node_view) continue;
    const Value id = dir_graph::node_property_by_name(graph, *node_view, "id");
    if (std::find(keys.begin(), keys.end(), id) == keys.end()) continue;
    if (filter_admits_node(filter, graph, *it)) return *it;
  }
  return std::nullopt;
}

}  // namespace

std::optional<NodeIndex> temporal_lookup_by_id(const RowFilter& filter, const dir_graph::DirGraph& graph,
                                               std::string_view type, const std::vector<Value>& keys,
                                               NodeIndex found, dir_graph::DuplicateIdCollector* duplicate_ids) {
  if (filter_admits_node(filter, graph, found)) return found;
  if (!storage::scan_type(graph_type_indices(graph), type)) return std::nullopt;
  const auto table = duplicate_ids_of(graph, type, duplicate_ids);
  if (!table) {
    return scan_for_version(graph, *storage::type_nodes(graph_type_indices(graph), type), keys, found, filter);
  }
  const auto versions = table->versions_of(found);
  // The last added version first, so the newest visible one wins.
  for (auto it = versions.rbegin(); it != versions.rend(); ++it)
    if (it->node != found && filter_admits_node(filter, graph, it->node)) return it->node;
  return std::nullopt;
}

}  // namespace tessel::graph::languages::cypher::pattern
