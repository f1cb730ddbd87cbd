#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::ontology {
struct OntologyStore;
}

namespace tessel::graph::dir_graph {

// How a managed label treats nodes that the ontology does not place under it.
enum class ManagedLabelMode : std::uint8_t { Closed = 0, Open = 1 };
// Label name -> its mode; the labels a materialisation put under the ontology's management.
using ManagedLabels = std::map<std::string, ManagedLabelMode>;

// What the graph declares of its ontology: the declared classes and relationships, and the labels that a
// materialisation manages. A unit that reads or replaces them includes this header and knows the graph as
// `dir_graph_fwd.hpp` declares it; the gate tables derived from them are `ontology_gates.hpp`.

// Null or empty when nothing is declared. Shared by the graph's copies until one of them installs another.
const std::shared_ptr<const ontology::OntologyStore>& graph_ontology(const DirGraph& graph) noexcept;
const ManagedLabels& graph_managed_labels(const DirGraph& graph) noexcept;

// Replaces the declared ontology and recomputes the gate tables from it; the managed labels stay.
void install_graph_ontology(DirGraph& graph, std::shared_ptr<const ontology::OntologyStore> store);
// Replaces both declarations, as a saved graph carries them, and recomputes the gate tables.
void install_graph_ontology_declarations(DirGraph& graph, std::shared_ptr<const ontology::OntologyStore> store,
                                         ManagedLabels managed_labels);

}  // namespace tessel::graph::dir_graph
