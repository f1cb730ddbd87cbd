#include <gtest/gtest.h>

#include "graph/dir_graph/ontology_document_capture.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph_builder.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;

// A storage that keeps no capture log is neither written nor made unique for writing by a capture.
TEST(OntologyDocumentCapture, ChangesNothingOnAStorageThatDoesNotRecord) {
  DirGraph g = DirGraph::new_empty();
  testing::add_node(g, "Person", Value::int64(1), Value::null());
  const storage::GraphBackend other_holder = g.backend;
  const storage::MemoryGraph* before = g.backend.memory_graph();
  ASSERT_TRUE(g.backend.memory_graph_shared());

  ontology::OntologyStore store;
  store.classes["Person"].required_properties = {"name"};
  capture_ontology_document(g.backend, store);
  capture_ontology_document(g.backend, ontology::OntologyStore::empty_store());

  EXPECT_EQ(g.backend.kind(), storage::BackendKind::Memory);
  EXPECT_EQ(g.backend.memory_graph(), before);
  EXPECT_TRUE(g.backend.memory_graph_shared());
  EXPECT_EQ(storage::storage_node_count(g.backend), 1u);
  EXPECT_EQ(storage::storage_edge_count(g.backend), 0u);
}

}  // namespace
}  // namespace tessel::graph::dir_graph
