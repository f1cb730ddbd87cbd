// Saving and loading a graph of 1,000,000 nodes and 4,000,000 edges as a portable file. Throughput is in
// bytes of section data (the uncompressed payloads: topology and packed column stores) per second, so
// that the save can be set against zstd level 3 compressing exactly those bytes in the same run, and the
// loads (read into memory, or mapped) against each other. Peak resident memory is reported per benchmark.
#include <benchmark/benchmark.h>
#include <zstd.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/node_insertion.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/io/container.hpp"
#include "graph/io/file_writer.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/io/parallel_sections.hpp"
#include "graph/io/portable_load.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/io/section_codec.hpp"
#include "graph/io/topology_section.hpp"
#include "graph/storage/backend_adds.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/memory_graph.hpp"

namespace {

using tessel::datatypes::PropMap;
using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;
using tessel::graph::dir_graph::SharedGraph;
namespace io = tessel::graph::io;
namespace storage = tessel::graph::storage;

constexpr int kNodes = 1'000'000;
constexpr int kEdges = 4'000'000;

std::uint64_t peak_resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

struct Fixture {
  SharedGraph graph;
  std::filesystem::path dir;
  std::filesystem::path path;
  // The decompressed sections of the saved file, back to back: the bytes every rate is measured in.
  std::vector<io::SectionBytes> payloads;
  std::uint64_t section_bytes = 0;

