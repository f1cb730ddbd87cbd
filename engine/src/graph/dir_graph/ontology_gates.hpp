#pragma once

#include <cstdint>
#include <span>

#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::dir_graph {

// Of the ontology's record (`ontology_state.hpp`).
struct OntologyRemovedRelationship;

// The gate tables the writes consult before they touch a node or a relationship, derived from the declared
// ontology, and the changes its after-write checks judge. A unit that only asks the gates or lists a change
// includes this header and knows the graph as `dir_graph_fwd.hpp` declares it.

// Recomputes the three gate flags and the ancestor map from the declared ontology; a graph that declares no
// relationship checks drops the changes listed so far, since nothing would judge them.
void rebuild_ontology_gate_tables(DirGraph& graph);
// The ancestor keys stored for a type (or class) key, nearest first; empty when it has none.
std::span<const InternedKey> ontology_gate_entry(const DirGraph& graph, InternedKey type);
bool ontology_node_gate_on(const DirGraph& graph) noexcept;
bool ontology_edge_gate_on(const DirGraph& graph) noexcept;
// When set, writes list what they touch for the checks at the end of the write.
bool ontology_deferred_checks(const DirGraph& graph) noexcept;
bool managed_labels_suspended(const DirGraph& graph) noexcept;

// Empties the graph's change lists, so that the next judgement sees only what is written from here on.
void clear_ontology_changes(DirGraph& graph);
// Each lists the change only while the deferred checks are on.
void note_ontology_added_node(DirGraph& graph, NodeIndex node);
void note_ontology_added_relationship(DirGraph& graph, std::uint32_t edge);
void note_ontology_removed_relationship(DirGraph& graph, OntologyRemovedRelationship removed);

}  // namespace tessel::graph::dir_graph
