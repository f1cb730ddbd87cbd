#pragma once

#include <memory>

#include "graph/dir_graph/ontology_declarations.hpp"

namespace tessel::graph::dir_graph {

// The declarations' record behind `ontology_declarations.hpp`, which only the container's own code opens.
// The gate tables (`ontology_state.hpp`) are derived from `ontology` and recomputed whenever it is replaced.
struct OntologyDeclarations {
  std::shared_ptr<const ontology::OntologyStore> ontology;                          // shared
  ManagedLabels managed_labels;                                                     // owned
};

}  // namespace tessel::graph::dir_graph
