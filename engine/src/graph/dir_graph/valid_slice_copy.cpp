#include "graph/dir_graph/valid_slice_copy.hpp"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <utility>

#include "graph/storage/backend_adds.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/column_store_sums.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/edge_record.hpp"
#include "graph/storage/node_ref_titles.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::dir_graph {

namespace temporal = features::temporal;
using datatypes::Value;
using languages::cypher::statement::without_node_refs;

namespace {

std::uint64_t text_bytes(const Value* value) {
  return value != nullptr && value->is(datatypes::ValueKind::String) ? value->as_string().size() : 0;
}

// The record a relationship is copied from: the one its chain carries, else the storage's own.
const storage::EdgeRecord* edge_record_of(const DirGraph& graph, const storage::EdgeReference& edge) {
  return edge.record != nullptr ? edge.record : storage::storage_edge_weight(graph.store.backend, edge.index);
}

bool contains_sorted(const std::vector<std::uint32_t>& sorted, std::uint32_t value) {
  return std::binary_search(sorted.begin(), sorted.end(), value);
}

// The entries of `table` whose key `keep` admits.
template <class Table, class Keep>
std::shared_ptr<Table> restricted(const std::shared_ptr<Table>& table, Keep keep) {
  auto out = std::make_shared<Table>();
  if (table)
    for (const auto& entry : *table)
      if (keep(entry.first)) out->insert(entry);
  return out;
}

}  // namespace

std::optional<std::uint64_t> slice_element_cap(const DirGraph& graph, const temporal::SliceCaps& caps) {
  if (graph.store.backend.kind() != storage::BackendKind::Disk) return std::nullopt;
  return caps.max_elements;
}

std::expected<SliceSelection, std::string> valid_slice_select(const DirGraph& graph, const SliceNodeTest& admits_node,
                                                              const SliceEdgeTest& admits_edge,
                                                              std::optional<std::uint64_t> element_cap,
                                                              std::uint64_t max_bytes) {
  const storage::GraphBackend& backend = graph.store.backend;
  SliceSelection out;
  std::uint64_t properties = 0;
  std::uint64_t strings = 0;
  auto nodes = storage::storage_node_indices(backend);
  while (const auto node = storage::storage_node_indices_next(nodes)) {
    if (admits_node && !admits_node(*node)) continue;
    if (element_cap && out.nodes.size() + 1 > *element_cap)
      return std::unexpected(temporal::slice_element_cap_message(*element_cap));
    out.nodes.push_back(*node);
    const auto view = storage::storage_node_view(backend, *node);
    if (!view) continue;
    const storage::PropertyRead id = storage::node_view_id(*view);
    const storage::PropertyRead title = storage::node_view_title(*view);
    strings += text_bytes(id.get()) + text_bytes(title.get());
    for (const auto& [key, value] : storage::node_properties_entries(*view)) {
      ++properties;
      strings += text_bytes(&value);
    }
  }
  // Small selections are the common case of a narrow instant; above that any ascending sort will do.
  if (out.nodes.size() <= 20) {
    for (std::size_t i = 1; i < out.nodes.size(); ++i)
      for (std::size_t j = i; j > 0 && out.nodes[j - 1] > out.nodes[j]; --j) std::swap(out.nodes[j - 1], out.nodes[j]);
  } else {
    std::sort(out.nodes.begin(), out.nodes.end());
  }
  for (const NodeIndex node : out.nodes) {
    auto edges = storage::storage_outgoing_edges(backend, node);
    while (const auto edge = edges.next()) {
      if (!contains_sorted(out.nodes, edge->target)) continue;
      if (admits_edge && !admits_edge(*edge)) continue;
      if (element_cap && out.nodes.size() + out.relationships.size() + 1 > *element_cap)
        return std::unexpected(temporal::slice_element_cap_message(*element_cap));
      out.relationships.push_back(edge->index);
      if (const storage::EdgeRecord* record = edge_record_of(graph, *edge)) properties += record->properties.size();
    }
  }
  std::sort(out.relationships.begin(), out.relationships.end());
  out.estimate = temporal::kSliceNodeBytes * out.nodes.size() +
                 temporal::kSliceRelationshipBytes * out.relationships.size() +
                 temporal::kSlicePropertyBytes * properties + strings;
  if (auto fits = temporal::slice_byte_cap_check(out.estimate, max_bytes); !fits)
    return std::unexpected(std::move(fits.error()));
  return out;
}

