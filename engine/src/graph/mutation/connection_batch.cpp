/*
 * Loads a table of relationships in two stages, planning everything before the edges are written.
 * The frame's id columns are resolved to endpoints, giving resolved rows with node indexes and
 * deferred rows with handles; both pass an optional duplicate filter and a gate, then enter one
 * EdgeRowWriter as plans. After that the pending nodes are created, the writer turns its plans
 * into edges, and metadata, caches and the report follow. The order is binding: plans may refer to
 * nodes that do not exist yet, and the writer needs those nodes when it finishes.
 */
#include "graph/mutation/connection_batch.hpp"

#include <algorithm>

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/connection_batch_gate.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/ontology_gates.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/features/temporal/comparison_form.hpp"
#include "graph/mutation/conflict_handling.hpp"
#include "graph/mutation/edge_row_writer.hpp"
#include "graph/mutation/edge_versions.hpp"
#include "graph/mutation/frame_node_refs.hpp"
#include "graph/mutation/valid_time_rows.hpp"
#include "graph/parallel/available_parallelism.hpp"
#include "graph/parallel/parallel_for.hpp"
#include "graph/schema/connection_type_info.hpp"

namespace tessel::graph::mutation {
namespace {

using datatypes::DataFrame;
using datatypes::Value;
using dir_graph::DirGraph;

// Resolved rows whose values one thread makes at a time; a batch of no more rows starts no thread.
constexpr std::size_t kValueRowsPerRange = 16384;

// For side "Source", field "src" and columns a and b this ends in "Available columns: [a, b]"; a
// frame without columns gives "[]".
std::string missing_id_column(const DataFrame& frame, std::string_view side, std::string_view field) {
  std::string available;
  for (const std::string& column : frame.column_names()) available += (available.empty() ? "" : ", ") + column;
  return std::string(side) + " ID column '" + std::string(field) + "' not found in DataFrame. Available columns: [" +
         available + "]";
}


// Property columns get their keys straight from InternedKey::from_name, without going through the
// interner, so two different names that share a key have to be caught here. The type names, four
// fixed names and all the frame's columns, id columns included, are checked as one set.
std::expected<void, std::string> check_names(DirGraph& graph, const DataFrame& frame, const ConnectionNames& names) {
  const std::vector<std::string> columns = frame.column_names();
  std::vector<std::string_view> reserved{names.connection_type, names.source_type, names.target_type,
                                         "_provisional",        "updated_at",       "git_sha",
                                         "modified_by"};
  // These are views into the strings of `columns`, which therefore has to stay alive and unchanged
  // until the check is done.
  reserved.insert(reserved.end(), columns.begin(), columns.end());
  if (auto collision = storage::intern_key_or_collision_message(graph_interner(graph), reserved)) {
    return std::unexpected(std::move(*collision));
  }
  // Only the type names are registered now; a property name is registered once a value was written under it.
  for (const std::string_view name : {names.connection_type, names.source_type, names.target_type}) {
    graph_intern(graph, name);
  }
  return {};
}

}  // namespace

// The column number is a position in the frame, the same one EdgePropertyColumn carries. The
// reader holds the frame by reference, so the frame must outlive it.
std::optional<Value> FrameCellReader::cell(std::uint64_t row, std::size_t column) const {
  return frame_.cell_at(column, static_cast<std::size_t>(row));
}

// An entry with an empty source list answers no, so existing edges are looked for. With {Person}
// recorded, a load from Company is a first load and one from Person is not.
bool decide_first_load(const DirGraph& graph, std::string_view connection_type, std::string_view source_type) {
  const auto it = graph_connection_type_metadata(graph)->find(connection_type);
  if (it == graph_connection_type_metadata(graph)->end()) return true;
  return !it->second.source_types.empty() && !it->second.source_types.contains(std::string(source_type));
}

std::vector<EdgePropertyColumn> connection_property_columns(const DataFrame& frame, std::string_view source_id_field,
                                                            std::string_view target_id_field,
                                                            std::optional<std::string_view> source_title_field,
                                                            std::optional<std::string_view> target_title_field) {
  std::vector<EdgePropertyColumn> out;
  const auto& columns = frame.columns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::string& name = columns[i].name;
    if (name == source_id_field || name == target_id_field) continue;
    if ((source_title_field && name == *source_title_field) || (target_title_field && name == *target_title_field)) {
      continue;
    }
    // Keeps the position in the frame rather than in the result, since cells are read by it: for
    // columns src, tgt, since, weight the entries carry 2 and 3.
    out.push_back({name, storage::InternedKey::from_name(name), i});
  }
  return out;
}

