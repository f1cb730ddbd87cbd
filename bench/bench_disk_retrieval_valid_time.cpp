// Retrieval under FOR VALID_TIME AS OF on a saved disk root. TESSEL_BENCH_NODES Note nodes (default 20,000,
// at least 100) with a three-word document, a vector of its document and a half-open validity interval, the
// Note declaration and a second declared label, copied into disk mode, saved as a root under the temporary
// directory and opened again from it; the statements run on the opened root (vector retrieval ranks there: a
// disk root keeps its embeddings but no BM25 text index). Then:
//   RetrievalMask    the filter retrieval ranks under at the statement's instant, as each retrieval run asks
//                    for it (the whole graph's mask is kept per instant after the first run),
//   RankedTopK       FOR VALID_TIME AS OF ... MATCH (n:Note) RETURN n.id, vector_score(...) AS s ORDER BY s
//                    DESC LIMIT 10, the whole statement,
//   RankedEveryRow   the same without the top-k, every valid Note scored.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "datatypes/civil_date.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/disk_mode.hpp"
#include "graph/features/temporal/valid_interval.hpp"
#include "graph/io/file/disk_dir_graph.hpp"
#include "graph/languages/cypher/pattern/row_filter_installation.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "support/disk_root_bench.hpp"

namespace {

namespace fs = std::filesystem;
using tessel::graph::dir_graph::DirGraph;
using tessel::graph::languages::cypher::statement::ExecuteOptions;
using vantrel::bench::fail;
using vantrel::bench::run_write;

std::size_t note_count() {
  const char* text = std::getenv("TESSEL_BENCH_NODES");
  return text == nullptr ? 20'000 : std::max<std::size_t>(100, std::strtoull(text, nullptr, 10));
}

struct Fixture {
  fs::path root;
  std::shared_ptr<DirGraph> opened;

  Fixture() {
    const fs::path dir = fs::temp_directory_path() / ("bench_disk_retrieval_valid_time_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    root = dir / "graph";
    DirGraph graph = DirGraph::new_empty();
    run_write(graph, "WITH ['parse', 'graph', 'tree', 'walk', 'index', 'vector', 'rare'] AS words UNWIND range(0, " +
                         std::to_string(note_count() - 1) +
                         ") AS i WITH words, i, date('2020-01-01') + duration({days: (i * 37) % 1500}) AS vf "
                         "CREATE (:Note {id: 'g' + toString(i), doc: words[i % 7] + ' ' + words[(i * 3 + 1) % 7] + "
                         "' ' + words[(i * 5 + 2) % 6], vf: vf, vt: vf + duration({days: 120 + (i * 53) % 700})})");
    run_write(graph, "UNWIND range(0, 99) AS i CREATE (:Tag {id: 't' + toString(i), vf: date('2020-01-01')})");
    run_write(graph, "CALL db.temporal.declare({node: 'Note', from: 'vf', to: 'vt', convention: 'half_open'}) "
                     "YIELD declared RETURN declared");
    run_write(graph, "CALL db.temporal.declare({node: 'Tag', from: 'vf', to: 'vt', convention: 'half_open'}) "
                     "YIELD declared RETURN declared");
    run_write(graph,
              "MATCH (n:Note) WITH collect({node: n, vector: [toFloat(size(n.doc)), "
              "toFloat(size(split(n.doc, ' ')[0])), 1.0]}) AS entries CALL db.node_embeddings.set({type: 'Note', "
              "text_column: 'doc', entries: entries}) YIELD stored RETURN stored");
    {
      auto disk = tessel::graph::dir_graph::disk_mode_copy(graph, root, tessel::graph::storage::disk::ExistingRoot::refuse);
      if (!disk) fail(disk.error());
      if (auto saved = tessel::graph::io::save_disk_dir_graph(*disk); !saved) fail(saved.error());
    }
    auto loaded = tessel::graph::io::load_disk_graph_dir(root);
    if (!loaded) fail(loaded.error().message);
    opened = std::move(*loaded);
  }
  ~Fixture() { fs::remove_all(root.parent_path()); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

const std::string kTopK =
    "FOR VALID_TIME AS OF date('2022-01-01') MATCH (n:Note) RETURN n.id AS id, vector_score(n, 'doc_emb', [10.0, "
    "4.0, 1.0]) AS s ORDER BY s DESC LIMIT 10";
const std::string kEveryRow =
    "FOR VALID_TIME AS OF date('2022-01-01') MATCH (n:Note) RETURN n.id AS id, vector_score(n, 'doc_emb', [10.0, "
    "4.0, 1.0]) AS s";

void run_statement(benchmark::State& state, const std::string& text) {
  const DirGraph& graph = *fixture().opened;
  std::size_t rows = 0;
  for (auto _ : state) {
    auto result = tessel::graph::languages::cypher::statement::execute_read(graph, text, ExecuteOptions{});
    if (!result) fail(result.error().message());
    rows = result->rows.size();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_RetrievalMask(benchmark::State& state) {
  const DirGraph& graph = *fixture().opened;
  // 2022-01-01, the instant of the statements.
  const auto instant = tessel::graph::features::temporal::ValidInstant::date(*tessel::datatypes::date_from_days(18993));
  for (auto _ : state) {
    auto mask = tessel::graph::languages::cypher::pattern::valid_time_retrieval_mask(graph, instant, std::nullopt);
    if (!mask) fail(mask.error());
    benchmark::DoNotOptimize(mask->get());
  }
}

void BM_RankedTopK(benchmark::State& state) { run_statement(state, kTopK); }
void BM_RankedEveryRow(benchmark::State& state) { run_statement(state, kEveryRow); }

}  // namespace

BENCHMARK(BM_RetrievalMask)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RankedTopK)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RankedEveryRow)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
