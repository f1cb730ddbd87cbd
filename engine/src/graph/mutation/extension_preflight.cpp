/*
 * Judges a merge of one graph's batches into another before any of its rows is written, and
 * returns either a plan or the first refusal. The conflict mode and the first-load decisions come
 * first, because the connection checks depend on them. Node batches, connection batches,
 * relationship intervals and secondary labels are then judged in turn, and batches are skipped
 * where the target declares nothing that calls for the check. The batches are turned into frames
 * so that they pass through the same checks as ordinary loads. Empty intervals on secondary labels
 * do not stop the merge; they end up as a diagnostic in the plan.
 */
#include "graph/mutation/extension_preflight.hpp"

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/connection_batch_gate.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/index_key_hash.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/ontology_gates.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/unique_keys.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/features/temporal/declaration_audit.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/mutation/conflict_handling.hpp"
#include "graph/mutation/connection_batch.hpp"
#include "graph/mutation/endpoint_resolution.hpp"
#include "graph/mutation/node_batch.hpp"
#include "graph/mutation/valid_time_rows.hpp"
#include "graph/schema/schema_definition.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/disk/type_index_view.hpp"
#include "graph/tables/property_shape.hpp"
#include "hashing/flat_hash.hpp"

namespace tessel::graph::mutation {
namespace {

using datatypes::DataFrame;
using datatypes::Value;
using dir_graph::DirGraph;

// Answers whether the target has anything that a node batch of this type could break. Several
// terms look at the whole graph rather than the type: one property index on another type is enough
// to turn the check on. This leans towards checking too much, and a new kind of node constraint
// needs a term here or its batches may be skipped.
bool node_type_needs_checks(const DirGraph& graph, std::string_view node_type) {
  return schema::node_schema_primary_key(graph_catalogue(graph).schema_definition(), node_type).has_value() ||
         dir_graph::ontology_node_gate_on(graph) || !graph.property_indices().empty() || !graph.persisted_equality().empty() ||
         !graph_catalogue(graph).unique_constraint_keys().empty() || !graph.unique_indices().empty() ||
         !schema::node_schema_required_fields(graph_catalogue(graph).schema_definition(), node_type).empty() ||
         graph_catalogue(graph).ddl_property_type_constraints().contains(node_type) ||
         (!graph_catalogue(graph).property_shapes().empty() && !schema::property_shapes_of_type(graph, node_type).empty());
}

std::expected<void, std::string> check_connection_batch_rows(DirGraph& target, const ConnectionBatchKey& key,
                                                             const ConnectionTypeBatch& batch, ConflictHandling mode,
                                                             bool first_load) {
  auto frame = connection_batch_frame(batch);
  if (!frame) return std::unexpected(std::move(frame.error()));
  // A merge of graphs runs outside any statement: a repeated id it meets warns onto standard error.
  target.ensure_id_index(batch.source_type, nullptr);
  target.ensure_id_index(batch.target_type, nullptr);
  const auto sources = graph_id_indices(target).get(batch.source_type);
  const auto targets = graph_id_indices(target).get(batch.target_type);
  const FrameCellReader cells(*frame);
  // The gate keeps a pointer to the cell reader, so the reader must outlive the check below.
  dir_graph::ConnectionBatch gate;
  gate.source_type = batch.source_type;
  gate.target_type = batch.target_type;
  gate.connection_type = std::get<0>(key);
  gate.cells = &cells;
  for (const EdgePropertyColumn& column : connection_property_columns(*frame, "src_id", "tgt_id", std::nullopt, std::nullopt)) {
    gate.property_columns.push_back({column.name, column.column});
  }
  // The position in the batch also names the row in the frame, so both must keep the same order.
  // Ids are looked up in the target as it stands: an endpoint that only this merge's node batches
  // would bring is still listed as unresolved.
  for (std::size_t row = 0; row < batch.rows.size(); ++row) {
    const auto& r = batch.rows[row];
    const auto s = sources ? sources->find(r.source_id) : std::nullopt;
    const auto t = targets ? targets->find(r.target_id) : std::nullopt;
    if (s && t) {
      gate.resolved_rows.push_back({row, *s, *t});
    } else {
      gate.unresolved_rows.push_back({r.source_id, row, r.target_id});
    }
  }
  gate.conflict_mode = mode;
  // The same rows can mean different writes: a first load is checked as one edge per row, a later
  // one as a merge onto edges with the same endpoints.
  gate.edge_write_mode = first_load ? dir_graph::EdgeWriteMode::EdgePerRow : dir_graph::EdgeWriteMode::MergeByEndpoints;
  auto checked = dir_graph::check_connection_batch(target, gate);
  if (!checked) return std::unexpected(std::move(checked.error()));
  return {};
}

// The first entry with the name wins, and an absent name reads the same as a stored Null.
Value named(const NamedProperties& properties, std::string_view name) {
  const auto it = std::find_if(properties.begin(), properties.end(), [&](const auto& p) { return p.first == name; });
  return it == properties.end() ? Value::null() : it->second;
}

// Secondary labels the target declares valid time for: each node gaining one must hold a sound interval.
std::expected<std::optional<std::string>, std::string> check_declared_labels(DirGraph& target,
                                                                            const ExtensionSources& sources,
                                                                            UnauditedDeclarations unaudited) {
  const auto& declared = graph_catalogue(target).valid_time_registry().nodes;
  if (declared.empty()) return std::nullopt;
  std::uint64_t total = 0;
  std::uint64_t empty = 0;
  std::string first;
  std::string convention;
  // Maps each id to its row position, per node type. A type's map is filled the first time a label
  // record needs it, so many records of one type cost a single pass over its batch.
  hashing::FlatHashMap<std::string, hashing::FlatHashMap<Value, std::size_t, dir_graph::LayerKeyHash, dir_graph::LayerKeyEq>>
      rows_by_id;
  for (const SecondaryLabelRecord& record : sources.labels) {
    const bool any = std::any_of(record.labels.begin(), record.labels.end(),
                                 [&](const std::string& label) { return declared.contains(label); });
    if (!any) continue;
    target.ensure_id_index(record.node_type, nullptr);
    const auto index = graph_id_indices(target).get(record.node_type);
    const auto existing = index ? index->find(record.id) : std::nullopt;
    const auto batch = sources.node_batches.find(record.node_type);
    auto [by_id, fresh] = rows_by_id.try_emplace(record.node_type);
    if (fresh && batch != sources.node_batches.end()) {
      // When a batch repeats an id, its last row is the one judged: an id in rows 0 and 3 maps to
      // 3.
      for (std::size_t i = 0; i < batch->second.rows.size(); ++i) by_id->second.insert_or_assign(batch->second.rows[i].id, i);
    }
    const NamedProperties* properties = nullptr;
    // A type without a node batch has an empty map, so the batch iterator is never followed when
    // it is at the end. The properties then stay unset and both interval ends read as Null.
    if (const auto at = by_id->second.find(record.id); at != by_id->second.end()) {
      properties = &batch->second.rows[at->second].properties;
    }
    // These flags belong to the record, not the label, so a node gaining two declared labels
    // counts as one row.
    bool checked = false;
    bool found_empty = false;
    std::string empty_convention;
    for (const std::string& label : record.labels) {
      const auto config = declared.find(label);
      if (config == declared.end()) continue;
      // Node declarations listed as unaudited are left out of this check.
      const bool copied = std::any_of(unaudited.begin(), unaudited.end(), [&](const auto& t) {
        return t.kind == features::temporal::DeclarationKind::Node && t.name == label;
      });
      if (copied) continue;
      // A node that already carries the label gains nothing from the record; a node new to the
      // target is not exempt.
      if (existing && node_has_label(target, *existing, storage::InternedKey::from_name(label))) continue;
      const Value from = properties ? named(*properties, config->second.valid_from) : Value::null();
      const Value to = properties ? named(*properties, config->second.valid_to) : Value::null();
      auto interval = features::temporal::check_valid_time_interval(from, to, config->second);
      // An interval that fails the check refuses the whole merge at once, whereas an empty one is
      // only counted and reported.
      if (!interval) {
        return std::unexpected("extend: node '" + datatypes::value_to_text(record.id) + "', " + interval.error());
      }
      checked = true;
      // With several empty labels on one node, the explanation of the first is kept.
      if (interval->empty && !found_empty) {
        found_empty = true;
        empty_convention = std::string(features::temporal::empty_kind_explanation(*interval->empty));
      }
    }
    // A record whose labels were all passed over stays out of the total.
    if (!checked) continue;
    ++total;
    // The count rises for every empty record, but the text is taken from the first only. If three
    // records are checked and the last two are empty, the message says 2 of 3 rows and names the
    // second node.
    if (found_empty && empty++ == 0) {
      first = "node '" + datatypes::value_to_text(record.id) + "'";
      convention = empty_convention;
    }
  }
  if (empty == 0) return std::nullopt;
  return std::to_string(empty) + " of " + std::to_string(total) + " rows written have an empty interval " + convention +
         " and are valid at no instant; the first is " + first +
         ". They are stored and counted in db.temporal.declarations() as empty_rows.";
}

}  // namespace

// Picks the column names under which a batch's ids and titles enter its frame. A type the target
// already indexes uses the plain names; for a new type the source's aliases are carried over.
std::pair<std::string, std::string> extension_identity_columns(const DirGraph& target, const DirGraph& source,
                                                               std::string_view node_type, const NodeTypeBatch& batch) {
  const bool known = storage::disk::type_indices_get(graph_type_indices(target), node_type).has_value();
  const auto pick = [&](const dir_graph::TypeNameMapping* aliases, const char* plain) {
    if (known) return std::string(plain);
    const auto it = aliases->find(node_type);
    // An alias that is also a property in the batch would give two columns one name. With the id
    // alias "code", the column is "code" unless the batch has a property "code", in which case it
    // is "id".
    if (it == aliases->end() || batch.property_names.seen.contains(it->second)) return std::string(plain);
    return it->second;
  };
  return {pick(graph_id_field_aliases(source), "id"), pick(graph_title_field_aliases(source), "title")};
}

std::expected<ExtensionPlan, std::string> check_extension(DirGraph& target, const DirGraph& source,
                                                          const ExtensionSources& sources,
                                                          std::optional<std::string_view> conflict_handling,
                                                          std::vector<features::temporal::DeclarationTarget> unaudited) {
  const auto mode = parse_conflict_handling(conflict_handling);
  if (!mode) return std::unexpected(mode.error());
  ExtensionPlan plan;
  plan.unaudited = std::move(unaudited);
  // The decision is made per connection type and source type, so batches that differ only in the
  // rest of their key share one entry.
  for (const auto& [key, batch] : sources.connection_batches) {
    if (decide_first_load(target, std::get<0>(key), batch.source_type)) {
      plan.first_load.emplace(std::get<0>(key), batch.source_type);
    }
  }

  for (const auto& [type, batch] : sources.node_batches) {
    // This refusal stands before the skip below, so it also covers types that need no other check.
    if (auto refusal = abstract_class_refusal(target, type)) return std::unexpected("add_nodes: " + *refusal);
    // A valid-time declaration on any node type brings the check back for all types.
    if (!node_type_needs_checks(target, type) && graph_catalogue(target).valid_time_registry().nodes.empty()) continue;
    // The frame and the check must use the same pair of names, or the id and title columns would
    // not be found.
    const auto [id_name, title_name] = extension_identity_columns(target, source, type, batch);
    auto frame = node_batch_frame(batch, id_name, title_name);
    if (!frame) return std::unexpected(std::move(frame.error()));
    auto checked = check_node_batch(target, *frame, type, id_name, title_name, conflict_handling, nullptr,
                                    plan.unaudited);
    if (!checked) return std::unexpected(std::move(checked.error()));
  }

  // A test of the whole graph first, so that a target without edge rules does not walk the batches
  // at all.
  const bool constrained = !graph_catalogue(target).rel_ddl_not_null_constraints().empty() ||
                           !graph_catalogue(target).rel_ddl_property_type_constraints().empty();
  if (constrained || dir_graph::ontology_edge_gate_on(target)) {
    for (const auto& [key, batch] : sources.connection_batches) {
      // With the ontology gate on, every batch is checked; otherwise only those whose connection
      // type has write constraints.
      if (!dir_graph::ontology_edge_gate_on(target) &&
          !graph_catalogue(target).connection_type_has_write_constraints(std::get<0>(key)))
        continue;
      const bool first = plan.first_load.contains(std::pair{std::get<0>(key), batch.source_type});
      if (auto checked = check_connection_batch_rows(target, key, batch, *mode, first); !checked) {
        return std::unexpected(std::move(checked.error()));
      }
    }
  }

  // Relationship intervals are judged here, before the first row of the merge is written.
  for (const auto& [key, batch] : sources.connection_batches) {
    // This is a separate pass because a type can declare an interval without having any write
    // constraint, in which case the loop above skips it.
    if (!graph_catalogue(target).valid_time_registry().relationships.contains(std::get<0>(key))) continue;
    auto frame = connection_batch_frame(batch);
    if (!frame) return std::unexpected(std::move(frame.error()));
    auto intervals = check_connection_intervals(target, std::get<0>(key), batch.source_type, *frame, plan.unaudited);
    if (!intervals) return std::unexpected(std::move(intervals.error()));
  }

  auto labels = check_declared_labels(target, sources, plan.unaudited);
  if (!labels) return std::unexpected(std::move(labels.error()));
  // Holds no text when no empty interval was found.
  plan.empty_interval_diagnostic = std::move(*labels);
  return plan;
}

}  // namespace tessel::graph::mutation