// Reads the columns and the frame and builds just its own result, so one row's values never depend
// on another's. The parallel fill in add_connections_batch relies on that.
EdgeProperties row_property_values(const std::vector<EdgePropertyColumn>& columns, const DataFrame& frame,
                                   std::size_t row) {
  EdgeProperties out;
  out.reserve(columns.size());
  for (const EdgePropertyColumn& column : columns) {
    std::optional<Value> value = frame.cell_at(column.column, row);
    // A row whose property cells are all empty or Null yields an empty list, which is still a
    // valid row.
    if (!value || value->is_null()) continue;
    out.emplace_back(column.key,
                     column.write_form ? features::temporal::normalise_write_value(*value) : std::move(*value));
  }
  return out;
}

std::expected<ConnectionBatchReport, std::string> add_connections_batch(DirGraph& graph, DataFrame frame,
                                                                        const ConnectionNames& names,
                                                                        std::optional<std::string_view> conflict_handling,
                                                                        FirstLoad first_load,
                                                                        DuplicateRowTracker& tracker,
                                                                        const KnownEndpoints& known,
                                                                        dir_graph::DuplicateIdCollector* duplicate_ids,
                                                                        UnauditedDeclarations unaudited,
                                                                        RowValues row_values) {
  // ---- checks: nothing is written until every one has passed ----
  if (auto named = check_names(graph, frame, names); !named) return std::unexpected(std::move(named.error()));
  if (graph.index_builds_deferred()) dir_graph::leave_deferred_index_state(graph);
  const auto mode = parse_conflict_handling(conflict_handling);
  if (!mode) return std::unexpected(mode.error());
  if (!frame.column_kind(names.source_id_field)) {
    return std::unexpected(missing_id_column(frame, "Source", names.source_id_field));
  }
  if (!frame.column_kind(names.target_id_field)) {
    return std::unexpected(missing_id_column(frame, "Target", names.target_id_field));
  }

  // Both id columns are known to exist by now, and this has to come before
  // resolve_connection_endpoints, which takes its ids from the same frame.
  resolve_frame_node_refs(graph, frame, {names.source_id_field, names.target_id_field});
  auto intervals = check_connection_intervals(graph, names.connection_type, names.source_type, frame, unaudited);
  if (!intervals) return std::unexpected(std::move(intervals.error()));
  auto resolution = resolve_connection_endpoints(graph, frame, names, known, duplicate_ids);
  if (!resolution) return std::unexpected(std::move(resolution.error()));
  EndpointResolution& resolved = *resolution;
  // Pending nodes are created after all the checks, so the types they would bring are passed along
  // to the endpoint type check.
  const std::vector<std::string> created_types = pending_node_types(resolved.pending);
  if (auto known = check_connection_endpoint_types(graph, names.source_type, names.target_type, created_types);
      !known) {
    return std::unexpected(std::move(known.error()));
  }

  // Settled once, from the metadata as it stood before this batch. The same answer steers the
  // duplicate counting, the mode the gate judges by and the writer, which must agree on whether a
  // row may meet an existing edge.
  const bool fresh = first_load == FirstLoad::Yes ||
                     (first_load == FirstLoad::Decide &&
                      decide_first_load(graph, names.connection_type, names.source_type));
  std::vector<EdgePropertyColumn> columns = connection_property_columns(
      frame, names.source_id_field, names.target_id_field, names.source_title_field, names.target_title_field);
  // The marks have to be set before the first call of row_property_values, so that the duplicate
  // tracker compares values in the form the writer stores.
  if (row_values == RowValues::Normalised) {
    for (EdgePropertyColumn& column : columns)
      column.write_form = edge_property_takes_write_form(graph, names.connection_type, column.name);
  }
  std::optional<ValidTimeKeys> valid_time_keys = connection_valid_time_keys(graph, names.connection_type);
  // On a type with a validity interval a repeated row writes no second edge, so there is nothing to count.
  const bool count_rows = fresh && !valid_time_keys && tracker.mode() != DuplicateRowMode::Off;

  // Mode distinct drops repeated rows before the gate judges the batch; mode warn only counts them, which
  // the write loop does.
  if (count_rows && tracker.mode() == DuplicateRowMode::Distinct) {
    std::erase_if(resolved.resolved_rows, [&](const dir_graph::ResolvedRow& row) {
      return !tracker.keep_row(row.source, row.target, row_property_values(columns, frame, row.row));
    });
    // Rows and handles are parallel vectors, so both are compacted with the same index to keep
    // each pair together and in order. If the second of four rows is dropped, entries 2 and 3 move
    // to 1 and 2, and both vectors shrink to three.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < resolved.deferred_rows.size(); ++i) {
      const auto [source, target] = resolved.deferred_handles[i];
      if (!tracker.keep_row(source, target, row_property_values(columns, frame, resolved.deferred_rows[i].row))) {
        continue;
      }
      // Until a row has been dropped, source and destination are the same element, and moving an
      // element onto itself could empty it.
      if (kept != i) {
        resolved.deferred_rows[kept] = std::move(resolved.deferred_rows[i]);
        resolved.deferred_handles[kept] = resolved.deferred_handles[i];
      }
      ++kept;
    }
    resolved.deferred_rows.resize(kept);
    resolved.deferred_handles.resize(kept);
  }

  const FrameCellReader cells(frame);
  std::vector<std::string> gate_warnings;
  // The gate judges relationship constraints and ontology rules; without either it has nothing to judge.
  const bool gated = !graph_catalogue(graph).rel_ddl_not_null_constraints().empty() ||
                     !graph_catalogue(graph).rel_ddl_property_type_constraints().empty() || dir_graph::ontology_edge_gate_on(graph);
  if (gated) {
    dir_graph::ConnectionBatch batch;
    batch.source_type = std::string(names.source_type);
    batch.target_type = std::string(names.target_type);
    batch.connection_type = std::string(names.connection_type);
    // The batch holds a pointer to `cells`, which in turn refers to `frame`; both must stay alive
    // until the gate has returned.
    batch.cells = &cells;
    for (const EdgePropertyColumn& column : columns) batch.property_columns.push_back({column.name, column.column});
    batch.resolved_rows = resolved.resolved_rows;
    batch.unresolved_rows = resolved.deferred_rows;
    batch.conflict_mode = *mode;
    batch.has_temporal_declarations = valid_time_keys.has_value();
    batch.edge_write_mode = fresh ? dir_graph::EdgeWriteMode::EdgePerRow : dir_graph::EdgeWriteMode::MergeByEndpoints;
    auto gate = dir_graph::check_connection_batch(graph, batch);
    if (!gate) return std::unexpected(std::move(gate.error()));
    // A batch that passes the gate can still carry warnings. They wait here for the report, and
    // the list stays empty when no gate ran.
    gate_warnings = std::move(*gate);
  }
  if (auto provisional = check_provisional_endpoints(graph, resolved.pending, duplicate_ids); !provisional) {
    return std::unexpected(std::move(provisional.error()));
  }

  // Edges of one source land together. Rows made in record order are often in that order already.
  const auto by_source = [](const dir_graph::ResolvedRow& a, const dir_graph::ResolvedRow& b) {
    // The row number breaks ties, so although std::sort is not stable, rows of one source keep
    // their frame order. Source and row pairs (7,0), (3,1), (7,2) become (3,1), (7,0), (7,2).
    return a.source != b.source ? a.source < b.source : a.row < b.row;
  };
  if (!std::is_sorted(resolved.resolved_rows.begin(), resolved.resolved_rows.end(), by_source)) {
    std::sort(resolved.resolved_rows.begin(), resolved.resolved_rows.end(), by_source);
  }
  EdgeRowWriter writer(graph, names.connection_type, frame.row_count(), columns);
  // The valid-time keys move into the writer here, so the decisions that depend on them,
  // count_rows and the gate's flag, have to be made earlier.
  writer.configure(*mode, fresh, std::move(valid_time_keys));
  const bool warn_count = count_rows && tracker.mode() == DuplicateRowMode::Warn;
  const auto plan = [&](EndpointHandle source, EndpointHandle target, std::size_t row, EdgeProperties values) {
    // The result is ignored on purpose: this mode counts a repeated row but still writes it. The
    // call has to precede the push, which moves the values away.
    if (warn_count) tracker.keep_row(source, target, values);
    return writer.push(graph, row, source, target, std::move(values));
  };
  // Each resolved row's values come from its own cells alone, so a large batch makes them on several threads
  // (a batch of one range on this thread alone); they are planned one by one in row order all the same.
  std::vector<EdgeProperties> resolved_values(resolved.resolved_rows.size());
  parallel::for_each_range_parallel(
      resolved_values.size(), kValueRowsPerRange, parallel::available_parallelism(),
      [&](std::size_t begin, std::size_t end) {
        // The vector already has its full size and each index falls in one range, so threads fill
        // different elements and nothing reallocates.
        for (std::size_t i = begin; i < end; ++i) {
          resolved_values[i] = row_property_values(columns, frame, resolved.resolved_rows[i].row);
        }
      });
  // The writer and the tracker are shared and change with each row, so this part stays on one
  // thread. A failing push returns before the write section begins.
  for (std::size_t i = 0; i < resolved.resolved_rows.size(); ++i) {
    const dir_graph::ResolvedRow& row = resolved.resolved_rows[i];
    if (auto pushed = plan(row.source, row.target, row.row, std::move(resolved_values[i])); !pushed) {
      return std::unexpected(std::move(pushed.error()));
    }
  }
  // These handles may stand for pending nodes, which have no node index yet; writer.finish later
  // receives the created nodes to place them. Deferred rows follow all resolved ones and are not
  // sorted by source.
  for (std::size_t i = 0; i < resolved.deferred_rows.size(); ++i) {
    const auto [source, target] = resolved.deferred_handles[i];
    const std::size_t row = resolved.deferred_rows[i].row;
    if (auto pushed = plan(source, target, row, row_property_values(columns, frame, row)); !pushed) {
      return std::unexpected(std::move(pushed.error()));
    }
  }

  // ---- writes ----
  auto provisional = create_provisional_endpoints(graph, resolved.pending, duplicate_ids);
  if (!provisional) return std::unexpected(std::move(provisional.error()));
  apply_endpoint_titles(graph, resolved.titles, *provisional);
  // Needs the nodes made by create_provisional_endpoints, so it cannot move ahead of that call.
  const EdgeWriteSummary written = writer.finish(graph, provisional->nodes);

  std::vector<std::string> warnings;
  null_endpoint_warnings(warnings, resolved.source_nulls, names.source_id_field, resolved.target_nulls,
                         names.target_id_field);
  // Because row_property_values drops empty and Null cells, a column without a single value never
  // reaches the writer, and its name is not registered.
  register_written_property_keys(graph, columns, writer.written_keys());
  record_connection_type_metadata(graph, names.connection_type, names.source_type, names.target_type,
                                  writer.edges_pushed(), writer.written_keys());
  // A batch that neither created nor updated an edge leaves the edge caches standing.
  if (written.created != 0 || written.updated != 0) {
    dir_graph::invalidate_edge_caches(graph);
    graph_note_connection_type(graph, storage::InternedKey::from_name(names.connection_type));
  }

  // Adds up three separate counts: 2 null sources, 1 null target and 3 unplaced rows give 6.
  const std::uint64_t skipped = resolved.source_nulls + resolved.target_nulls + writer.rows_unplaced();
  ConnectionBatchReport report = ConnectionBatchReport::make(written, skipped);
  report.provisional_nodes = provisional->total();
  for (auto& diagnostic : connection_stub_diagnostics(graph, names.connection_type, provisional->created_by_type)) {
    report.add_diagnostic(std::move(diagnostic));
  }
  for (auto& diagnostic : ontology_warnings_to_diagnostics(gate_warnings)) report.add_diagnostic(std::move(diagnostic));
  // The outer result was checked above; the inner optional is set when there are empty intervals
  // to report, hence the double dereference.
  if (*intervals) report.add_diagnostic(empty_interval_rows_diagnostic(**intervals));
  if (!warnings.empty()) report.set_warnings(std::move(warnings));
  // Raised on every successful call, even when no edge was written, since provisional nodes,
  // titles or metadata may have changed all the same.
  dir_graph::raise_graph_generation(graph);
  return report;
}

}  // namespace tessel::graph::mutation
