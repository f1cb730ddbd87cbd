/*
 * Turns the declared ontology into three flags and an ancestor map, so that a write can look up an
 * answer instead of walking the declarations. The rebuild fills them, the accessors read them
 * back, and the note functions append to the change lists only while the deferred flag is set. All
 * of this sits in the graph's one OntologyState, so the answers are only as current as the last
 * rebuild.
 */
#include "graph/dir_graph/ontology_gates.hpp"

#include <algorithm>

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/ontology_state.hpp"

namespace tessel::graph::dir_graph {
namespace {

using ontology::ClassDecl;
using ontology::Enforcement;
using ontology::OntologyStore;
using ontology::RelationshipDecl;

bool above_advisory(const ontology::EnforcementOverrides& overrides, Enforcement own, std::string_view check) {
  return ontology::effective_severity(overrides, own, check) != Enforcement::Advisory;
}

// A check counts only when it is above advisory and also names some property, so an enforced check
// with an empty property list does not switch the gate on.
bool class_gates_nodes(const ClassDecl& decl) {
  for (const std::string_view check : {"required_properties", "property_types"}) {
    if (above_advisory(decl.enforcement_overrides, decl.enforcement, check) &&
        !ontology::ontology_check_properties(decl, check).empty()) {
      return true;
    }
  }
  return false;
}

bool node_gate_on(const OntologyStore& store) {
  // With closed labels the store-wide level decides alone, so the gate can be on even when no
  // class is declared.
  if (store.closed_labels && store.enforcement != Enforcement::Advisory) return true;
  return std::any_of(store.classes.begin(), store.classes.end(),
                     [](const auto& entry) { return class_gates_nodes(entry.second); });
}

// Whether some check of the declaration is judged per statement at write time.
bool relationship_gates_edges(const RelationshipDecl& d) {
  const auto on = [&](std::string_view check) { return above_advisory(d.enforcement_overrides, d.enforcement, check); };
  // A cardinality maximum counts only beside a domain: with a maximum of 3 and no domain, that
  // term stays false however strictly the check is enforced. A minimum without a maximum does not
  // turn this gate on.
  return (d.domain && on("domain")) || (d.range && on("range")) ||
         (d.domain && d.cardinality && d.cardinality->max && on("cardinality")) ||
         (!d.required_properties.empty() && on("required_properties")) ||
         (!d.property_types.empty() && on("property_types"));
}

void clear_pending(OntologyChanges& changes) {
  changes.added_nodes.clear();
  changes.added_relationships.clear();
  changes.removed_relationships.clear();
}

}  // namespace

void rebuild_ontology_gate_tables(DirGraph& graph) {
  OntologyState& state = DirGraphBuilder::ontology_state(graph);
  storage::StringInterner& interner = DirGraphBuilder::store(graph).interner;
  // Built once and kept for the life of the program, so that `declared` can refer to it and the
  // code below needs no null case.
  static const OntologyStore kNothingDeclared = OntologyStore::empty_store();
  const std::shared_ptr<const OntologyStore>& installed = DirGraphBuilder::ontology_declarations(graph).ontology;
  const OntologyStore& declared = installed ? *installed : kNothingDeclared;

  state.ontology_node_gate_on = node_gate_on(declared);

  if (declared.relationships.empty()) {
    state.ontology_edge_gate_on = false;
    state.ontology_deferred_checks = false;
    clear_pending(state.ontology_changes);
  } else {
    state.ontology_edge_gate_on =
        std::any_of(declared.relationships.begin(), declared.relationships.end(),
                    [](const auto& entry) { return relationship_gates_edges(entry.second); });
    state.ontology_deferred_checks =
        std::any_of(declared.relationships.begin(), declared.relationships.end(),
                    [](const auto& entry) { return !ontology::relationship_decl_checks(entry.second).empty(); });
    // Nothing will drain the pending lists while the checks are off.
    if (!state.ontology_deferred_checks) clear_pending(state.ontology_changes);
  }

  // Emptied first because the loop only adds or overwrites; a class that was dropped or lost its
  // parents would otherwise keep its old entry.
  state.ontology_ancestors.clear();
  for (const auto& [name, decl] : declared.classes) {
    const std::vector<std::string> ancestors = ontology::ontology_class_ancestors(declared.classes, name);
    // A class without ancestors gets no entry, which the lookup reports as an empty span. With C
    // below B below A, the map holds C -> [B, A] and B -> [A], and nothing for A.
    if (ancestors.empty()) continue;
    std::vector<InternedKey> keys;
    keys.reserve(ancestors.size());
    const InternedKey class_key = interner.intern(name);
    for (const std::string& ancestor : ancestors) keys.push_back(interner.intern(ancestor));
    state.ontology_ancestors.insert_or_assign(class_key, std::move(keys));
  }
}

// The span points into the vector held by the map, so it must not be kept across a rebuild, which
// clears that map.
std::span<const InternedKey> ontology_gate_entry(const DirGraph& graph, InternedKey type) {
  const OntologyState& state = DirGraphBuilder::ontology_state(graph);
  const auto it = state.ontology_ancestors.find(type);
  if (it == state.ontology_ancestors.end()) return {};
  return it->second;
}

bool ontology_node_gate_on(const DirGraph& graph) noexcept {
  return DirGraphBuilder::ontology_state(graph).ontology_node_gate_on;
}
bool ontology_edge_gate_on(const DirGraph& graph) noexcept {
  return DirGraphBuilder::ontology_state(graph).ontology_edge_gate_on;
}
bool ontology_deferred_checks(const DirGraph& graph) noexcept {
  return DirGraphBuilder::ontology_state(graph).ontology_deferred_checks;
}
bool managed_labels_suspended(const DirGraph& graph) noexcept {
  return DirGraphBuilder::ontology_state(graph).managed_labels_suspended;
}

void clear_ontology_changes(DirGraph& graph) {
  DirGraphBuilder::ontology_state(graph).ontology_changes = OntologyChanges{};
}
// Appends without looking for an earlier entry, so a node noted twice is listed twice.
void note_ontology_added_node(DirGraph& graph, NodeIndex node) {
  OntologyState& state = DirGraphBuilder::ontology_state(graph);
  if (state.ontology_deferred_checks) state.ontology_changes.added_nodes.push_back(node);
}
void note_ontology_added_relationship(DirGraph& graph, std::uint32_t edge) {
  OntologyState& state = DirGraphBuilder::ontology_state(graph);
  if (state.ontology_deferred_checks) state.ontology_changes.added_relationships.push_back(edge);
}
void note_ontology_removed_relationship(DirGraph& graph, OntologyRemovedRelationship removed) {
  OntologyState& state = DirGraphBuilder::ontology_state(graph);
  if (state.ontology_deferred_checks) state.ontology_changes.removed_relationships.push_back(removed);
}

}  // namespace tessel::graph::dir_graph
