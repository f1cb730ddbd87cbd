/*
 * Reads and replaces the ontology a graph declares, together with the labels under its management.
 * Both installers store the new declaration first and rebuild the gate tables afterwards, because
 * the rebuild reads the stored pointer.
 */
#include "graph/dir_graph/ontology_declarations.hpp"

#include <utility>

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/ontology_gates.hpp"

namespace tessel::graph::dir_graph {

const std::shared_ptr<const ontology::OntologyStore>& graph_ontology(const DirGraph& graph) noexcept {
  return DirGraphBuilder::ontology_declarations(graph).ontology;
}

const ManagedLabels& graph_managed_labels(const DirGraph& graph) noexcept {
  return DirGraphBuilder::ontology_declarations(graph).managed_labels;
}

void install_graph_ontology(DirGraph& graph, std::shared_ptr<const ontology::OntologyStore> store) {
  DirGraphBuilder::ontology_declarations(graph).ontology = std::move(store);
  rebuild_ontology_gate_tables(graph);
}

void install_graph_ontology_declarations(DirGraph& graph, std::shared_ptr<const ontology::OntologyStore> store,
                                         ManagedLabels managed_labels) {
  OntologyDeclarations& declarations = DirGraphBuilder::ontology_declarations(graph);
  declarations.ontology = std::move(store);
  declarations.managed_labels = std::move(managed_labels);
  // Must come last, since the flags and ancestor map are derived from the ontology just stored;
  // the managed labels play no part in them.
  rebuild_ontology_gate_tables(graph);
}

}  // namespace tessel::graph::dir_graph
