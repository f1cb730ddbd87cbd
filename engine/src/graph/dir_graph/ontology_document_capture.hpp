#pragma once

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/ontology/ontology_store.hpp"

namespace tessel::graph::dir_graph {

// Hands the compact text of a newly installed ontology document (the empty store after a clear) to the
// storage's capture log, so that a recording storage sees declarations beside data changes. Other storages
// drop it. A document that cannot be written as JSON leaves no entry; nothing here fails.
void capture_ontology_document(DirGraph& graph, const ontology::OntologyStore& store);

}  // namespace tessel::graph::dir_graph
