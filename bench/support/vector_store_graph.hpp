#pragma once

#include <cstddef>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/embeddings/embedding_store.hpp"
#include "param/query_params.hpp"

namespace vantrel::bench {

// The threads an HNSW build of a benchmark runs on: VANTREL_BENCH_THREADS, default 2.
unsigned index_build_threads();

// Adds `count` Doc nodes with ids d0, d1, ...; a fresh graph numbers them 0..count-1 in that order. A failed
// batch ends the benchmark process.
void add_doc_nodes(tessel::graph::dir_graph::DirGraph& graph, std::size_t count);

// Builds the store's cosine HNSW index with the default parameters and prints how long it took, naming the
// vectors (`what`); a failed build ends the benchmark process with the reason.
void build_cosine_index(tessel::graph::embeddings::EmbeddingStore& store, const char* what);

// The statement parameters {q: the vector as a list of floats}.
tessel::param::QueryParams vector_query_param(const std::vector<float>& vector);

}  // namespace vantrel::bench
