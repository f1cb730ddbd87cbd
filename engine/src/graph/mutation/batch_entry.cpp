/*
 * Takes whole tables into the graph by running the node or connection batch inside the ontology
 * guard. Each entry function fixes the batch's settings, and a callback turns the guard's warnings
 * into diagnostics on the report that the caller receives. Connection tables pass through one more
 * layer, which tracks identical rows between the guard and the batch.
 */
#include "graph/mutation/batch_entry.hpp"

#include <utility>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/mutation/connection_batch.hpp"
#include "graph/mutation/duplicate_rows.hpp"
#include "graph/mutation/node_batch.hpp"
#include "graph/mutation/ontology_write_guard.hpp"

namespace tessel::graph::mutation {

using dir_graph::DirGraph;

std::expected<NodeBatchReport, std::string> add_nodes(DirGraph& graph, datatypes::DataFrame data,
                                                      std::string_view node_type, std::string_view unique_id_field,
                                                      std::optional<std::string_view> node_title_field,
                                                      std::optional<std::string_view> conflict_handling) {
  return run_under_ontology_guard<NodeBatchReport>(
      graph,
      [&] {
        // The frame is moved into the batch, so this callback can do its work only once; a second
        // run would start from a moved-from table.
        return add_nodes_batch(graph, std::move(data), node_type, unique_id_field, node_title_field,
                               conflict_handling, nullptr, {}, RowValues::Normalised);
      },
      [](NodeBatchReport& report, const std::vector<std::string>& warnings) {
        for (auto& diagnostic : ontology_warnings_to_diagnostics(warnings)) report.add_diagnostic(std::move(diagnostic));
      });
}

namespace {

// The connection batch under a tracker of `identical_rows`; in mode warn the diagnostic joins the report when
// identical rows became parallel edges.
std::expected<ConnectionBatchReport, std::string> tracked_connection_batch(
    DirGraph& graph, datatypes::DataFrame data, const ConnectionNames& names,
    std::optional<std::string_view> conflict_handling, DuplicateRowMode identical_rows, const KnownEndpoints& known) {
  // The tracker must outlive the batch call: the batch is handed it to use while writing, and the
  // diagnostic is drawn from it afterwards.
  DuplicateRowTracker tracker(identical_rows);
  auto report = add_connections_batch(graph, std::move(data), names, conflict_handling, FirstLoad::Decide, tracker, known,
                                      nullptr, {}, RowValues::Normalised);
  // A failed batch has no report to attach a diagnostic to, so its error goes back unchanged.
  if (!report) return report;
  if (auto diagnostic = identical_rows_diagnostic(tracker, names.connection_type)) {
    report->add_diagnostic(std::move(*diagnostic));
  }
  return report;
}

// The tracked batch runs inside the guard's callback, so the identical-rows diagnostic is already
// in the report when ontology warnings are added.
std::expected<ConnectionBatchReport, std::string> guarded_connections(
    DirGraph& graph, datatypes::DataFrame data, const ConnectionNames& names,
    std::optional<std::string_view> conflict_handling, DuplicateRowMode identical_rows, const KnownEndpoints& known) {
  return run_under_ontology_guard<ConnectionBatchReport>(
      graph,
      [&] {
        return tracked_connection_batch(graph, std::move(data), names, conflict_handling, identical_rows, known);
      },
      [](ConnectionBatchReport& report, const std::vector<std::string>& warnings) {
        for (auto& diagnostic : ontology_warnings_to_diagnostics(warnings)) report.add_diagnostic(std::move(diagnostic));
      });
}

}  // namespace

std::expected<ConnectionBatchReport, std::string> add_connections(
    DirGraph& graph, datatypes::DataFrame data, std::string_view connection_type, std::string_view source_type,
    std::string_view source_id_field, std::string_view target_type, std::string_view target_id_field,
    std::optional<std::string_view> source_title_field, std::optional<std::string_view> target_title_field,
    std::optional<std::string_view> conflict_handling, bool distinct) {
  // The names are given by position, and several neighbours have the same type, so swapping two
  // would still compile and would exchange the source and target sides or their columns.
  const ConnectionNames names{connection_type, source_type,        source_id_field,   target_type,
                              target_id_field, source_title_field, target_title_field};
  // The empty last argument means that no endpoints are known beforehand.
  return guarded_connections(graph, std::move(data), names, conflict_handling,
                             distinct ? DuplicateRowMode::Distinct : DuplicateRowMode::Warn, {});
}

std::expected<ConnectionBatchReport, std::string> add_connections_between(
    DirGraph& graph, datatypes::DataFrame data, std::string_view connection_type, std::string_view source_type,
    std::string_view source_id_field, std::string_view target_type, std::string_view target_id_field,
    const KnownEndpoints& known) {
  const ConnectionNames names{connection_type, source_type, source_id_field, target_type, target_id_field,
                              std::nullopt,    std::nullopt};
  // Off is chosen rather than Warn because repeats are intended here, and the missing conflict
  // handling leaves that choice to the batch.
  return guarded_connections(graph, std::move(data), names, std::nullopt, DuplicateRowMode::Off, known);
}

}  // namespace tessel::graph::mutation
