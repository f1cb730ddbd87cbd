// LOAD CSV of a code graph against the batch road on the same CSV files, in the same run:
//   - nodes: LOAD CSV ... CREATE (:Function {...}) or MERGE (f:Function {id: ...}) SET ...;
//   - edges: LOAD CSV ... MATCH (a:Function {id: r.src}), (b:Function {id: r.dst}) CREATE (a)-[:CALLS]->(b);
//   - the batch road reads the same files with the same CSV reader into tables and calls add_nodes /
//     add_connections.
// Shape: the code graph's functions and calls (1,000,000 nodes, 4,000,000 edges; VANTREL_BENCH_SCALE shrinks
// it). Both roads start from an empty graph, which is what a load is. Reported per road: rows per second
// (node and edge rows together, and each LOAD CSV statement on its own), the time ratio LOAD CSV / batch road,
// and the peak resident memory of the road (the process's high-water mark, reset before each road).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "codec/csv/csv_record_reader.hpp"
#include "datatypes/data_frame.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/mutation/connection_batch.hpp"
#include "graph/mutation/duplicate_rows.hpp"
#include "graph/mutation/node_batch.hpp"
#include "support/code_graph_generator.hpp"

namespace {

namespace fs = std::filesystem;
using tessel::datatypes::DataFrame;
using tessel::datatypes::FrameColumnKind;
using tessel::graph::dir_graph::DirGraph;
namespace csv = tessel::codec::csv;
namespace cypher = tessel::graph::languages::cypher;
namespace mutation = tessel::graph::mutation;

struct CsvFiles {
  fs::path dir;
  std::size_t nodes = 0;
  std::size_t edges = 0;
};

// Function rows "f<i>" with a name and a file path; call rows between them, a few functions called by many.
CsvFiles write_files(std::size_t nodes, std::size_t edges) {
  CsvFiles files;
  files.dir = fs::temp_directory_path() / ("vantrel_bench_load_csv_" + std::to_string(::getpid()));
  fs::create_directories(files.dir);
  files.nodes = nodes;
  files.edges = edges;
  {
    std::ofstream out(files.dir / "functions.csv", std::ios::binary);
    out << "id,name,file_path\n";
    for (std::size_t i = 0; i < nodes; ++i)
      out << 'f' << i << ",fn_" << i << ",src/pkg" << i % 1000 << "/mod" << i % 7 << ".py\n";
  }
  {
    std::ofstream out(files.dir / "calls.csv", std::ios::binary);
    out << "src,dst\n";
    std::uint64_t state = 88172645463325252ull;
    for (std::size_t i = 0; i < edges; ++i) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      // Every eighth call goes to one of the first hundred functions: the hubs of a real call graph.
      const std::size_t target = (i % 8 == 0) ? state % std::min<std::size_t>(100, nodes) : state % nodes;
      out << 'f' << i % nodes << ",f" << target << '\n';
    }
  }
  return files;
}

// The high-water mark of resident memory since the last reset, in bytes.
std::size_t peak_resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

void reset_peak_resident() { std::ofstream("/proc/self/clear_refs") << "5"; }

void run_cypher(benchmark::State& state, DirGraph& graph, const CsvFiles& files, const std::string& text) {
  cypher::statement::ExecuteOptions options;
  options.load_csv.access = cypher::executor::LoadCsvAccess::within(files.dir.string());
  const auto result = cypher::write::execute_mut(graph, text, options);
  if (!result) state.SkipWithError(result.error().message().c_str());
}

