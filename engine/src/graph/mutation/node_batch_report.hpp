#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "graph/schema/build_records.hpp"

namespace tessel::graph::mutation {

using schema::DiagnosticGroup;
using schema::RecordedDiagnostic;

// What one node batch did: its counts, its warnings and its diagnostics (each diagnostic's message is also
// kept among the diagnostic messages, in the order added).
struct NodeBatchReport {
  std::string operation;
  std::vector<std::string> warnings;
  std::vector<std::string> diagnostic_messages;
  std::vector<RecordedDiagnostic> diagnostics;
  std::uint64_t nodes_created = 0;
  std::uint64_t nodes_updated = 0;
  std::uint64_t rows_skipped = 0;
  double elapsed_ms = 0.0;
  std::chrono::system_clock::time_point timestamp;

  // Stamped with the current wall-clock time; empty lists.
  static NodeBatchReport make(std::string operation, std::uint64_t created, std::uint64_t updated,
                              std::uint64_t skipped, double elapsed_ms);
  void set_warnings(std::vector<std::string> texts) { warnings = std::move(texts); }
  void add_diagnostic(RecordedDiagnostic diagnostic);
};

// One diagnostic of kind "ontology_warning", group data_quality, per warning text, in order.
std::vector<RecordedDiagnostic> ontology_warnings_to_diagnostics(const std::vector<std::string>& warnings);

}  // namespace tessel::graph::mutation