std::expected<std::shared_ptr<const temporal::ValidSlice>, std::string> valid_slice_copy(
    const DirGraph& graph, const SliceSelection& selection, const temporal::SliceCaps& caps) {
  const storage::GraphBackend& backend = graph.store.backend;
  auto slice = std::make_shared<DirGraph>(DirGraph::new_empty());
  DirGraph& out = *slice;
  // The source's names and slots, shared, so that every interned key and every property slot reads as it does
  // there; both are copied on write, so nothing the copy adds reaches the source.
  out.store.interner = graph.store.interner;
  out.store.type_schemas = graph.store.type_schemas;
  out.provenance.user_schema_version = graph.provenance.user_schema_version;

  std::uint64_t properties = 0;
  absl::flat_hash_map<NodeIndex, NodeIndex> slice_of;
  slice_of.reserve(selection.nodes.size());
  // Node types in order of first appearance, each with its slice nodes in selection order.
  std::vector<std::pair<std::string, std::vector<NodeIndex>>> groups;
  absl::flat_hash_map<std::string, std::size_t> group_of;
  for (const NodeIndex node : selection.nodes) {
    const auto view = storage::storage_node_view(backend, node);
    if (!view || view->record == nullptr)
      return std::unexpected("internal error: selected node " + std::to_string(node) + " is not live");
    const std::string type(graph.store.interner.resolve(view->record->node_type));
    Value id = std::move(storage::node_view_id(*view)).into_owned().value_or(Value::null());
    Value title = std::move(storage::node_view_title(*view)).into_owned().value_or(Value::null());
    datatypes::PropMap copied;
    for (auto& [name, value] : storage::node_properties_named(*view, graph.store.interner)) {
      ++properties;
      copied.insert(std::move(name), without_node_refs(backend, std::move(value)));
    }
    const NodeIndex added = out.add_node(without_node_refs(backend, std::move(id)),
                                         without_node_refs(backend, std::move(title)), type, std::move(copied));
    slice_of.emplace(node, added);
    const auto [at, fresh] = group_of.try_emplace(type, groups.size());
    if (fresh) groups.emplace_back(type, std::vector<NodeIndex>{});
    groups[at->second].second.push_back(added);
  }
  for (const auto& [type, members] : groups)
    for (const NodeIndex member : members) storage::disk::type_indices_push(out.store.type_indices, type, member);

  absl::flat_hash_set<std::string> relationship_types;
  for (const NodeIndex node : selection.nodes) {
    auto edges = storage::storage_outgoing_edges(backend, node);
    while (const auto edge = edges.next()) {
      const auto target = slice_of.find(edge->target);
      if (target == slice_of.end()) continue;
      if (!std::binary_search(selection.relationships.begin(), selection.relationships.end(), edge->index)) continue;
      storage::EdgeRecord record;
      record.connection_type = edge->connection_type;
      if (const storage::EdgeRecord* source = edge_record_of(graph, *edge)) {
        record.properties.reserve(source->properties.size());
        for (const auto& [key, value] : source->properties) record.properties.emplace_back(key, without_node_refs(backend, value));
      }
      properties += record.properties.size();
      storage::storage_add_edge(out.store.backend, slice_of.at(node), target->second, std::move(record));
      out.store.connection_types.insert(edge->connection_type);
      relationship_types.insert(std::string(graph.store.interner.resolve(edge->connection_type)));
    }
  }

  // The tables keep what the slice holds, as the source recorded it; what the copy recorded above is replaced.
  const auto node_type_present = [&](const std::string& type) {
    return storage::disk::type_indices_contains(out.store.type_indices, type);
  };
  out.store.node_type_metadata = restricted(graph.store.node_type_metadata, node_type_present);
  out.store.id_field_aliases = restricted(graph.store.id_field_aliases, node_type_present);
  out.store.title_field_aliases = restricted(graph.store.title_field_aliases, node_type_present);
  out.store.parent_types = restricted(graph.store.parent_types, node_type_present);
  out.store.connection_type_metadata = restricted(
      graph.store.connection_type_metadata, [&](const std::string& type) { return relationship_types.contains(type); });

  out.ontology_state.ontology = graph.ontology_state.ontology;
  out.rebuild_ontology_gate_tables();
  out.catalog.schema_definition = graph.catalog.schema_definition;

  auto made = std::make_shared<temporal::ValidSlice>();
  made->slice_bytes = storage::sum_column_store_memory(storage::storage_column_stores(out.store.backend)) +
                      temporal::kSliceNodeBytes * selection.nodes.size() +
                      temporal::kSliceRelationshipBytes * selection.relationships.size() +
                      temporal::kSlicePropertyBytes * properties;
  if (auto fits = temporal::slice_byte_cap_check(made->slice_bytes, caps.max_bytes); !fits)
    return std::unexpected(std::move(fits.error()));
  made->node_map.assign(selection.nodes.begin(), selection.nodes.end());
  made->graph = std::move(slice);
  return std::shared_ptr<const temporal::ValidSlice>(std::move(made));
}

}  // namespace tessel::graph::dir_graph
