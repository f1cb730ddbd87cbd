#pragma once

#include <memory>

#include "graph/embeddings/embedding_stores.hpp"
#include "graph/embeddings/text_embedder.hpp"

namespace tessel::graph::algorithms::text_index {
struct TextIndexes;
}

namespace tessel::graph::dir_graph {

// The embedding stores of a graph and the embedder registered with it. The stores are shared with copies
// of the record and copied before a change (`make_private`), so that a statement's saved handle is the
// before-image it restores on rollback; a graph without stores holds none. The embedder holder is shared
// too, on purpose: a copy of the record is the same graph to its host, which registered one embedder. The
// BM25 text indexes are shared the same way: a build or a drop installs a new record, never changes this one.
struct GraphEmbeddings {
  std::shared_ptr<embeddings::EmbeddingStores> stores;                                         // shared
  std::shared_ptr<embeddings::EmbedderHolder> embedder = std::make_shared<embeddings::EmbedderHolder>();  // shared
  std::shared_ptr<const algorithms::text_index::TextIndexes> text_indexes;                              // shared

  bool has_stores() const { return stores && (!stores->nodes.empty() || !stores->relationships.empty()); }
};

}  // namespace tessel::graph::dir_graph
