#include <gtest/gtest.h>

#include "graph/dir_graph/ontology_document_capture.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/capture_event.hpp"
#include "graph/storage/capture_wrap.hpp"
#include "graph/storage/recording_backend.hpp"
#include "graph_builder.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;

// A storage that keeps no capture log is neither written nor made unique for writing by a capture.
TEST(OntologyDocumentCapture, ChangesNothingOnAStorageThatDoesNotRecord) {
  DirGraph g = DirGraph::new_empty();
  testing::add_node(g, "Person", Value::int64(1), Value::null());
  const storage::GraphBackend other_holder = graph_backend(g);
  const storage::MemoryGraph* before = graph_backend(g).memory_graph();
  ASSERT_TRUE(graph_backend(g).memory_graph_shared());

  ontology::OntologyStore store;
  store.classes["Person"].required_properties = {"name"};
  capture_ontology_document(g, store);
  capture_ontology_document(g, ontology::OntologyStore::empty_store());

  EXPECT_EQ(graph_backend(g).kind(), storage::BackendKind::Memory);
  EXPECT_EQ(graph_backend(g).memory_graph(), before);
  EXPECT_TRUE(graph_backend(g).memory_graph_shared());
  EXPECT_EQ(storage::storage_node_count(graph_backend(g)), 1u);
  EXPECT_EQ(storage::storage_edge_count(graph_backend(g)), 0u);
}

// On a recording storage with capture on, each installed document lands in the log as its compact text, in
// the order installed; a clear installs the empty store, whose text the reader also needs.
TEST(OntologyDocumentCapture, ReachesTheLogOfARecordingStorage) {
  DirGraph g = DirGraph::new_empty();
  storage::wrap_for_capture(graph_backend_for_write(g));
  graph_backend_for_write(g).recording_for_write()->capture_on = true;

  ontology::OntologyStore store;
  store.classes["Person"].required_properties = {"name"};
  capture_ontology_document(g, store);
  capture_ontology_document(g, ontology::OntologyStore::empty_store());

  ASSERT_NE(graph_backend(g).recording(), nullptr);
  const auto& log = graph_backend(g).recording()->capture_log;
  ASSERT_EQ(log.size(), 2u);
  std::vector<std::string> documents;
  for (const auto& event : log) {
    const auto* payload = std::get_if<storage::PayloadEvent>(&event);
    ASSERT_NE(payload, nullptr);
    const auto* change = std::get_if<storage::OntologyDocumentChange>(&payload->payload);
    ASSERT_NE(change, nullptr);
    documents.push_back(change->document_json);
  }
  EXPECT_EQ(documents, (std::vector<std::string>{
                           R"({"version":1,"classes":{"Person":{"required_properties":["name"]}}})",
                           R"({"version":0})",
                       }));
}

// With capture off the recording storage keeps its wrapper but logs nothing.
TEST(OntologyDocumentCapture, LeavesTheLogEmptyWhileCaptureIsOff) {
  DirGraph g = DirGraph::new_empty();
  storage::wrap_for_capture(graph_backend_for_write(g));
  graph_backend_for_write(g).recording_for_write()->capture_on = false;
  capture_ontology_document(g, ontology::OntologyStore::empty_store());
  ASSERT_NE(graph_backend(g).recording(), nullptr);
  EXPECT_TRUE(graph_backend(g).recording()->capture_log.empty());
}

}  // namespace
}  // namespace tessel::graph::dir_graph
