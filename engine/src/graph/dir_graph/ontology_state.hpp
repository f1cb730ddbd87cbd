#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graph/dir_graph/layer_stack.hpp"
#include "graph/ontology/ontology_store.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::dir_graph {

// How a managed label treats nodes that the ontology does not place under it.
enum class ManagedLabelMode : std::uint8_t { Closed = 0, Open = 1 };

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

// The declared ontology with the gate tables that writes consult and the writes awaiting its checks.
//
// Invariant: the gate flags and `ontology_ancestors` are derived from `ontology` and recomputed together by
// `DirGraph::rebuild_ontology_gate_tables` whenever `ontology` is replaced.
struct OntologyState {
  // The declared ontology; null or empty when nothing is declared.
  std::shared_ptr<const ontology::OntologyStore> ontology;                          // shared
  // Class key -> its ancestors' keys, nearest first; only classes with an ancestor have an entry.
  hashing::FlatHashMap<storage::InternedKey, std::vector<storage::InternedKey>> ontology_ancestors;  // owned, derived
  bool ontology_node_gate_on = false;                                               // plain, derived
  bool ontology_edge_gate_on = false;                                               // plain, derived
  bool ontology_deferred_checks = false;                                            // plain, derived
  OntologyChanges ontology_changes;                                                 // owned
  std::map<std::string, ManagedLabelMode> managed_labels;                           // owned
  // Never set by this engine yet: managed labels are always enforced.
  bool managed_labels_suspended = false;                                            // plain
};

}  // namespace tessel::graph::dir_graph
