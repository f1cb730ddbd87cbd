#pragma once

#include <absl/functional/function_ref.h>

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "graph/dir_graph/connection_batch.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/relationship_gate_plan.hpp"
#include "graph/ontology/ontology_findings.hpp"

namespace tessel::graph::dir_graph {

// Judges a batch of relationships as a whole, before any edge is written, against the connection type's
// relationship constraints and the ontology's relationship rules. Success carries the warn-level findings as
// warning texts; failure the refusal message of the first error-level finding (also kept as the graph's last
// violation). The graph is only read, apart from that slot.
std::expected<std::vector<std::string>, std::string> check_connection_batch(DirGraph& graph,
                                                                           const ConnectionBatch& batch);

// The domain and range findings of a relationship of the plan's type from a `source_type` node to a
// `target_type` node, domain first; at most two. A type that is not a declared class is outside every domain
// and range but its own name.
std::vector<std::pair<ontology::Enforcement, ontology::OntologyViolation>> ontology_domain_range_check(
    const EdgeGatePlan& plan, const ontology::OntologyStore& store, const std::string& connection_type,
    std::string_view source_type, std::string_view target_type);

// Records the cardinality finding when a `source_type` node of the domain would hold `count` relationships of
// the plan's type, above its declared maximum. Nodes outside the domain are never bound by the maximum.
void ontology_cardinality_gate(const EdgeGatePlan& plan, const ontology::OntologyStore& store,
                               const std::string& connection_type, std::string_view source_type, std::uint64_t count,
                               ontology::OntologyFindings& findings);

// Records the findings of one relationship's properties under the plan's property checks, in plan order,
// stopping at the first error-level one. `exempt(check)` says whether the source is excused from a check;
// `value_of(property)` gives the relationship's value, or null when it has none.
void ontology_relationship_property_checks(const EdgeGatePlan& plan, const std::string& relationship,
                                           absl::FunctionRef<bool(std::string_view)> exempt,
                                           absl::FunctionRef<const datatypes::Value*(const std::string&)> value_of,
                                           ontology::OntologyFindings& findings);

// Judges one edge's gated property values (in the order of `gated`). Constraint breaches refuse at once;
// ontology property findings go into `findings`, and a violation in its slot (from here or earlier) refuses.
// The source type that decides the ontology's exemptions is the batch's, else that of `source_node` when known.
std::optional<std::string> relationship_write_gate(ontology::OntologyFindings& findings, const ConnectionBatch& batch,
                                                   DirGraph& graph, const EdgeGatePlan* plan,
                                                   const std::vector<std::string>& gated,
                                                   const std::vector<std::optional<datatypes::Value>>& values,
                                                   std::optional<std::uint32_t> source_node);

}  // namespace tessel::graph::dir_graph
