// Relationship vector top-10 through Cypher on a saved graph: 100,000 CITES relationships (scaled by
// VANTREL_BENCH_SCALE) among 10,000 Doc nodes, with 384-dimensional clustered vectors in the CITES embedding
// store and its HNSW index (m 16, ef_construction 200, built on VANTREL_BENCH_THREADS threads, default 2), saved
// and opened again as `vantrel query` opens it. The statement MATCH (a)-[r:CITES]->(b) ... ORDER BY
// vector_score(r, ...) DESC LIMIT 10 runs by the exact scan of the store ({exact: true}), by the index, and
// clause by clause (every relationship a row, scored one by one: the planner's fusions off), each with a fresh
// query vector per iteration, and reports p50 and p95; the run prints each road's retrieval report and the
// recall@10 of the index road against the exact one over the same queries.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/embeddings/embedding_stores.hpp"
#include "graph/engine/engine.hpp"
#include "graph/engine/graphs.hpp"
#include "graph/mutation/node_batch.hpp"
#include "graph/storage/backend_adds.hpp"
#include "support/clustered_vectors.hpp"
#include "support/code_graph_generator.hpp"
#include "support/saved_graph.hpp"
#include "support/statement_timing.hpp"
#include "support/vector_store_graph.hpp"

namespace {

using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;
namespace embeddings = tessel::graph::embeddings;
namespace storage = tessel::graph::storage;

constexpr std::size_t kDim = 384;
constexpr std::size_t kClusters = 100;
constexpr std::size_t kQueries = 64;
constexpr std::size_t kDocs = 10'000;

std::size_t relationship_count() {
  return std::max<std::size_t>(1000, static_cast<std::size_t>(100'000 * vantrel::bench::bench_scale()));
}

struct LoadedCites {
  tessel::graph::engine::Graph graph;
  std::vector<std::vector<float>> queries;
};

const LoadedCites& cites_graph() {
  static const LoadedCites loaded = [] {
    std::mt19937_64 random(42);
    const vantrel::bench::ClusteredVectors clusters(kDim, kClusters, random);
    tessel::graph::engine::Graph built = std::make_shared<DirGraph>(DirGraph::new_empty());
    vantrel::bench::add_doc_nodes(*built, kDocs);
    auto [at, inserted] = tessel::graph::dir_graph::graph_embedding_stores_mut(*built).relationships.try_emplace(
        {"CITES", "context_emb"}, embeddings::EmbeddingStore(kDim));
    embeddings::EmbeddingStore& store = at->second;
    const std::size_t m = relationship_count();
    const storage::InternedKey cites = graph_intern(*built, "CITES");
    // A fresh graph numbers the batch's nodes 0..kDocs-1 in row order.
    for (std::size_t i = 0; i < m; ++i) {
      storage::EdgeRecord record;
      record.connection_type = cites;
      const auto source = static_cast<storage::NodeIndex>(random() % kDocs);
      const auto target = static_cast<storage::NodeIndex>(random() % kDocs);
      const storage::EdgeIndex edge = storage::storage_add_edge(graph_backend_for_write(*built), source, target, std::move(record));
      if (!store.set_embedding(edge, clusters.draw(random))) std::abort();
    }
    vantrel::bench::build_cosine_index(store, "relationship vectors");
    LoadedCites out;
    for (std::size_t q = 0; q < kQueries; ++q) out.queries.push_back(clusters.draw(random));
    out.graph = vantrel::bench::save_and_open(std::move(built), "bench_relationship_vector_route");
    return out;
  }();
  return loaded;
}

tessel::graph::engine::Engine& bench_engine() {
  static tessel::graph::engine::Engine engine;
  return engine;
}

tessel::param::QueryParams query_param(std::size_t i) {
  const std::vector<float>& q = cites_graph().queries[i % kQueries];
  return vantrel::bench::vector_query_param(q);
}

std::string top_ten(bool exact) {
  return std::string("MATCH (a)-[r:CITES]->(b) RETURN a.id AS a, b.id AS b, vector_score(r, 'context_emb', $q") +
         (exact ? ", {exact: true}" : "") + ") AS s ORDER BY s DESC LIMIT 10";
}

struct Answer {
  std::set<std::string> pairs;
  std::string route;
};

Answer answer(const std::string& text, std::size_t i, bool fusions_off) {
  const tessel::param::QueryParams params = query_param(i);
  tessel::graph::engine::QueryOptions options;
  options.params = &params;
  options.fusions_off = fusions_off;
  const auto result = bench_engine().query(*cites_graph().graph, text, options);
  if (!result) {
    std::fprintf(stderr, "%s: %s\n", text.c_str(), result.error().message().c_str());
    std::abort();
  }
  Answer out;
  for (const auto& row : result->rows) out.pairs.insert(row[0].as_string() + ">" + row[1].as_string());
  if (!result->retrieval.empty()) {
    const auto& report = result->retrieval.front();
    out.route = report.requested + " -> " + report.chosen + (report.reason ? " (" + *report.reason + ")" : "") +
                (report.store ? " " + *report.store : "");
  }
  return out;
}

void print_routes_and_recall() {
  Answer exact;
  Answer index;
  double found = 0;
  for (std::size_t i = 0; i < kQueries; ++i) {
    exact = answer(top_ten(true), i, false);
    index = answer(top_ten(false), i, false);
    for (const std::string& pair : index.pairs) found += static_cast<double>(exact.pairs.count(pair));
  }
  const bool same = answer(top_ten(false), 0, true).pairs == answer(top_ten(true), 0, false).pairs;
  std::fprintf(stderr,
               "exact statement: %s\nindex statement: %s\nrecall@10 of the index road: %.3f\nclause by clause keeps "
               "the exact road's rows: %s\n",
               exact.route.c_str(), index.route.c_str(), found / (10.0 * kQueries), same ? "yes" : "no");
}

void BM_RelationshipTopTenExact(benchmark::State& state) {
  vantrel::bench::time_statement(state, bench_engine(), *cites_graph().graph, top_ten(true), query_param);
}

void BM_RelationshipTopTenIndex(benchmark::State& state) {
  vantrel::bench::time_statement(state, bench_engine(), *cites_graph().graph, top_ten(false), query_param);
}

void BM_RelationshipTopTenClauseByClause(benchmark::State& state) {
  vantrel::bench::time_statement(state, bench_engine(), *cites_graph().graph, top_ten(false), query_param, true);
}

BENCHMARK(BM_RelationshipTopTenExact)->Unit(benchmark::kMillisecond)->Iterations(64);
BENCHMARK(BM_RelationshipTopTenIndex)->Unit(benchmark::kMillisecond)->Iterations(256);
BENCHMARK(BM_RelationshipTopTenClauseByClause)->Unit(benchmark::kMillisecond)->Iterations(16);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  print_routes_and_recall();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
