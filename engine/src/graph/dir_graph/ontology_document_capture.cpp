#include "graph/dir_graph/ontology_document_capture.hpp"

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/storage/capture_payload.hpp"

namespace tessel::graph::dir_graph {

void capture_ontology_document(DirGraph& graph, const ontology::OntologyStore& store) {
  auto document = store.serialize();
  if (!document) return;
  storage::capture_payload(graph.backend_for_write(), storage::OntologyDocumentChange{std::move(*document)});
}

}  // namespace tessel::graph::dir_graph
