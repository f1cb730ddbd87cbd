#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "graph/dir_graph/connection_batch.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/relationship_gate_plan.hpp"
#include "graph/ontology/ontology_findings.hpp"

namespace tessel::graph::dir_graph {

// Judges a batch of relationships as a whole, before any edge is written, against the connection type's
// relationship constraints and the ontology's relationship rules. Success carries the warn-level findings as
// warning texts; failure the refusal message of the first error-level finding (also kept as the graph's last
// violation). The graph is only read, apart from that slot.
std::expected<std::vector<std::string>, std::string> check_connection_batch(DirGraph& graph,
                                                                           const ConnectionBatch& batch);

// Judges one edge's gated property values (in the order of `gated`). Constraint breaches refuse at once;
// ontology property findings go into `findings`, and a violation in its slot (from here or earlier) refuses.
// The source type that decides the ontology's exemptions is the batch's, else that of `source_node` when known.
std::optional<std::string> relationship_write_gate(ontology::OntologyFindings& findings, const ConnectionBatch& batch,
                                                   DirGraph& graph, const EdgeGatePlan* plan,
                                                   const std::vector<std::string>& gated,
                                                   const std::vector<std::optional<datatypes::Value>>& values,
                                                   std::optional<std::uint32_t> source_node);

}  // namespace tessel::graph::dir_graph
