/*
 * Serializes an ontology store and hands the text to the graph's storage as a change entry.
 */
#include "graph/dir_graph/ontology_document_capture.hpp"

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/storage/capture_payload.hpp"

namespace tessel::graph::dir_graph {

void capture_ontology_document(DirGraph& graph, const ontology::OntologyStore& store) {
  auto document = store.serialize();
  // A failed serialization ends here, before the backend is asked for write access.
  if (!document) return;
  storage::capture_payload(graph_backend_for_write(graph), storage::OntologyDocumentChange{std::move(*document)});
}

}  // namespace tessel::graph::dir_graph
