#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graph/mutation/node_batch_report.hpp"

namespace tessel::graph::mutation {

// What the edge writer reports when it is done.
struct EdgeWriteSummary {
  std::uint64_t created = 0;
  std::uint64_t updated = 0;
  std::uint64_t property_keys = 0;  // distinct property names that received a value
  double flush_seconds = 0.0;
};

// What one connection batch did: its counts, its per-row warnings and its diagnostics (each diagnostic's
// message is also kept among the diagnostic messages, in the order added).
struct ConnectionBatchReport {
  std::string operation;
  std::vector<std::string> warnings;
  std::vector<std::string> diagnostic_messages;
  std::vector<RecordedDiagnostic> diagnostics;
  std::uint64_t connections_created = 0;
  std::uint64_t connections_updated = 0;
  std::uint64_t rows_skipped = 0;
  std::uint64_t provisional_nodes = 0;
  std::uint64_t property_keys = 0;
  double elapsed_ms = 0.0;
  std::chrono::system_clock::time_point timestamp;

  // Operation "add_connections", stamped with the current wall-clock time, empty lists.
  static ConnectionBatchReport make(const EdgeWriteSummary& written, std::uint64_t skipped);
  void set_warnings(std::vector<std::string> texts) { warnings = std::move(texts); }
  void add_diagnostic(RecordedDiagnostic diagnostic);
};

// Appends "Skipped {} rows: null values in source ID field '{}'" when source rows were skipped, then the
// same for the target side.
void null_endpoint_warnings(std::vector<std::string>& warnings, std::uint64_t source_nulls,
                            std::string_view source_id_field, std::uint64_t target_nulls,
                            std::string_view target_id_field);

}  // namespace tessel::graph::mutation
