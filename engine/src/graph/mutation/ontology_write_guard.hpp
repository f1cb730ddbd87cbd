#pragma once

#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/graph_lifetime.hpp"
#include "graph/dir_graph/ontology_change_checks.hpp"
#include "graph/dir_graph/ontology_gates.hpp"

namespace tessel::graph::mutation {

// Puts the snapshot back in place of the live graph, keeping the live graph's last violation (the record
// of why the write was refused).
void restore_graph(dir_graph::DirGraph& live, dir_graph::DirGraph&& snapshot);

// Runs a write under the ontology's after-write rules. When the graph declares none, the write runs as it
// is. Otherwise the graph is copied first (its storage is shared and copied on the first write), the write
// runs, and its relationship rules are judged over what it touched; a failed write or an error-level
// finding puts the copy back, so the graph is as it was but for its last violation. Warn-level findings
// reach the result through `attach` as warning lines.
template <typename Report, typename Write, typename Attach>
std::expected<Report, std::string> run_under_ontology_guard(dir_graph::DirGraph& graph, Write&& write,
                                                            Attach&& attach) {
  if (!dir_graph::ontology_deferred_checks(graph)) return write();
  dir_graph::clear_ontology_changes(graph);
  // Held alone by this frame until it is put back.
  const dir_graph::SharedGraph snapshot = dir_graph::shared_graph_copy(graph);
  std::expected<Report, std::string> result = write();
  if (!result) {
    restore_graph(graph, std::move(*snapshot));
    return result;
  }
  ontology::OntologyFindings findings;
  if (auto refusal = dir_graph::enforce_ontology_on_changes(graph, findings)) {
    restore_graph(graph, std::move(*snapshot));
    return std::unexpected(std::move(*refusal));
  }
  attach(*result, ontology::ontology_violation_message(findings));
  return result;
}

}  // namespace tessel::graph::mutation
