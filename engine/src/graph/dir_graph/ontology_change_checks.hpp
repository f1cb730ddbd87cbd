#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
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

// ---- values the class checks read ----

// A node's value of a declared property as a statement reads it. `name` is the property seen through the node
// type's field aliases (`resolve_field_alias`): a name the type keeps as its id or title (a code graph keeps a
// function's qualified name as its id and its name as its title) reads those; `key` is the interned `name`.
std::optional<datatypes::Value> ontology_node_property_value(const DirGraph& graph, NodeIndex node,
                                                             std::string_view name, storage::InternedKey key);

// Whether a value breaks a class or relationship property check: a missing or Null value breaks a required
// property; a present, non-Null value breaks a declared type (`declared`) it does not conform to.
bool ontology_property_value_violates(const std::optional<datatypes::Value>& value, bool required_check,
                                      std::string_view declared);

// Whether the node is a placeholder awaiting its real data: its "_provisional" property is the Boolean true.
bool node_is_provisional(const DirGraph& graph, NodeIndex node);

// ---- the statement gate ----

// What one statement wrote, for the statement gate: the nodes and relationships it created or whose properties
// it set or removed. Entries may repeat; the gate judges each once.
struct OntologyGateQueues {
  std::vector<NodeIndex> nodes;
  std::vector<std::uint32_t> relationships;
};

// Queues a node a statement created or changed a property of, while the graph's node gate is on.
void queue_node_for_ontology_gate(const DirGraph& graph, OntologyGateQueues* queues, NodeIndex node);

// Queues a relationship a statement created or changed a property of, while the relationship gate is on.
void queue_relationship_for_ontology_gate(const DirGraph& graph, OntologyGateQueues* queues,
                                          std::uint32_t relationship);

// Judges what the statement queued against the declared ontology, before it is kept: each node once against
// closed labels and the property contracts of its class and ancestors, then each relationship once against
// domain, range and its property contracts, then each (type, source) pair once against the cardinality
// maximum on its final count. Nodes and relationships gone by now are skipped. Warn-level findings go to
// `findings`; the first error-level one (also one recorded earlier into `findings`) stops the gate, becomes
// the graph's last violation and its message is returned, and then the relationship phase does not run.
// Changes no node and no relationship.
std::optional<std::string> ontology_statement_gate(DirGraph& graph, OntologyGateQueues queues,
                                                   ontology::OntologyFindings& findings);

}  // namespace tessel::graph::dir_graph