  Fixture() {
    graph = std::make_shared<DirGraph>(DirGraph::new_empty());
    DirGraph& g = *graph;
    std::mt19937_64 random(42);
    const char* types[] = {"Function", "Function", "Function", "File", "Class"};
    for (int i = 0; i < kNodes; ++i) {
      PropMap properties;
      properties.insert("name", Value::string("symbol_" + std::to_string(random() % 400'000)));
      properties.insert("line", Value::int64(static_cast<std::int64_t>(random() % 5000)));
      if (i % 3 == 0) properties.insert("loc", Value::int64(static_cast<std::int64_t>(random() % 300)));
      const char* type = types[i % 5];
      const auto node = tessel::graph::dir_graph::graph_add_node(g, Value::string("id/" + std::to_string(i)),
                                                                 Value::string("title " + std::to_string(i)), type,
                                                                 std::move(properties));
      storage::disk::type_indices_push(graph_type_indices_for_write(g), type, node);
    }
    const storage::InternedKey edge_types[] = {graph_intern(g, "CALLS"), graph_intern(g, "DEFINES"),
                                               graph_intern(g, "IMPORTS")};
    const storage::InternedKey weight = graph_intern(g, "weight");
    for (int e = 0; e < kEdges; ++e) {
      storage::EdgeRecord record;
      record.connection_type = edge_types[e % 3];
      if (e % 4 == 0) record.properties.emplace_back(weight, Value::int64(static_cast<std::int64_t>(random() % 100)));
      storage::storage_add_edge(graph_backend_for_write(g), static_cast<storage::NodeIndex>(random() % kNodes),
                                static_cast<storage::NodeIndex>(random() % kNodes), std::move(record));
    }
    io::prepare_portable_save(graph);
    dir = std::filesystem::temp_directory_path() / ("bench_tsl_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    path = dir / "g.tsl";
    io::FileWriteOptions write;
    write.threads = io::section_threads();
    if (!io::write_graph_file(*graph, path, write)) std::abort();
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    auto checked = io::check_head_and_metadata(file, "v8");
    std::uint64_t offset = checked->sections_offset;
    std::vector<std::uint64_t> sizes{checked->metadata.topology_compressed_size};
    for (const auto& s : checked->metadata.column_sections) sizes.push_back(s.compressed_size);
    for (std::uint64_t size : sizes) {
      auto payload = io::decompress_section(std::span(file).subspan(offset, size));
      section_bytes += payload->bytes.size();
      payloads.push_back(std::move(payload->bytes));
      offset += size;
    }
  }
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void report(benchmark::State& state, std::uint64_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["peak_rss_MB"] = static_cast<double>(peak_resident_bytes()) / 1'048'576.0;
}

// A loaded graph is freed outside the timed region: its teardown is not part of the load.
template <class Loaded>
void drop_untimed(benchmark::State& state, Loaded& graph) {
  state.PauseTiming();
  graph = Loaded(std::unexpected(tessel::error::IoError{}));
  state.ResumeTiming();
}

// The baseline: zstd level 3 over the same section payloads, one frame each, on as many threads as the save.
void BM_Zstd3SameBytes(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    // The same parallelism the save has: sections side by side, a large one on several threads.
    io::for_each_section_parallel(f.payloads.size(), io::section_threads(), [&](std::size_t i) {
      ZSTD_CCtx* cctx = ZSTD_createCCtx();
      ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, 3);
      if (f.payloads[i].size() >= (8u << 20)) {
        ZSTD_CCtx_setParameter(cctx, ZSTD_c_nbWorkers, static_cast<int>(io::section_threads()));
      }
      io::SectionBytes out(ZSTD_compressBound(f.payloads[i].size()));
      benchmark::DoNotOptimize(ZSTD_compress2(cctx, out.data(), out.size(), f.payloads[i].data(), f.payloads[i].size()));
      ZSTD_freeCCtx(cctx);
    });
  }
  report(state, f.section_bytes);
}
BENCHMARK(BM_Zstd3SameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The save, with its time split at the writer's steps: encoding and compression (up to the temporary file's
// creation), writing the bytes, the file's fsync, and the rename with the directory's fsync.
void BM_SaveGraphFile(benchmark::State& state) {
  Fixture& f = fixture();
  using Clock = std::chrono::steady_clock;
  double encode_s = 0, write_s = 0, fsync_s = 0, rename_s = 0;
  for (auto _ : state) {
    Clock::time_point mark = Clock::now();
    const auto lap = [&] {
      const Clock::time_point now = Clock::now();
      const double seconds = std::chrono::duration<double>(now - mark).count();
      mark = now;
      return seconds;
    };
    io::FileWriteOptions options;
    options.threads = io::section_threads();
    options.on_step = [&](std::string_view step) {
      if (step == "created") encode_s += lap();
      else if (step == "synced") fsync_s += lap();
      else if (step == "renamed" || step == "directory synced") rename_s += lap();
      else write_s += lap();
    };
    if (!io::write_graph_file(*f.graph, f.dir / "save.tsl", options)) state.SkipWithError("save failed");
  }
  report(state, f.section_bytes);
  const double n = static_cast<double>(state.iterations());
  state.counters["encode_ms"] = encode_s * 1000.0 / n;
  state.counters["write_ms"] = write_s * 1000.0 / n;
  state.counters["fsync_ms"] = fsync_s * 1000.0 / n;
  state.counters["rename_ms"] = rename_s * 1000.0 / n;
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(f.dir / "save.tsl")) / 1'048'576.0;
}
BENCHMARK(BM_SaveGraphFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The topology payload alone, uncompressed, written on one thread and on as many as the save uses.
void BM_TopologyEncode(benchmark::State& state) {
  Fixture& f = fixture();
  const unsigned threads = state.range(0) == 0 ? io::section_threads() : static_cast<unsigned>(state.range(0));
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    auto payload = io::encode_topology_payload(*f.graph, {.threads = threads});
    if (!payload) state.SkipWithError("encode failed");
    bytes = payload->size();
    benchmark::DoNotOptimize(payload);
    state.PauseTiming();
    payload = std::unexpected(tessel::codec::CodecError{});
    state.ResumeTiming();
  }
  report(state, bytes);
  state.counters["threads"] = threads;
}
// 0 stands for the save's own thread count.
BENCHMARK(BM_TopologyEncode)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole file read into memory first (sized once, one read), then loaded from that buffer.
void BM_LoadReadIntoMemory(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    std::vector<std::uint8_t> file(std::filesystem::file_size(f.path));
    std::ifstream in(f.path, std::ios::binary);
    in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()));
    auto graph = io::load_portable_graph(file, "v8", io::LoadOptions{});
    if (!graph) state.SkipWithError(graph.error().message.c_str());
    benchmark::DoNotOptimize(graph);
    drop_untimed(state, graph);
  }
  report(state, f.section_bytes);
}
BENCHMARK(BM_LoadReadIntoMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// The load driver's road for large files: the file mapped read-only, sections decompressed from the map.
void BM_LoadMapped(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    auto graph = io::load_graph_path(f.path, io::LoadOptions{});
    if (!graph) state.SkipWithError(graph.error().message.c_str());
    benchmark::DoNotOptimize(graph);
    drop_untimed(state, graph);
  }
  report(state, f.section_bytes);
}
BENCHMARK(BM_LoadMapped)->Unit(benchmark::kMillisecond)->UseRealTime();

// The topology alone, decoded from its payload into slots (the first section of the fixture's file).
void BM_TopologyDecode(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    storage::StringInterner names;
    auto slots = io::decode_topology_payload(f.payloads.front(), f.payloads.front().size(), names);
    if (!slots) state.SkipWithError(slots.error().message.c_str());
    benchmark::DoNotOptimize(slots);
    state.PauseTiming();
    slots = std::unexpected(tessel::error::IoError{});
    state.ResumeTiming();
  }
  report(state, f.payloads.front().size());
}
BENCHMARK(BM_TopologyDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline for the decode: the same slots built one `add_node` and one checked `add_edge` at a time from
// lists already in memory (no decoding at all), the way a load built them before the bulk fill.
void BM_TopologyAddEdgeOneByOne(benchmark::State& state) {
  Fixture& f = fixture();
  const storage::StableGraph& source = graph_backend(*f.graph).memory_graph()->graph;
  std::vector<std::pair<storage::NodeIndex, storage::NodeIndex>> ends;
  std::vector<storage::EdgeRecord> records;
  for (storage::EdgeIndex e = 0; e < source.edge_slot_count(); ++e) {
    if (const storage::EdgeRecord* record = source.edge(e)) {
      ends.emplace_back(source.edge_source(e), source.edge_target(e));
      records.push_back(*record);
    }
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<storage::EdgeRecord> copies = records;
    state.ResumeTiming();
    storage::StableGraph graph;
    for (std::size_t n = 0; n < source.node_slot_count(); ++n) graph.add_node(storage::NodeRecord{});
    for (std::size_t e = 0; e < ends.size(); ++e) graph.add_edge(ends[e].first, ends[e].second, std::move(copies[e]));
    benchmark::DoNotOptimize(graph);
    state.PauseTiming();
    graph = storage::StableGraph{};
    state.ResumeTiming();
  }
  report(state, f.payloads.front().size());
}
BENCHMARK(BM_TopologyAddEdgeOneByOne)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
