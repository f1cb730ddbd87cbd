/*
 * Deletes nodes and relationships from a graph that carries embedding vectors and checks that the
 * vectors go with them, and that a store which lost a vector also loses its index. embedded_graph
 * gives each entity a vector computed from its storage index, and stores_picture recomputes that
 * value while turning the stores into text, so a vector left under the wrong entity shows up. The
 * tests then compare whole pictures, which also covers the stores a delete should not touch.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/embeddings/embedding_stores.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/node_view.hpp"
#include "support/disk_write_differential.hpp"

namespace tessel::graph::languages::cypher::write {
namespace {

using embeddings::EmbeddingStore;
using statement::ExecuteOptions;

// Falls back to a question mark and the storage index when no integer id can be read, so a vector
// whose node has no such id stays visible in the picture instead of passing for another node.
std::string id_of(const dir_graph::DirGraph& graph, std::uint64_t node) {
  const auto id = storage::storage_node_id(graph_backend(graph), static_cast<storage::NodeIndex>(node));
  return id && id->is(datatypes::ValueKind::Int64) ? std::to_string(id->as_int64()) : "?" + std::to_string(node);
}

// Docs 1 and 3 cite doc 2, note 4 stands alone. Every node has a vector in its type's `text_emb` store and
// both citations one in CITES.why_emb; the Doc store and the CITES store carry a built index.
dir_graph::DirGraph embedded_graph() {
  dir_graph::DirGraph graph = dir_graph::DirGraph::new_empty();
  const auto created = execute_mut(
      graph, "CREATE (a:Doc {id: 1})-[:CITES]->(b:Doc {id: 2}), (:Doc {id: 3})-[:CITES]->(b), (:Note {id: 4})",
      ExecuteOptions{});
  EXPECT_TRUE(created.has_value()) << created.error().message();
  embeddings::EmbeddingStores& stores = dir_graph::graph_embedding_stores_mut(graph);
  // The loop meets a type once per node. Indexing adds a default store the first time, recognised
  // by dimension 0 and replaced by a two-dimensional one; without the check, each further node
  // would throw away the vectors set before it. The first component, node index plus one, is what
  // stores_picture looks for, so the two must change together.
  for (const auto& [type, node] : graph.nodes_by_type()) {
    EmbeddingStore& store = stores.nodes[{std::string(type), "text_emb"}];
    if (store.dimension() == 0) store = EmbeddingStore(2);
    const float x = static_cast<float>(node + 1);
    EXPECT_TRUE(store.set_embedding(node, std::vector<float>{x, 1.0f}).has_value());
  }
  // The chained assignment leaves why bound to the store inside the map, not to a copy, so the
  // vectors and the index below land in the graph's own store.
  EmbeddingStore& why = stores.relationships[{"CITES", "why_emb"}] = EmbeddingStore(2);
  auto edges = storage::storage_edge_references(graph_backend(graph));
  while (auto edge = edges.next()) {
    EXPECT_TRUE(why.set_embedding(edge->index, std::vector<float>{1.0f, static_cast<float>(edge->index)}).has_value());
  }
  // Indexes are built after the vectors are in. Note is left without one, so the pictures also
  // show a store that had no index to lose.
  for (EmbeddingStore* store : {&stores.nodes.at({"Doc", "text_emb"}), &why}) {
    EXPECT_TRUE(embeddings::build_store_hnsw_index(*store, embeddings::VectorMetric::Cosine, {}, 7, 1).has_value());
  }
  return graph;
}

// Each store as "<type>.<name>: <entities> index|no index", entities named by their ids (relationships by
// their endpoints' ids) in slot order, with a check that each holds the vector it was given.
std::string stores_picture(const dir_graph::DirGraph& graph) {
  // Relationship vectors are recognised by their second component and node vectors by their first,
  // as embedded_graph wrote them. A vector whose relationship no longer has endpoints is printed
  // as dead with its index. Stores appear in the order the maps give them, and the expected texts
  // depend on that order.
  std::string out;
  const embeddings::EmbeddingStores* stores = dir_graph::graph_embedding_stores(graph);
  if (stores == nullptr) return out;
  for (const auto& [key, store] : stores->nodes) {
    out += key.first + "." + key.second + ":";
    for (std::uint64_t node : store.slot_ids()) {
      const auto vector = store.vector_of(node);
      const bool intact = vector && (*vector)[0] == static_cast<float>(node + 1);
      out += " " + id_of(graph, node) + (intact ? "" : "(wrong vector)");
    }
    out += store.has_index() ? " index\n" : " no index\n";
  }
  for (const auto& [key, store] : stores->relationships) {
    out += key.first + "." + key.second + ":";
    for (std::uint64_t edge : store.slot_ids()) {
      const auto ends = storage::storage_edge_endpoints(graph_backend(graph), static_cast<storage::EdgeIndex>(edge));
      const auto vector = store.vector_of(edge);
      const bool intact = vector && (*vector)[1] == static_cast<float>(edge);
      out += ends ? " " + id_of(graph, ends->first) + "->" + id_of(graph, ends->second) : " dead" + std::to_string(edge);
      if (!intact) out += "(wrong vector)";
    }
    out += store.has_index() ? " index\n" : " no index\n";
  }
  return out;
}

const std::string kBefore =
    "Doc.text_emb: 1 2 3 index\n"
    "Note.text_emb: 4 no index\n"
    "CITES.why_emb: 1->2 3->2 index\n";

// An empty text can stand for failure because a store that lost its last vector still prints its
// line, as in "Note.text_emb: no index", so none of the successful cases expects an empty picture.
struct DeletionCase {
  const char* name;
  const char* statement;
  std::string stores_after;  // empty: the statement fails and everything is as before
};
void PrintTo(const DeletionCase& c, std::ostream* os) { *os << c.name; }

class EmbeddingDeletion : public ::testing::TestWithParam<DeletionCase> {};

TEST_P(EmbeddingDeletion, VectorsFollowTheirEntities) {
  const DeletionCase& c = GetParam();
  dir_graph::DirGraph graph = embedded_graph();
  // Without this check a missing index after the delete would prove nothing, as it might never
  // have been built.
  ASSERT_EQ(stores_picture(graph), kBefore);
  const auto result = execute_mut(graph, c.statement, ExecuteOptions{});
  if (c.stores_after.empty()) {
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(stores_picture(graph), kBefore);
  } else {
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(stores_picture(graph), c.stores_after);
  }
}

TEST_P(EmbeddingDeletion, DeletesAlikeOnADiskRoot) {
  tessel::testing::expect_disk_write_as_in_memory(embedded_graph(), GetParam().statement);
}

// Deleting Doc 3 takes its own vector and that of 3->2, so both the Doc and the CITES store lose
// their index while Note stays as it was. The two failing cases rely on Doc 2 being cited twice:
// after one citation is gone the other remains, so the plain DELETE is refused, and the vectors
// and indexes dropped by the first clause must come back.
INSTANTIATE_TEST_SUITE_P(
    Deletes, EmbeddingDeletion,
    ::testing::Values(
        DeletionCase{"NodeLosesItsVectorAndItsStoreTheIndex", "MATCH (n:Doc {id: 3}) DETACH DELETE n",
                     "Doc.text_emb: 1 2 no index\nNote.text_emb: 4 no index\nCITES.why_emb: 1->2 no index\n"},
        DeletionCase{"OtherTypesKeepTheirStores", "MATCH (n:Note) DELETE n",
                     "Doc.text_emb: 1 2 3 index\nNote.text_emb: no index\nCITES.why_emb: 1->2 3->2 index\n"},
        DeletionCase{"RelationshipDelete", "MATCH (:Doc {id: 1})-[r:CITES]->() DELETE r",
                     "Doc.text_emb: 1 2 3 index\nNote.text_emb: 4 no index\nCITES.why_emb: 3->2 no index\n"},
        DeletionCase{"EndpointDeleteTakesBothRelationships", "MATCH (n:Doc {id: 2}) DETACH DELETE n",
                     "Doc.text_emb: 1 3 no index\nNote.text_emb: 4 no index\nCITES.why_emb: no index\n"},
        // A slot freed by a delete and taken by a new node never answers with the deleted node's vector.
        DeletionCase{"ReusedSlotHasNoVector", "MATCH (n:Note) DELETE n WITH 1 AS one CREATE (:Note {id: 5})",
                     "Doc.text_emb: 1 2 3 index\nNote.text_emb: no index\nCITES.why_emb: 1->2 3->2 index\n"},
        DeletionCase{"FailedNodeDeleteRollsBack", "MATCH (n:Doc {id: 3}) DETACH DELETE n WITH 1 AS one MATCH (m:Doc {id: 2}) DELETE m", ""},
        DeletionCase{"FailedRelationshipDeleteRollsBack",
                     "MATCH (:Doc {id: 1})-[r:CITES]->() DELETE r WITH 1 AS one MATCH (m:Doc {id: 2}) DELETE m", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A copy of the graph shares its stores until one side writes; a delete in the copy leaves the original's
// vectors and indexes as they were.
TEST(EmbeddingDeletionCopy, DeleteInACopyLeavesTheOriginal) {
  const dir_graph::DirGraph original = embedded_graph();
  dir_graph::DirGraph copy = original;
  // Equal pointers mean that both graphs still use one set of stores, which is what makes the
  // delete below a test of separating them.
  ASSERT_EQ(dir_graph::graph_embedding_stores(copy), dir_graph::graph_embedding_stores(original));
  ASSERT_TRUE(execute_mut(copy, "MATCH (n:Doc {id: 2}) DETACH DELETE n", ExecuteOptions{}).has_value());
  EXPECT_EQ(stores_picture(original), kBefore);
  EXPECT_EQ(stores_picture(copy), "Doc.text_emb: 1 3 no index\nNote.text_emb: 4 no index\nCITES.why_emb: no index\n");
  // The embedder is compared after the delete, so splitting the stores must not have given the
  // copy a different one.
  EXPECT_EQ(dir_graph::graph_embedder(copy), dir_graph::graph_embedder(original));
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::write
