#include "graph/dir_graph/ontology_document_capture.hpp"

#include "graph/storage/capture_payload.hpp"

namespace tessel::graph::dir_graph {

void capture_ontology_document(storage::GraphBackend& backend, const ontology::OntologyStore& store) {
  auto document = store.serialize();
  if (!document) return;
  storage::capture_payload(backend, storage::OntologyDocumentChange{std::move(*document)});
}

}  // namespace tessel::graph::dir_graph
