#pragma once

#include <memory>

#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::embeddings {
struct EmbeddingStores;
class EmbedderHolder;
}
namespace tessel::graph::algorithms::text_index {
struct TextIndexes;
}

namespace tessel::graph::dir_graph {

// The graph's retrieval parts: its embedding stores, its BM25 text indexes and the embedder registered with it,
// as the retrieval functions and routes, the procedures, the description, the savers and the loaders read and
// replace them. Each runs once per statement, call or save, not per row; a unit that needs nothing else of the
// graph includes this header and knows the graph as `dir_graph_fwd.hpp` declares it, and one that reads what
// they return includes the part's own header (`embeddings/embedding_stores.hpp`,
// `algorithms/text_index/text_index.hpp`).
//
// The stores and the text indexes are shared with the record's copies: a change copies the stores first, or
// installs a new set of text indexes, so that a statement's saved handles stay its before-image.

// The graph's embedding stores, or null when it has none.
const embeddings::EmbeddingStores* graph_embedding_stores(const DirGraph& graph) noexcept;
// Whether any node or relationship store exists (an empty set of stores counts as none).
bool graph_has_embedding_stores(const DirGraph& graph) noexcept;
// The stores made this graph's own for a change (copied when another graph shares them, created when it has
// none), so the change never shows through another holder.
embeddings::EmbeddingStores& graph_embedding_stores_mut(DirGraph& graph);

// The graph's text indexes, or null when it has none.
const algorithms::text_index::TextIndexes* graph_text_indexes(const DirGraph& graph) noexcept;
// Installs a new set of text indexes (null: none); the set a statement began with stays its before-image.
void set_graph_text_indexes(DirGraph& graph,
                            std::shared_ptr<const algorithms::text_index::TextIndexes> indexes) noexcept;

// The holder of the embedder registered with this graph; shared by its copies (one embedder per host graph).
embeddings::EmbedderHolder* graph_embedder(const DirGraph& graph) noexcept;

}  // namespace tessel::graph::dir_graph
