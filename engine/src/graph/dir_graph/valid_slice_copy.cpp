/*
 * Cuts a part out of a graph, the nodes and relationships that two tests admit, and copies it into
 * a graph of its own. valid_slice_select walks the source, applies the element and byte limits and
 * returns both id lists in ascending order. valid_slice_copy takes that selection for the same,
 * unchanged graph and relies on the order of the relationships for its binary search. Node types
 * whose values all lie in a plain column store are copied as whole columns, the others node by
 * node. Nodes are all added before the first relationship, and the side tables are trimmed last,
 * once it is known which types the copy holds.
 */
#include "graph/dir_graph/valid_slice_copy.hpp"

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <utility>

#include "datatypes/property_kinds.hpp"
#include "graph/dir_graph/node_insertion.hpp"
#include "graph/dir_graph/node_types.hpp"
#include "graph/dir_graph/ontology_gates.hpp"
#include "graph/dir_graph/property_type_record.hpp"
#include "graph/dir_graph/valid_slice_gather.hpp"
#include "graph/storage/backend_adds.hpp"
#include "graph/storage/backend_capabilities.hpp"
#include "graph/storage/backend_writes.hpp"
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

// Only strings add bytes of their own; other values, and a null pointer, count zero here and are
// covered by the flat cost per property.
std::uint64_t text_bytes(const Value* value) {
  return value != nullptr && value->is(datatypes::ValueKind::String) ? value->as_string().size() : 0;
}

// The record a relationship is copied from: the one its chain carries, else the storage's own.
const storage::EdgeRecord* edge_record_of(const DirGraph& graph, const storage::EdgeReference& edge) {
  return edge.record != nullptr ? edge.record : storage::storage_edge_weight(*DirGraphBuilder::store(graph).backend, edge.index);
}

// The list must be in ascending order, or the search can miss a value that is there.
bool contains_sorted(const std::vector<std::uint32_t>& sorted, std::uint32_t value) {
  return std::binary_search(sorted.begin(), sorted.end(), value);
}

// The entries of `table` whose key `keep` admits.
template <class Table, class Keep>
std::shared_ptr<Table> restricted(const std::shared_ptr<Table>& table, Keep keep) {
  // Builds a new table and leaves the given one untouched, so a table shared with the source can
  // be passed in and the result may replace its own input. A null table gives an empty one, not
  // null.
  auto out = std::make_shared<Table>();
  if (table)
    for (const auto& entry : *table)
      if (keep(entry.first)) out->insert(entry);
  return out;
}


// The selected nodes of one node type, in selection order. The type's rows are gathered column by column when
// its store is plain and every selected node keeps its id and title in it; one node that does not sends the
// whole type node by node.
struct SliceTypeGroup {
  // `rows` and `slice_nodes` run in parallel: entry p of the first is the source row of the type's
  // p-th selected node, entry p of the second its index in the slice. `store` may be null, and
  // `gatherable` is then false.
  std::string type;
  storage::InternedKey type_key;
  std::shared_ptr<const storage::column_store::ColumnStore> store;
  std::vector<std::uint32_t> rows;
  bool gatherable = true;
  std::vector<NodeIndex> slice_nodes;
};

// Selecting nodes 3 (Person), 5 (City) and 8 (Person) gives the groups Person and City and the
// placements (0,0), (1,0) and (0,1).
struct SlicePlan {
  // In order of first appearance.
  std::vector<SliceTypeGroup> groups;
  // For each selected node: its group and its place in the group.
  std::vector<std::pair<std::size_t, std::uint32_t>> placement;
};

