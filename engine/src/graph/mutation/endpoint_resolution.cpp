/*
 * Turns the id cells of a connection table into endpoint handles, and later turns the endpoints
 * the graph lacks into provisional nodes. Resolution comes first and creates no node: it splits
 * the rows into resolved and deferred ones and gathers missing ids, pending endpoints and titles.
 * The pending list ties the steps together, because a handle from kPendingEndpoint upwards is a
 * position in it, so its order must stay the same through checking, creation and titling. Titles
 * are applied last, since a title for a pending endpoint needs the node index that creation
 * reports.
 */
#include "graph/mutation/endpoint_resolution.hpp"

#include "graph/dir_graph/constraint_catalog.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/index_key_hash.hpp"
#include "graph/dir_graph/index_upkeep.hpp"
#include "graph/dir_graph/node_types.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/dir_graph/unique_keys.hpp"
#include "graph/dir_graph/write_check.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/mutation/node_batch.hpp"
#include "graph/schema/constraint_violation.hpp"
#include "graph/schema/property_type.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/node_record.hpp"
#include "graph/storage/node_view.hpp"
#include "graph/tables/property_shape.hpp"
#include "hashing/flat_hash.hpp"

namespace tessel::graph::mutation {
namespace {

using datatypes::DataFrame;
using datatypes::Value;
using dir_graph::DirGraph;
using dir_graph::NodeIndex;

using ValueSlots = hashing::FlatHashMap<Value, std::size_t, dir_graph::LayerKeyHash, dir_graph::LayerKeyEq>;
using ValueSet = hashing::FlatHashSet<Value, dir_graph::LayerKeyHash, dir_graph::LayerKeyEq>;

// Checks a title for a node before anything is written: a declared shape of "title", then for an existing
// node every constraint of the property write, for a pending one the PROPERTY TYPE of "title".
std::optional<std::string> title_refusal(DirGraph& graph, const TitleAssignment& assignment) {
  // A Null title skips the shape check but still goes through the constraint checks below.
  if (!assignment.title.is_null()) {
    if (const tables::PropertyShape* shape = schema::property_shape(graph, assignment.node_type, "title")) {
      if (auto checked = tables::check_property_shape(*shape, "title", assignment.title); !checked) {
        return std::move(checked.error());
      }
    }
  }
  // Handle 7 is the existing node 7 and gets the full write check; kPendingEndpoint + 7 is the
  // eighth pending endpoint, which has no stored node to check against.
  if (assignment.node < kPendingEndpoint) {
    auto checked = schema::node_property_write_check(graph, assignment.node_type,
                                                     static_cast<NodeIndex>(assignment.node), "title",
                                                     assignment.title);
    if (!checked) return checked.error().message();
    return std::nullopt;
  }
  const auto declared = schema::property_type_constraint_for(graph_catalogue(graph).ddl_property_type_constraints(),
                                                             assignment.node_type, "title");
  if (!declared) return std::nullopt;
  auto violation = schema::property_type_violation(*declared, assignment.node_type, "title", assignment.title.kind());
  if (!violation) return std::nullopt;
  // The violation is also recorded on the graph, and the text that comes back becomes the refusal.
  return record_constraint_violation(graph, std::move(*violation));
}

}  // namespace

std::expected<EndpointResolution, std::string> resolve_connection_endpoints(DirGraph& graph, const DataFrame& frame,
                                                                            const ConnectionNames& names,
                                                                            const KnownEndpoints& known,
                                                                            dir_graph::DuplicateIdCollector* duplicate_ids) {
  // Both id columns are found before any index is built, so a misnamed field is reported without
  // touching the graph.
  const auto source_column = frame.column_position(names.source_id_field);
  if (!source_column) return std::unexpected("Source ID column '" + std::string(names.source_id_field) + "' not found");
  const auto target_column = frame.column_position(names.target_id_field);
  if (!target_column) return std::unexpected("Target ID column '" + std::string(names.target_id_field) + "' not found");
  // A title field that the frame lacks gives no titles.
  const auto source_title = names.source_title_field ? frame.column_position(*names.source_title_field) : std::nullopt;
  const auto target_title = names.target_title_field ? frame.column_position(*names.target_title_field) : std::nullopt;

  // The indexes must be ensured before they are fetched: a type without one matches no id, and
  // each of its ids would then count as missing.
  dir_graph::ensure_graph_id_index(graph, names.source_type, duplicate_ids);
  dir_graph::ensure_graph_id_index(graph, names.target_type, duplicate_ids);
  const auto source_index = graph_id_indices(graph).get(names.source_type);
  const auto target_index = graph_id_indices(graph).get(names.target_type);
  const auto lookup = [](const std::shared_ptr<const dir_graph::IdIndex>& index, const Value& id) {
    return index ? index->find(id) : std::nullopt;
  };
  const bool same_type = names.source_type == names.target_type;

  EndpointResolution out;
  ValueSlots source_slots;
  ValueSlots target_slots;
  ValueSet missing_sources;
  ValueSet missing_targets;
  hashing::FlatHashMap<EndpointHandle, std::size_t> admitted;
  // The size of the pending list is the position a new endpoint would take, so an id seen before
  // gets its earlier handle back. With A, B, A missing in turn, the handles are kPendingEndpoint +
  // 0, + 1 and + 0 again, and the list holds two entries.
  const auto pending_handle = [&](ValueSlots& slots, std::string_view type, const Value& id) -> EndpointHandle {
    const auto [it, inserted] = slots.try_emplace(id, out.pending.size());
    if (inserted) out.pending.push_back({std::string(type), id});
    return kPendingEndpoint + it->second;
  };
  const auto admit = [&](std::optional<std::size_t> column, std::size_t row, EndpointHandle node,
                         std::string_view type) {
    if (!column) return;
    // No cell leaves an earlier title in place, whereas a Null value that is present is admitted
    // and replaces it.
    std::optional<Value> title = frame.cell_at(*column, row);
    if (!title) return;
    // The node keeps its first place in the list while its title changes, so there is one
    // assignment per node, holding the last title given.
    const auto [it, inserted] = admitted.try_emplace(node, out.titles.size());
    if (inserted) {
      out.titles.push_back({node, std::string(type), std::move(*title)});
    } else {
      out.titles[it->second].title = std::move(*title);
    }
  };

  const std::size_t rows = frame.row_count();
  out.resolved_rows.reserve(rows);
  // A known node stands for the row's id only when it is live and of the side's type.
  const bool knows_rows = !source_title && !target_title && !known.sources.empty() && !known.targets.empty();
  const storage::InternedKey source_key = storage::InternedKey::from_name(names.source_type);
  const storage::InternedKey target_key = storage::InternedKey::from_name(names.target_type);
  // Nothing below writes the backend, so one lookup serves every row.
  const storage::NodeRecordLookup record_of(graph_backend(graph));
  const auto known_node = [&](std::span<const NodeIndex> nodes, std::size_t row,
                              storage::InternedKey type) -> std::optional<NodeIndex> {
    // The known lists may be shorter than the table; rows past their end are resolved by id.
    if (row >= nodes.size() || nodes[row] == kUnknownNode) return std::nullopt;
    const storage::NodeRecord* record = record_of(nodes[row]);
    if (record == nullptr || record->node_type != type) return std::nullopt;
    return nodes[row];
  };
  for (std::size_t row = 0; row < rows; ++row) {
    // This shortcut leaves the row before any title is admitted, which is why a title column turns
    // it off. If either end is not known, the row falls through and both ids are read.
    if (knows_rows) {
      const auto source = known_node(known.sources, row, source_key);
      const auto target = source ? known_node(known.targets, row, target_key) : std::nullopt;
      if (target) {
        out.resolved_rows.push_back({row, *source, *target});
        continue;
      }
    }
    std::optional<Value> source_id = frame.cell_at(*source_column, row);
    // A row with a Null source id counts here only, even if its target id is Null too. Neither
    // null case produces a handle, a deferred row or a title.
    if (!source_id || source_id->is_null()) {
      ++out.source_nulls;
      continue;
    }
    std::optional<Value> target_id = frame.cell_at(*target_column, row);
    if (!target_id || target_id->is_null()) {
      ++out.target_nulls;
      continue;
    }
    const auto source = lookup(source_index, *source_id);
    const auto target = lookup(target_index, *target_id);
    EndpointHandle source_handle = 0;
    EndpointHandle target_handle = 0;
    if (source && target) {
      out.resolved_rows.push_back({row, *source, *target});
      source_handle = *source;
      target_handle = *target;
    } else {
      if (source) {
        source_handle = *source;
      } else {
        // Missing ids are distinct per side, while pending endpoints are distinct per node. With
        // one type on both ends and rows (A, B) and (B, A), all missing, the source list is A, B,
        // the target list is B, A, and only two nodes are pending.
        if (missing_sources.insert(*source_id).second) out.missing_source_ids.push_back(*source_id);
        source_handle = pending_handle(source_slots, names.source_type, *source_id);
      }
      if (target) {
        target_handle = *target;
      } else {
        if (missing_targets.insert(*target_id).second) out.missing_target_ids.push_back(*target_id);
        // One type on both ends: an id missing on either side is one node.
        target_handle = pending_handle(same_type ? source_slots : target_slots, names.target_type, *target_id);
      }
      // Handles and rows are pushed together so that position i in one list belongs to position i
      // in the other. The ids are moved out only here, after the slots and missing lists have
      // taken their copies.
      out.deferred_handles.emplace_back(source_handle, target_handle);
      out.deferred_rows.push_back({std::move(*source_id), row, std::move(*target_id)});
    }
    // The source title goes first, so on a row whose two ends are the same node the target title
    // wins.
    admit(source_title, row, source_handle, names.source_type);
    admit(target_title, row, target_handle, names.target_type);
  }

  // Checking waits until the whole table is read, so a title that a later row replaced is never
  // judged. One refusal discards the entire resolution.
  for (const TitleAssignment& assignment : out.titles) {
    if (auto refusal = title_refusal(graph, assignment)) return std::unexpected(std::move(*refusal));
  }
  return out;
}

// The column name "id" must match the id field that both the check and the creation pass to the
// node batch.
DataFrame provisional_frame(const std::vector<PendingEndpoint>& pending, std::string_view node_type) {
  std::vector<std::vector<Value>> rows;
  for (const PendingEndpoint& endpoint : pending) {
    if (endpoint.node_type == node_type) rows.push_back({endpoint.id, Value::boolean(true)});
  }
  auto frame = DataFrame::from_rows({"id", "_provisional"}, std::move(rows));
  // Two columns and rows of two cells: building cannot fail.
  if (!frame) return DataFrame();
  return std::move(*frame);
}

// The order found here is the order in which the types are checked and created.
std::vector<std::string> pending_node_types(const std::vector<PendingEndpoint>& pending) {
  std::vector<std::string> types;
  for (const PendingEndpoint& endpoint : pending) {
    if (std::find(types.begin(), types.end(), endpoint.node_type) == types.end()) types.push_back(endpoint.node_type);
  }
  return types;
}

std::expected<void, std::string> check_provisional_endpoints(DirGraph& graph,
                                                             const std::vector<PendingEndpoint>& pending,
                                                             dir_graph::DuplicateIdCollector* duplicate_ids) {
  // Each type gets the same frame, id field and mode as in creation, so the check judges the batch
  // that will be run; the first refusal ends it.
  for (const std::string& type : pending_node_types(pending)) {
    const DataFrame frame = provisional_frame(pending, type);
    auto checked = check_node_batch(graph, frame, type, "id", std::nullopt, "preserve", duplicate_ids);
    if (!checked) return std::unexpected(std::move(checked.error()));
  }
  return {};
}

std::uint64_t ProvisionalNodes::total() const noexcept {
  std::uint64_t sum = 0;
  for (const auto& [type, count] : created_by_type) sum += count;
  return sum;
}

std::expected<ProvisionalNodes, std::string> create_provisional_endpoints(DirGraph& graph,
                                                                          const std::vector<PendingEndpoint>& pending,
                                                                          dir_graph::DuplicateIdCollector* duplicate_ids) {
  ProvisionalNodes out;
  // One slot per pending endpoint lets the handle kPendingEndpoint + i be answered by slot i. A
  // slot stays empty until the id is found.
  out.nodes.resize(pending.size());
  for (const std::string& type : pending_node_types(pending)) {
    auto report = add_nodes_batch(graph, provisional_frame(pending, type), type, "id", std::nullopt, "preserve",
                                  duplicate_ids);
    if (!report) return std::unexpected(std::move(report.error()));
    out.created_by_type.emplace_back(type, report->nodes_created);
    // The index is fetched after the batch so that the nodes just added can be found in it.
    const auto index = graph_id_indices(graph).get(type);
    if (!index) continue;
    // Each pass fills only its own type's slots. For pending endpoints of types P, Q, P, the pass
    // for P fills slots 0 and 2 and the pass for Q fills slot 1.
    for (std::size_t i = 0; i < pending.size(); ++i) {
      if (pending[i].node_type == type) out.nodes[i] = index->find(pending[i].id);
    }
  }
  return out;
}

bool apply_endpoint_titles(DirGraph& graph, const std::vector<TitleAssignment>& titles,
                           const ProvisionalNodes& provisional) {
  bool any = false;
  for (const TitleAssignment& assignment : titles) {
    std::optional<NodeIndex> node;
    if (assignment.node < kPendingEndpoint) {
      node = static_cast<NodeIndex>(assignment.node);
    } else {
      // The position is used unchecked, so the provisional nodes must come from the same pending
      // list that the titles were resolved with.
      node = provisional.nodes[assignment.node - kPendingEndpoint];
    }
    // A title whose endpoint got no node is dropped and does not count towards the answer.
    if (!node) continue;
    // The old title must be read before the write, because the reindexing below needs both values.
    std::optional<Value> old = storage::storage_node_title(graph_backend(graph), *node);
    storage::storage_set_node_title(graph_backend_for_write(graph), *node, assignment.title);
    reindex_node_property(graph, assignment.node_type, *node, "title", old, assignment.title);
    // This call is given the property name but no value, so it runs once the new title is stored.
    update_node_in_composite_indexes(graph, assignment.node_type, *node, "title");
    any = true;
  }
  return any;
}

}  // namespace tessel::graph::mutation
