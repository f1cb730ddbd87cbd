// The graph-algorithm procedures on the call graph of the generated code graph (support/code_graph_generator:
// 1,000,000 Function nodes and 4,000,000 CALLS relationships at scale 1), run the way a user runs them: the graph
// is saved as a .tsl file, a fresh process opens it as `vantrel query` does and runs one CALL statement scoped to
// the Function nodes and the CALLS relationships. bench/scripts/graph_algorithms_vs_networkx.py drives it, one
// process per algorithm so that each peak resident set is that algorithm's own, and runs NetworkX and igraph on
// the same relationships.
//
//   bench_graph_algorithms save GRAPH.tsl EDGES.txt   (VANTREL_BENCH_SCALE scales the graph)
//       builds the graph, saves it, and writes each CALLS relationship as "source target" function numbers
//   bench_graph_algorithms run GRAPH.tsl ALGORITHM
//       opens the graph and runs the algorithm's statement once ("none" only opens); prints one line
//       "open_s=<seconds> run_s=<seconds> rows=<count>"
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/engine/engine.hpp"
#include "graph/engine/graphs.hpp"
#include "graph/storage/backend_reads.hpp"
#include "support/code_graph_generator.hpp"

namespace {

using tessel::graph::dir_graph::DirGraph;

constexpr std::string_view kScope = "node_type: 'Function', relationship: 'CALLS'";

struct AlgorithmStatement {
  std::string_view algorithm;
  std::string_view extra_options;
  std::string_view returned;
};

// Every statement is scoped to the call graph and counts its rows, so that the figures are the algorithm's and
// not those of shipping a million rows. Betweenness accumulates from 64 sampled sources, as the comparison
// libraries do.
constexpr AlgorithmStatement kStatements[] = {
    {"pagerank", "", "YIELD node, score RETURN count(*)"},
    {"degree", "", "YIELD node, score RETURN count(*)"},
    {"betweenness", ", sample_size: 64", "YIELD node, score RETURN count(*)"},
    {"closeness", "", "YIELD node, score RETURN count(*)"},
    {"label_propagation", "", "YIELD node, community RETURN count(*)"},
    {"louvain", "", "YIELD node, community RETURN count(*)"},
    {"leiden", "", "YIELD node, community RETURN count(*)"},
    {"connected_components", "", "YIELD node, component RETURN count(*)"},
    {"k_core", "", "YIELD node, coreness RETURN count(*)"},
    {"clustering_coefficient", "", "YIELD node, coefficient RETURN count(*)"},
    {"triangle_count", "", "YIELD triangles RETURN triangles"},
    {"eccentricity", "", "YIELD node, eccentricity RETURN count(*)"},
    {"diameter", "", "YIELD diameter RETURN diameter"},
};

std::string statement_of(std::string_view algorithm) {
  for (const AlgorithmStatement& s : kStatements)
    if (s.algorithm == algorithm)
      return "CALL " + std::string(s.algorithm) + "({" + std::string(kScope) + std::string(s.extra_options) + "}) " +
             std::string(s.returned);
  return {};
}

int save(const std::filesystem::path& graph_path, const std::filesystem::path& edges_path) {
  const vantrel::bench::CodeGraphShape shape = vantrel::bench::scaled_code_graph_shape();
  tessel::graph::engine::Graph graph = std::make_shared<DirGraph>(DirGraph::new_empty());
  vantrel::bench::generate_code_graph(*graph, shape);
  std::ofstream edges(edges_path);
  const tessel::graph::storage::InternedKey calls = graph_intern(*graph, "CALLS");
  auto references = tessel::graph::storage::storage_edge_references(graph_backend(*graph));
  std::size_t written = 0;
  // Functions are the first nodes loaded, so a function's node index is its number.
  while (const auto edge = references.next()) {
    if (edge->connection_type != calls) continue;
    edges << edge->source << ' ' << edge->target << '\n';
    ++written;
  }
  if (!edges.flush()) {
    std::fprintf(stderr, "cannot write %s\n", edges_path.c_str());
    return 1;
  }
  if (auto saved = tessel::graph::engine::save_graph(graph, graph_path); !saved) {
    std::fprintf(stderr, "save: %s\n", saved.error().c_str());
    return 1;
  }
  std::printf("functions=%zu calls=%zu\n", shape.functions, written);
  return 0;
}

int run(const std::filesystem::path& graph_path, std::string_view algorithm) {
  const std::string text = statement_of(algorithm);
  if (text.empty() && algorithm != "none") {
    std::fprintf(stderr, "unknown algorithm %.*s\n", static_cast<int>(algorithm.size()), algorithm.data());
    return 2;
  }
  const auto opening = std::chrono::steady_clock::now();
  auto graph = tessel::graph::engine::open_graph(graph_path);
  if (!graph) {
    std::fprintf(stderr, "open: %s\n", graph.error().c_str());
    return 1;
  }
  const double open_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - opening).count();
  double run_s = 0.0;
  std::size_t rows = 0;
  if (!text.empty()) {
    tessel::graph::engine::Engine engine;
    // Under the default ceiling on intermediate results, as a user runs it: the CALL's rows stream into the
    // count, so only the algorithm's arrays are held.
    tessel::graph::engine::QueryOptions options;
    const auto started = std::chrono::steady_clock::now();
    const auto result = engine.query(**graph, text, options);
    run_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!result) {
      std::fprintf(stderr, "%s\n", result.error().message().c_str());
      return 1;
    }
    rows = result->rows.size();
  }
  std::printf("open_s=%.6f run_s=%.6f rows=%zu\n", open_s, run_s, rows);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "save") == 0) return save(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "run") == 0) return run(argv[2], argv[3]);
  std::fprintf(stderr, "usage: %s save GRAPH.tsl EDGES.txt | run GRAPH.tsl ALGORITHM\n", argv[0]);
  return 2;
}