// One pass over the selection that decides for each type how it will be copied. It fails on a node
// without a record, which happens when the selection does not belong to the graph as it is now.
std::expected<SlicePlan, std::string> plan_type_groups(const DirGraph& graph, const std::vector<NodeIndex>& nodes) {
  const storage::GraphBackend& backend = *DirGraphBuilder::store(graph).backend;
  SlicePlan plan;
  plan.placement.reserve(nodes.size());
  hashing::FlatHashMap<std::uint64_t, std::size_t> group_of;
  for (const NodeIndex node : nodes) {
    const storage::NodeRecord* record = storage::storage_node_record(backend, node);
    if (record == nullptr)
      return std::unexpected("internal error: selected node " + std::to_string(node) + " is not live");
    // The offered group number is the place the new group takes when it is pushed below, so the
    // map and the vector agree.
    const auto [at, fresh] = group_of.try_emplace(record->node_type.value, plan.groups.size());
    if (fresh) {
      SliceTypeGroup group;
      group.type = std::string(DirGraphBuilder::store(graph).interner.resolve(record->node_type));
      group.type_key = record->node_type;
      group.store = storage::storage_column_store(backend, record->node_type);
      group.gatherable = group.store != nullptr && column_store_gatherable(*group.store);
      plan.groups.push_back(std::move(group));
    }
    // Taken after the push, since growing the vector would invalidate an earlier reference.
    SliceTypeGroup& group = plan.groups[at->second];
    plan.placement.emplace_back(at->second, 0);
    const storage::ColumnRow* row = record->column_row();
    // Gathering copies nothing but store rows, so the node needs a row inside the store and must
    // hold no id or title in its record, where the gathered copy would lose it. Once false, the
    // flag stays false for the type.
    if (group.gatherable && (row == nullptr || !record->id().is_null() || !record->title().is_null() ||
                             row->row >= group.store->rows))
      group.gatherable = false;
    plan.placement.back().second = static_cast<std::uint32_t>(group.rows.size());
    // A node without a row still takes an entry, so positions keep counting nodes. The 0 is not
    // read, as such a node has made its group ungatherable.
    group.rows.push_back(row != nullptr ? row->row : 0);
  }
  return plan;
}

// The cells that hold a value, each a property of its node.
std::uint64_t column_present_cells(const storage::column_store::TypedColumn& column, std::uint32_t rows) {
  std::uint64_t present = 0;
  for (std::uint32_t row = 0; row < rows; ++row) present += column.has_value(row) ? 1 : 0;
  return present;
}

// Installs a gathered store as the slice's store of `type`: its keys in the type's slot schema, and the kind
// of each column the type's recorded kinds do not list yet, read from its first cell that holds a value.
void install_gathered_store(DirGraph& out, const std::string& type,
                            const std::shared_ptr<storage::column_store::ColumnStore>& store) {
  std::vector<storage::InternedKey> keys;
  keys.reserve(store->schema->size());
  for (const storage::column_store::PropertyKey key : store->schema->keys()) keys.push_back(storage::InternedKey{key});
  extend_graph_type_schema(out, type, keys);
  std::map<std::string, std::string, std::less<>> kinds;
  const auto recorded = DirGraphBuilder::store_tables(out).node_type_metadata->find(type);
  // Null when the type has no recorded kinds yet; each column with a value is then examined.
  const datatypes::RecordedKinds* listed =
      recorded == DirGraphBuilder::store_tables(out).node_type_metadata->end() ? nullptr : &recorded->second;
  for (std::size_t slot = 0; slot < store->columns.size() && slot < keys.size(); ++slot) {
    const auto& column = store->columns[slot];
    if (!column) continue;
    const std::string_view name = DirGraphBuilder::store(out).interner.resolve(keys[slot]);
    // The slice starts from the source's kinds, so a column listed there keeps its kind without
    // its cells being read.
    if (listed != nullptr && listed->contains(name)) continue;
    for (std::uint32_t row = 0; row < store->rows; ++row) {
      const auto value = column->get(row);
      if (!value) continue;
      if (const auto kind = datatypes::property_kind_change(listed, name, *value))
        kinds.insert_or_assign(std::string(name), std::string(*kind));
      // The first value found settles the column, even if property_kind_change reported nothing. A
      // column without values gets no kind.
      break;
    }
  }
  // Merged after the loop because `listed` points into the table that the merge updates.
  if (!kinds.empty()) merge_node_type_metadata(out, type, std::move(kinds));
  storage::storage_register_column_store(*DirGraphBuilder::store(out).backend, InternedKey::from_name(type), store);
}

}  // namespace

