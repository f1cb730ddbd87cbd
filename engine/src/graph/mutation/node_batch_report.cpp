/*
 * Fills the report of one node batch and turns ontology warning texts into diagnostics it can
 * carry. The counts and the elapsed time are taken as the caller measured them.
 */
#include "graph/mutation/node_batch_report.hpp"

#include <utility>

namespace tessel::graph::mutation {

NodeBatchReport NodeBatchReport::make(std::string operation, std::uint64_t created, std::uint64_t updated,
                                      std::uint64_t skipped, double elapsed_ms) {
  NodeBatchReport report;
  report.operation = std::move(operation);
  report.nodes_created = created;
  report.nodes_updated = updated;
  report.rows_skipped = skipped;
  report.elapsed_ms = elapsed_ms;
  report.timestamp = std::chrono::system_clock::now();
  return report;
}

// The message is copied out first because the next step moves the record away; in the other order
// the copied text would come from a moved-from string.
void NodeBatchReport::add_diagnostic(RecordedDiagnostic diagnostic) {
  diagnostic_messages.push_back(diagnostic.message);
  diagnostics.push_back(std::move(diagnostic));
}

std::vector<RecordedDiagnostic> ontology_warnings_to_diagnostics(const std::vector<std::string>& warnings) {
  std::vector<RecordedDiagnostic> out;
  out.reserve(warnings.size());
  for (const std::string& text : warnings) out.push_back({DiagnosticGroup::DataQuality, "ontology_warning", text});
  return out;
}

}  // namespace tessel::graph::mutation
