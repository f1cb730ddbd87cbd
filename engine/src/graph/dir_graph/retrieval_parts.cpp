/*
 * Gives access to the retrieval members of the graph. Readers get raw pointers that own nothing,
 * while a change either detaches the embedding stores first or swaps in a whole new set of text
 * indexes.
 */
#include "graph/dir_graph/retrieval_parts.hpp"

#include <utility>

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/shared_member.hpp"

namespace tessel::graph::dir_graph {

const embeddings::EmbeddingStores* graph_embedding_stores(const DirGraph& graph) noexcept {
  return DirGraphBuilder::embeddings(graph).stores.get();
}

bool graph_has_embedding_stores(const DirGraph& graph) noexcept {
  return DirGraphBuilder::embeddings(graph).has_stores();
}

embeddings::EmbeddingStores& graph_embedding_stores_mut(DirGraph& graph) {
  // When the stores are shared, this puts a copy in their place, so a pointer taken earlier from
  // graph_embedding_stores may no longer point at this graph's stores.
  return make_private(DirGraphBuilder::embeddings(graph).stores);
}

const algorithms::text_index::TextIndexes* graph_text_indexes(const DirGraph& graph) noexcept {
  return DirGraphBuilder::embeddings(graph).text_indexes.get();
}

void set_graph_text_indexes(DirGraph& graph,
                            std::shared_ptr<const algorithms::text_index::TextIndexes> indexes) noexcept {
  DirGraphBuilder::embeddings(graph).text_indexes = std::move(indexes);
}

embeddings::EmbedderHolder* graph_embedder(const DirGraph& graph) noexcept {
  return DirGraphBuilder::embeddings(graph).embedder.get();
}

}  // namespace tessel::graph::dir_graph