// Resident records are walked without an element limit; for other storage the caller's limit
// applies.
std::optional<std::uint64_t> slice_element_cap(const DirGraph& graph, const temporal::SliceCaps& caps) {
  if (storage::storage_records_resident(*DirGraphBuilder::store(graph).backend)) return std::nullopt;
  return caps.max_elements;
}

// An empty test admits everything. The element limit is checked before each addition, so an
// oversized selection stops early, while the byte limit is checked once, after both walks.
std::expected<SliceSelection, std::string> valid_slice_select(const DirGraph& graph, const SliceNodeTest& admits_node,
                                                              const SliceEdgeTest& admits_edge,
                                                              std::optional<std::uint64_t> element_cap,
                                                              std::uint64_t max_bytes) {
  const storage::GraphBackend& backend = *DirGraphBuilder::store(graph).backend;
  SliceSelection out;
  std::uint64_t properties = 0;
  std::uint64_t strings = 0;
  auto nodes = storage::storage_node_indices(backend);
  while (const auto node = storage::storage_node_indices_next(nodes)) {
    if (admits_node && !admits_node(*node)) continue;
    // With a limit of 100 the hundredth node is accepted and the next admitted one is refused.
    if (element_cap && out.nodes.size() + 1 > *element_cap)
      return std::unexpected(temporal::slice_element_cap_message(*element_cap));
    out.nodes.push_back(*node);
    const auto view = storage::storage_node_view(backend, *node);
    // The node stays selected, but no properties or text are counted for it.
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
    // Insertion sort, at most 190 swaps for 20 nodes. Both branches must leave ascending order, as
    // the relationship walk searches this list.
    for (std::size_t i = 1; i < out.nodes.size(); ++i)
      for (std::size_t j = i; j > 0 && out.nodes[j - 1] > out.nodes[j]; --j) std::swap(out.nodes[j - 1], out.nodes[j]);
  } else {
    std::sort(out.nodes.begin(), out.nodes.end());
  }
  // A separate walk, because a relationship can lead to a node that the first walk reaches later.
  // Following outgoing edges only meets each relationship once, at its source.
  for (const NodeIndex node : out.nodes) {
    auto edges = storage::storage_outgoing_edges(backend, node);
    while (const auto edge = edges.next()) {
      if (!contains_sorted(out.nodes, edge->target)) continue;
      if (admits_edge && !admits_edge(*edge)) continue;
      // The limit covers nodes and relationships together: with a limit of 10 and 7 nodes, three
      // relationships fit and a fourth is refused.
      if (element_cap && out.nodes.size() + out.relationships.size() + 1 > *element_cap)
        return std::unexpected(temporal::slice_element_cap_message(*element_cap));
      out.relationships.push_back(edge->index);
      if (const storage::EdgeRecord* record = edge_record_of(graph, *edge)) properties += record->properties.size();
    }
  }
  // valid_slice_copy looks each relationship up here by binary search.
  std::sort(out.relationships.begin(), out.relationships.end());
  // Two nodes, one relationship, three properties and 12 bytes of text come to two node costs, one
  // relationship cost, three property costs and 12.
  out.estimate = temporal::kSliceNodeBytes * out.nodes.size() +
                 temporal::kSliceRelationshipBytes * out.relationships.size() +
                 temporal::kSlicePropertyBytes * properties + strings;
  if (auto fits = temporal::slice_byte_cap_check(out.estimate, max_bytes); !fits)
    return std::unexpected(std::move(fits.error()));
  return out;
}

