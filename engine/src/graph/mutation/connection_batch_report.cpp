/*
 * Carries the numbers of a finished edge write into a batch report and words the warnings for rows
 * dropped over null endpoint IDs. The warning and diagnostic lists and the provisional node count
 * keep their empty defaults, to be filled in after make.
 */
#include "graph/mutation/connection_batch_report.hpp"

#include <utility>

namespace tessel::graph::mutation {

ConnectionBatchReport ConnectionBatchReport::make(const EdgeWriteSummary& written, std::uint64_t skipped) {
  ConnectionBatchReport report;
  report.operation = "add_connections";
  report.connections_created = written.created;
  report.connections_updated = written.updated;
  report.property_keys = written.property_keys;
  report.rows_skipped = skipped;
  // The summary holds seconds, so 0.25 becomes 250 ms.
  report.elapsed_ms = written.flush_seconds * 1000.0;
  report.timestamp = std::chrono::system_clock::now();
  return report;
}

void ConnectionBatchReport::add_diagnostic(RecordedDiagnostic diagnostic) {
  // The message is copied before the move below, which would otherwise leave it unspecified.
  diagnostic_messages.push_back(diagnostic.message);
  diagnostics.push_back(std::move(diagnostic));
}

void null_endpoint_warnings(std::vector<std::string>& warnings, std::uint64_t source_nulls,
                            std::string_view source_id_field, std::uint64_t target_nulls,
                            std::string_view target_id_field) {
  const auto add = [&](std::uint64_t count, std::string_view side, std::string_view field) {
    // A side without nulls adds no line, so a batch yields zero, one or two warnings.
    if (count == 0) return;
    warnings.push_back("Skipped " + std::to_string(count) + " rows: null values in " + std::string(side) +
                       " ID field '" + std::string(field) + "'");
  };
  add(source_nulls, "source", source_id_field);
  add(target_nulls, "target", target_id_field);
}

}  // namespace tessel::graph::mutation
