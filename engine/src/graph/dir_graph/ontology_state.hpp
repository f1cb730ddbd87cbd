#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <vector>

#include "graph/dir_graph/layer_stack.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::dir_graph {

// A relationship a write removed, as the transaction-end ontology checks judge it.
struct OntologyRemovedRelationship {
  storage::InternedKey connection_type;
  NodeIndex source = 0;
  NodeIndex target = 0;
};

// Writes awaiting the transaction-end ontology checks; the three lists are emptied together.
struct OntologyChanges {
  std::vector<NodeIndex> added_nodes;
  std::vector<std::uint32_t> added_relationships;
  std::vector<OntologyRemovedRelationship> removed_relationships;
};

// The gate tables that writes consult and the writes awaiting the ontology's checks; the declarations they
// are derived from are a record of their own (`ontology_declarations_record.hpp`).
//
// Invariant: the gate flags and `ontology_ancestors` are derived from the declared ontology and recomputed
// together by `rebuild_ontology_gate_tables` whenever it is replaced.
struct OntologyState {
  // Class key -> its ancestors' keys, nearest first; only classes with an ancestor have an entry.
  hashing::FlatHashMap<storage::InternedKey, std::vector<storage::InternedKey>> ontology_ancestors;  // owned, derived
  bool ontology_node_gate_on = false;                                               // plain, derived
  bool ontology_edge_gate_on = false;                                               // plain, derived
  bool ontology_deferred_checks = false;                                            // plain, derived
  OntologyChanges ontology_changes;                                                 // owned
  // Never set by this engine yet: managed labels are always enforced.
  bool managed_labels_suspended = false;                                            // plain
};

}  // namespace tessel::graph::dir_graph