std::expected<std::shared_ptr<const temporal::ValidSlice>, std::string> valid_slice_copy(
    const DirGraph& graph, const SliceSelection& selection, const temporal::SliceCaps& caps) {
  const storage::GraphBackend& backend = *DirGraphBuilder::store(graph).backend;
  auto slice = std::make_shared<DirGraph>(DirGraph::new_empty());
  DirGraph& out = *slice;
  // The source's names and slots, shared, so that every interned key and every property slot reads as it does
  // there; both are copied on write, so nothing the copy adds reaches the source.
  DirGraphBuilder::store(out).interner = DirGraphBuilder::store(graph).interner;
  DirGraphBuilder::store_tables(out).type_schemas = DirGraphBuilder::store_tables(graph).type_schemas;
  DirGraphBuilder::provenance(out).user_schema_version = DirGraphBuilder::provenance(graph).user_schema_version;

  // The source's kinds as the start of the slice's own, so that a gathered column records only what the
  // source has not; trimmed to the slice's types at the end.
  DirGraphBuilder::store_tables(out).node_type_metadata = DirGraphBuilder::store_tables(graph).node_type_metadata;

  std::uint64_t properties = 0;
  auto plan = plan_type_groups(graph, selection.nodes);
  if (!plan) return std::unexpected(std::move(plan.error()));
  std::vector<SliceTypeGroup>& groups = plan->groups;
  // One place per group, left null for a type that is copied node by node.
  std::vector<std::shared_ptr<storage::column_store::ColumnStore>> gathered_stores(groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    SliceTypeGroup& group = groups[g];
    if (!group.gatherable) continue;
    // Row p of the new store is the source row group.rows[p], which is why the placement can serve
    // as the row number further down.
    auto store = column_store_gather_rows(backend, *group.store, group.rows);
    for (const auto& column : store->columns)
      if (column) properties += column_present_cells(*column, store->rows);
    // Installed before any node is added, so the records made below refer to rows of a store the
    // slice already has.
    install_gathered_store(out, group.type, store);
    gathered_stores[g] = std::move(store);
  }

  hashing::FlatHashMap<NodeIndex, NodeIndex> slice_of;
  slice_of.reserve(selection.nodes.size());
  for (std::size_t i = 0; i < selection.nodes.size(); ++i) {
    const NodeIndex node = selection.nodes[i];
    // Follows the selection, not the groups, so the slice's nodes are added in selection order
    // whichever way their type is copied.
    const auto [g, position] = plan->placement[i];
    SliceTypeGroup& group = groups[g];
    NodeIndex added = 0;
    if (group.gatherable) {
      storage::NodeRecord record;
      record.node_type = group.type_key;
      // For Person rows 12 and 4, the second selected Person gets row 1, which holds what source
      // row 4 held. Id and title stay unset in the record because they are read from the store.
      record.properties = storage::ColumnRow{position};
      added = storage::storage_add_node(*DirGraphBuilder::store(out).backend, std::move(record));
    } else {
      const auto view = storage::storage_node_view(backend, node);
      if (!view || view->record == nullptr)
        return std::unexpected("internal error: selected node " + std::to_string(node) + " is not live");
      Value id = std::move(storage::node_view_id(*view)).into_owned().value_or(Value::null());
      Value title = std::move(storage::node_view_title(*view)).into_owned().value_or(Value::null());
      datatypes::PropMap copied;
      // Names are resolved with the source's interner since the keys come from there. Nodes get
      // new indices in the slice, so values pass through without_node_refs against the source
      // backend before they are stored.
      for (auto& [name, value] : storage::node_properties_named(*view, DirGraphBuilder::store(graph).interner)) {
        ++properties;
        copied.insert(std::move(name), without_node_refs(backend, std::move(value)));
      }
      added = graph_add_node(out, without_node_refs(backend, std::move(id)),
                             without_node_refs(backend, std::move(title)), group.type, std::move(copied));
    }
    slice_of.emplace(node, added);
    // Appended in selection order, so for a gathered type entry p is the node of store row p.
    group.slice_nodes.push_back(added);
  }
  for (std::size_t g = 0; g < groups.size(); ++g) {
    // Possible only now: the store needs the slice's node indices, which did not exist when it was
    // gathered.
    if (gathered_stores[g]) gathered_stores[g]->set_row_nodes(groups[g].slice_nodes);
    for (const NodeIndex member : groups[g].slice_nodes)
      storage::disk::type_indices_push(*DirGraphBuilder::store(out).type_indices, groups[g].type, member);
  }

  // Kept as names beside the interned types, because the connection metadata trimmed below is
  // keyed by name.
  hashing::FlatHashSet<std::string> relationship_types;
  for (const NodeIndex node : selection.nodes) {
    auto edges = storage::storage_outgoing_edges(backend, node);
    while (const auto edge = edges.next()) {
      const auto target = slice_of.find(edge->target);
      // The relationship leads out of the selection and has no node to end at in the slice.
      if (target == slice_of.end()) continue;
      // Both ends being selected is not enough: the relationship test may have refused this one,
      // and only the selection's list tells.
      if (!std::binary_search(selection.relationships.begin(), selection.relationships.end(), edge->index)) continue;
      storage::EdgeRecord record;
      record.connection_type = edge->connection_type;
      // Without a record the relationship is still copied, with no properties. Property keys carry
      // over unchanged because the slice began with the source's interner.
      if (const storage::EdgeRecord* source = edge_record_of(graph, *edge)) {
        record.properties.reserve(source->properties.size());
        for (const auto& [key, value] : source->properties) record.properties.emplace_back(key, without_node_refs(backend, value));
      }
      properties += record.properties.size();
      storage::storage_add_edge(*DirGraphBuilder::store(out).backend, slice_of.at(node), target->second, std::move(record));
      DirGraphBuilder::store_tables(out).connection_types.insert(edge->connection_type);
      relationship_types.insert(std::string(DirGraphBuilder::store(graph).interner.resolve(edge->connection_type)));
    }
  }

  // The tables keep the entries of what the slice holds.
  const auto node_type_present = [&](const std::string& type) {
    // Asks the slice's own type index, so it gives the right answer only after the members have
    // been pushed above.
    return storage::disk::type_indices_contains(*DirGraphBuilder::store(out).type_indices, type);
  };
  // Restricted from the slice's own table, not the source's, to keep the kinds that gathered
  // columns added. The aliases and parent types below have no such additions and come from the
  // source.
  DirGraphBuilder::store_tables(out).node_type_metadata = restricted(DirGraphBuilder::store_tables(out).node_type_metadata, node_type_present);
  DirGraphBuilder::store(out).id_field_aliases = restricted(DirGraphBuilder::store(graph).id_field_aliases, node_type_present);
  DirGraphBuilder::store(out).title_field_aliases = restricted(DirGraphBuilder::store(graph).title_field_aliases, node_type_present);
  DirGraphBuilder::store_tables(out).parent_types = restricted(DirGraphBuilder::store_tables(graph).parent_types, node_type_present);
  DirGraphBuilder::store_tables(out).connection_type_metadata = restricted(
      DirGraphBuilder::store_tables(graph).connection_type_metadata, [&](const std::string& type) { return relationship_types.contains(type); });

  DirGraphBuilder::ontology_declarations(out).ontology = DirGraphBuilder::ontology_declarations(graph).ontology;
  // Must follow the assignment above, since the gate tables are rebuilt from the declarations the
  // slice holds at that moment.
  rebuild_ontology_gate_tables(out);
  DirGraphBuilder::catalog(out).schema_definition = DirGraphBuilder::catalog(graph).schema_definition;

  auto made = std::make_shared<temporal::ValidSlice>();
  // Measures the column stores actually built and adds the flat costs, with properties counted
  // anew during the copy. The sum can differ from the selection's estimate, so the byte limit is
  // checked again, and a refusal discards the finished copy.
  made->slice_bytes = storage::sum_column_store_memory(storage::storage_column_stores(*DirGraphBuilder::store(out).backend)) +
                      temporal::kSliceNodeBytes * selection.nodes.size() +
                      temporal::kSliceRelationshipBytes * selection.relationships.size() +
                      temporal::kSlicePropertyBytes * properties;
  if (auto fits = temporal::slice_byte_cap_check(made->slice_bytes, caps.max_bytes); !fits)
    return std::unexpected(std::move(fits.error()));
  // Lists the source nodes in the order their copies were added, which leads from the slice back
  // to the source.
  made->node_map.assign(selection.nodes.begin(), selection.nodes.end());
  made->graph = std::move(slice);
  return std::shared_ptr<const temporal::ValidSlice>(std::move(made));
}

}  // namespace tessel::graph::dir_graph