// Seconds of each statement of the LOAD CSV road: the node file, then the edge file.
struct StatementSeconds {
  double nodes = 0;
  double edges = 0;
  std::size_t node_peak_bytes = 0;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void load_csv_road(benchmark::State& state, DirGraph& graph, const CsvFiles& files, bool merge,
                   StatementSeconds& seconds) {
  const auto start = std::chrono::steady_clock::now();
  run_cypher(state, graph, files,
             merge ? "LOAD CSV WITH HEADERS FROM 'functions.csv' AS r MERGE (f:Function {id: r.id}) "
                     "SET f.name = r.name, f.file_path = r.file_path"
                   : "LOAD CSV WITH HEADERS FROM 'functions.csv' AS r "
                     "CREATE (:Function {id: r.id, name: r.name, file_path: r.file_path})");
  seconds.nodes = seconds_since(start);
  seconds.node_peak_bytes = peak_resident_bytes();
  const auto edges_start = std::chrono::steady_clock::now();
  run_cypher(state, graph, files,
             "LOAD CSV WITH HEADERS FROM 'calls.csv' AS r MATCH (a:Function {id: r.src}), (b:Function {id: r.dst}) "
             "CREATE (a)-[:CALLS]->(b)");
  seconds.edges = seconds_since(edges_start);
}

// The file's columns as a table of strings, read with the same reader LOAD CSV uses.
std::optional<DataFrame> read_frame(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  csv::CsvRecordReader reader(fd, ',', csv::CsvLimits{});
  std::vector<std::string> headers;
  std::vector<std::vector<std::optional<std::string>>> columns;
  for (bool first = true;; first = false) {
    auto read = reader.next();
    if (!read) return std::nullopt;
    if (!*read) break;
    if (first) {
      for (std::size_t i = 0; i < reader.field_count(); ++i) headers.emplace_back(reader.field(i));
      columns.resize(headers.size());
      continue;
    }
    for (std::size_t i = 0; i < columns.size(); ++i)
      columns[i].emplace_back(i < reader.field_count() ? std::optional<std::string>(reader.field(i)) : std::nullopt);
  }
  DataFrame frame;
  for (std::size_t i = 0; i < headers.size(); ++i)
    if (!frame.add_column(headers[i], FrameColumnKind::String, std::move(columns[i]))) return std::nullopt;
  return frame;
}

void batch_road(benchmark::State& state, DirGraph& graph, const CsvFiles& files) {
  auto functions = read_frame(files.dir / "functions.csv");
  if (!functions || !mutation::add_nodes_batch(graph, std::move(*functions), "Function", "id", std::nullopt, std::nullopt)) {
    state.SkipWithError("node batch refused");
    return;
  }
  auto calls = read_frame(files.dir / "calls.csv");
  mutation::ConnectionNames names;
  names.connection_type = "CALLS";
  names.source_type = "Function";
  names.source_id_field = "src";
  names.target_type = "Function";
  names.target_id_field = "dst";
  mutation::DuplicateRowTracker tracker;
  if (!calls || !mutation::add_connections_batch(graph, std::move(*calls), names, std::nullopt,
                                                 mutation::FirstLoad::Decide, tracker))
    state.SkipWithError("connection batch refused");
}

struct Measured {
  double seconds = 0;
  std::size_t peak_bytes = 0;
  std::size_t nodes = 0;
  std::size_t edges = 0;
};

std::size_t counted(const DirGraph& graph, const char* text) {
  const auto result = cypher::statement::execute_read(graph, text, cypher::statement::ExecuteOptions{});
  if (!result || result->rows.size() != 1) return 0;
  return static_cast<std::size_t>(result->rows[0][0].as_int64());
}

template <typename Load>
Measured measured(Load&& load) {
  std::optional<DirGraph> graph(DirGraph::new_empty());
  reset_peak_resident();
  const auto start = std::chrono::steady_clock::now();
  load(*graph);
  Measured m;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.peak_bytes = peak_resident_bytes();
  m.nodes = counted(*graph, "MATCH (n:Function) RETURN count(n)");
  m.edges = counted(*graph, "MATCH (:Function)-[r:CALLS]->(:Function) RETURN count(r)");
  graph.reset();
  return m;
}

void BM_LoadCsvAgainstBatchRoad(benchmark::State& state) {
  const bool merge = state.range(0) != 0;
  const auto shape = vantrel::bench::scaled_code_graph_shape();
  const CsvFiles files = write_files(shape.functions, shape.calls);
  Measured csv_side, batch_side;
  StatementSeconds statements;
  for (auto _ : state) {
    csv_side = measured([&](DirGraph& g) { load_csv_road(state, g, files, merge, statements); });
    batch_side = measured([&](DirGraph& g) { batch_road(state, g, files); });
    state.SetIterationTime(csv_side.seconds);
  }
  fs::remove_all(files.dir);
  if (csv_side.nodes != batch_side.nodes || csv_side.edges != batch_side.edges)
    state.SkipWithError("the two roads built different graphs");
  const double rows = static_cast<double>(files.nodes + files.edges);
  state.counters["load_csv_rows/s"] = benchmark::Counter(rows / csv_side.seconds);
  state.counters["batch_rows/s"] = benchmark::Counter(rows / batch_side.seconds);
  state.counters["load_csv_node_rows/s"] = benchmark::Counter(static_cast<double>(files.nodes) / statements.nodes);
  state.counters["load_csv_edge_rows/s"] = benchmark::Counter(static_cast<double>(files.edges) / statements.edges);
  state.counters["load_csv_node_s"] = benchmark::Counter(statements.nodes);
  state.counters["load_csv_edge_s"] = benchmark::Counter(statements.edges);
  state.counters["ratio"] = benchmark::Counter(csv_side.seconds / batch_side.seconds);
  state.counters["load_csv_peak_MiB"] = benchmark::Counter(static_cast<double>(csv_side.peak_bytes) / (1 << 20));
  state.counters["load_csv_node_peak_MiB"] =
      benchmark::Counter(static_cast<double>(statements.node_peak_bytes) / (1 << 20));
  state.counters["batch_peak_MiB"] = benchmark::Counter(static_cast<double>(batch_side.peak_bytes) / (1 << 20));
  state.counters["nodes"] = benchmark::Counter(static_cast<double>(csv_side.nodes));
  state.counters["edges"] = benchmark::Counter(static_cast<double>(csv_side.edges));
}
BENCHMARK(BM_LoadCsvAgainstBatchRoad)
    ->ArgName("merge")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
