// Vector top-10 through Cypher on a saved graph: 100,000 Doc nodes (scaled by VANTREL_BENCH_SCALE) with
// 384-dimensional clustered vectors in one embedding store and its HNSW index (m 16, ef_construction 200,
// built on VANTREL_BENCH_THREADS threads, default 2), saved and opened again as `vantrel query` opens it. The
// same statement runs by the exact scan ({exact: true}) and by the index, each with a fresh query vector per
// iteration, and reports p50 and p95; the run prints each statement's retrieval report and the recall@10 of
// the index road against the exact one over the same queries.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"
#include "graph/embeddings/embedding_stores.hpp"
#include "graph/engine/engine.hpp"
#include "graph/engine/graphs.hpp"
#include "graph/mutation/node_batch.hpp"
#include "support/clustered_vectors.hpp"
#include "support/code_graph_generator.hpp"
#include "support/saved_graph.hpp"
#include "support/statement_timing.hpp"
#include "support/vector_store_graph.hpp"

namespace {

using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;
namespace embeddings = tessel::graph::embeddings;

constexpr std::size_t kDim = 384;
constexpr std::size_t kClusters = 100;
constexpr std::size_t kQueries = 64;

std::size_t doc_count() {
  return std::max<std::size_t>(1000, static_cast<std::size_t>(100'000 * vantrel::bench::bench_scale()));
}

struct LoadedDocs {
  tessel::graph::engine::Graph graph;
  std::vector<std::vector<float>> queries;
};

const LoadedDocs& doc_graph() {
  static const LoadedDocs loaded = [] {
    std::mt19937_64 random(42);
    const vantrel::bench::ClusteredVectors clusters(kDim, kClusters, random);
    const std::size_t n = doc_count();
    tessel::graph::engine::Graph built = std::make_shared<DirGraph>(DirGraph::new_empty());
    vantrel::bench::add_doc_nodes(*built, n);
    auto [at, inserted] = tessel::graph::dir_graph::graph_embedding_stores_mut(*built).nodes.try_emplace(
        {"Doc", "body_emb"}, embeddings::EmbeddingStore(kDim));
    embeddings::EmbeddingStore& store = at->second;
    // A fresh graph numbers the batch's nodes 0..n-1 in row order.
    for (std::size_t i = 0; i < n; ++i) {
      if (!store.set_embedding(i, clusters.draw(random))) std::abort();
    }
    vantrel::bench::build_cosine_index(store, "vectors");
    LoadedDocs out;
    for (std::size_t q = 0; q < kQueries; ++q) out.queries.push_back(clusters.draw(random));
    out.graph = vantrel::bench::save_and_open(std::move(built), "bench_vector_route");
    return out;
  }();
  return loaded;
}

tessel::graph::engine::Engine& bench_engine() {
  static tessel::graph::engine::Engine engine;
  return engine;
}

tessel::param::QueryParams query_param(std::size_t i) {
  const std::vector<float>& q = doc_graph().queries[i % kQueries];
  return vantrel::bench::vector_query_param(q);
}

std::string top_ten(bool exact) {
  return std::string("MATCH (d:Doc) RETURN d.id AS id, vector_score(d, 'body_emb', $q") + (exact ? ", {exact: true}" : "") +
         ") AS s ORDER BY s DESC LIMIT 10";
}

std::set<std::string> ids_of(const std::string& text, std::size_t i, std::string* route) {
  const tessel::param::QueryParams params = query_param(i);
  tessel::graph::engine::QueryOptions options;
  options.params = &params;
  const auto result = bench_engine().query(*doc_graph().graph, text, options);
  if (!result) {
    std::fprintf(stderr, "%s: %s\n", text.c_str(), result.error().message().c_str());
    std::abort();
  }
  std::set<std::string> ids;
  for (const auto& row : result->rows) ids.insert(row[0].as_string());
  if (route != nullptr && !result->retrieval.empty()) {
    const auto& report = result->retrieval.front();
    *route = report.requested + " -> " + report.chosen + (report.reason ? " (" + *report.reason + ")" : "");
  }
  return ids;
}

void print_routes_and_recall() {
  std::string exact_route;
  std::string index_route;
  double found = 0;
  for (std::size_t i = 0; i < kQueries; ++i) {
    const std::set<std::string> truth = ids_of(top_ten(true), i, &exact_route);
    for (const std::string& id : ids_of(top_ten(false), i, &index_route)) found += static_cast<double>(truth.count(id));
  }
  std::fprintf(stderr, "exact statement: %s\nindex statement: %s\nrecall@10 of the index road: %.3f\n",
               exact_route.c_str(), index_route.c_str(), found / (10.0 * kQueries));
}

void BM_VectorTopTenExact(benchmark::State& state) {
  vantrel::bench::time_statement(state, bench_engine(), *doc_graph().graph, top_ten(true), query_param);
}

void BM_VectorTopTenIndex(benchmark::State& state) {
  vantrel::bench::time_statement(state, bench_engine(), *doc_graph().graph, top_ten(false), query_param);
}

BENCHMARK(BM_VectorTopTenExact)->Unit(benchmark::kMillisecond)->Iterations(64);
BENCHMARK(BM_VectorTopTenIndex)->Unit(benchmark::kMillisecond)->Iterations(256);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  print_routes_and_recall();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
