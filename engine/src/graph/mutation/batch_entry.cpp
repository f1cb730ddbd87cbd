#include "graph/mutation/batch_entry.hpp"

#include <utility>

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
        return add_nodes_batch(graph, std::move(data), node_type, unique_id_field, node_title_field,
                               conflict_handling, nullptr, {}, RowValues::Normalised);
      },
      [](NodeBatchReport& report, const std::vector<std::string>& warnings) {
        for (auto& diagnostic : ontology_warnings_to_diagnostics(warnings)) report.add_diagnostic(std::move(diagnostic));
      });
}

std::expected<ConnectionBatchReport, std::string> connection_batch_entry(
    DirGraph& graph, datatypes::DataFrame data, std::string_view connection_type, std::string_view source_type,
    std::string_view source_id_field, std::string_view target_type, std::string_view target_id_field,
    std::optional<std::string_view> source_title_field, std::optional<std::string_view> target_title_field,
    std::optional<std::string_view> conflict_handling, bool distinct, const KnownEndpoints& known) {
  DuplicateRowTracker tracker(distinct ? DuplicateRowMode::Distinct : DuplicateRowMode::Warn);
  const ConnectionNames names{connection_type, source_type,        source_id_field,   target_type,
                              target_id_field, source_title_field, target_title_field};
  auto report = add_connections_batch(graph, std::move(data), names, conflict_handling, FirstLoad::Decide, tracker, known,
                                      nullptr, {}, RowValues::Normalised);
  if (!report) return report;
  if (auto diagnostic = identical_rows_diagnostic(tracker, connection_type)) report->add_diagnostic(std::move(*diagnostic));
  return report;
}

namespace {

std::expected<ConnectionBatchReport, std::string> guarded_connections(
    DirGraph& graph, datatypes::DataFrame data, std::string_view connection_type, std::string_view source_type,
    std::string_view source_id_field, std::string_view target_type, std::string_view target_id_field,
    std::optional<std::string_view> source_title_field, std::optional<std::string_view> target_title_field,
    std::optional<std::string_view> conflict_handling, bool distinct, const KnownEndpoints& known) {
  return run_under_ontology_guard<ConnectionBatchReport>(
      graph,
      [&] {
        return connection_batch_entry(graph, std::move(data), connection_type, source_type, source_id_field,
                                      target_type, target_id_field, source_title_field, target_title_field,
                                      conflict_handling, distinct, known);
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
  return guarded_connections(graph, std::move(data), connection_type, source_type, source_id_field, target_type,
                             target_id_field, source_title_field, target_title_field, conflict_handling, distinct, {});
}

std::expected<ConnectionBatchReport, std::string> add_connections_between(
    DirGraph& graph, datatypes::DataFrame data, std::string_view connection_type, std::string_view source_type,
    std::string_view source_id_field, std::string_view target_type, std::string_view target_id_field,
    const KnownEndpoints& known) {
  return guarded_connections(graph, std::move(data), connection_type, source_type, source_id_field, target_type,
                             target_id_field, std::nullopt, std::nullopt, std::nullopt, false, known);
}

}  // namespace tessel::graph::mutation
