#pragma once

#include <optional>
#include <string>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/ontology/ontology_findings.hpp"

namespace tessel::graph::dir_graph {

// The after-write pass of the relationship rules that no single write can judge: a node of a domain class
// must end up with its required outgoing relationships (and at least the declared minimum), a relationship
// with its inverse or its reverse, a transitive type with its closure. Drains the graph's change lists and
// judges only what they name. The first error-level finding (also one recorded earlier into `findings`)
// is kept as the graph's last violation and its message returned; warn-level findings stay in `findings`.
std::optional<std::string> enforce_ontology_on_changes(DirGraph& graph, ontology::OntologyFindings& findings);

// The same relationship rules judged over the whole stored graph rather than a write's changes: every node of
// a domain class against its required outgoing relationships and minimum, every stored relationship against
// its inverse, reverse and closure. Each (type, node) and each judged pair counts once. Findings go to
// `findings` as they are recorded (a tallying collector counts them all); the graph is only read.
void judge_relationship_rules_over_data(const DirGraph& graph, const ontology::OntologyStore& store,
                                        ontology::OntologyFindings& findings);

}  // namespace tessel::graph::dir_graph
