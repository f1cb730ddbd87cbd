// Loading 1,000,000 nodes of one type with 8 properties in batches of 10,000 through the node batch road,
// against writing the same rows straight into one column store in the same run. Both sides read their
// cells from the same prepared frames; the batch also plans, checks, writes node records, lists the nodes
// in the type index and builds the id index. Reported per row: time of each side and their ratio, heap
// allocations, and heap bytes held afterwards (glibc's in-use count).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "datatypes/data_frame.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/mutation/node_batch.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "support/allocation_counter.hpp"

namespace {

using tessel::datatypes::DataFrame;
using tessel::datatypes::FrameCells;
using tessel::datatypes::FrameColumnKind;
using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;
namespace column_store = tessel::graph::storage::column_store;
namespace storage = tessel::graph::storage;

constexpr std::size_t kBatchRows = 10'000;

// Batch b: ids b*10,000 .. ; a title; four integers, two floats and two short texts.
DataFrame batch_frame(std::size_t batch) {
  std::vector<std::optional<std::int64_t>> ids, a, b, c, d;
  std::vector<std::optional<double>> e, f;
  std::vector<std::optional<std::string>> titles, g, h;
  for (std::size_t r = 0; r < kBatchRows; ++r) {
    const auto i = static_cast<std::int64_t>(batch * kBatchRows + r);
    ids.push_back(i);
    titles.push_back("node " + std::to_string(i));
    a.push_back(i * 3);
    b.push_back(i % 17);
    c.push_back(-i);
    d.push_back(i % 1000);
    e.push_back(static_cast<double>(i) * 0.5);
    f.push_back(static_cast<double>(i % 7) / 3.0);
    g.push_back(i % 2 ? "even" : "odd");
    h.push_back("module/" + std::to_string(i % 97));
  }
  DataFrame frame;
  const auto add = [&](const char* name, FrameColumnKind kind, FrameCells cells) {
    if (!frame.add_column(name, kind, std::move(cells))) std::abort();
  };
  add("id", FrameColumnKind::Int64, std::move(ids));
  add("title", FrameColumnKind::String, std::move(titles));
  add("a", FrameColumnKind::Int64, std::move(a));
  add("b", FrameColumnKind::Int64, std::move(b));
  add("c", FrameColumnKind::Int64, std::move(c));
  add("d", FrameColumnKind::Int64, std::move(d));
  add("e", FrameColumnKind::Float64, std::move(e));
  add("f", FrameColumnKind::Float64, std::move(f));
  add("g", FrameColumnKind::String, std::move(g));
  add("h", FrameColumnKind::String, std::move(h));
  return frame;
}

std::size_t heap_in_use() { return mallinfo2().uordblks; }

// The baseline: the frames' rows pushed straight into one column store.
std::pair<double, std::size_t> write_store_directly(const std::vector<DataFrame>& frames,
                                                    std::uint64_t& allocations) {
  const std::size_t heap_before = heap_in_use();
  const auto start = std::chrono::steady_clock::now();
  vantrel::bench::AllocationCounter counter;
  std::optional<column_store::ColumnStore> store(column_store::ColumnStore::create(
      std::make_shared<column_store::TypeSchema>(), {}, storage::StringInterner{}));
  std::vector<std::pair<column_store::PropertyKey, Value>> row;
  for (const DataFrame& frame : frames) {
    const auto& columns = frame.columns();
    std::vector<column_store::PropertyKey> keys;
    for (std::size_t c = 2; c < columns.size(); ++c) keys.push_back(storage::InternedKey::from_name(columns[c].name).value);
    for (std::size_t r = 0; r < frame.row_count(); ++r) {
      row.clear();
      for (std::size_t c = 2; c < columns.size(); ++c) {
        if (auto value = frame.cell_at(c, r)) row.emplace_back(keys[c - 2], std::move(*value));
      }
      store->push_id(*frame.cell_at(0, r));
      store->push_title(*frame.cell_at(1, r));
      benchmark::DoNotOptimize(store->push_row(row));
    }
  }
  allocations += counter.allocations();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::size_t bytes = heap_in_use() - heap_before;
  store.reset();
  return {seconds, bytes};
}

void BM_NodeBatchAgainstColumnStore(benchmark::State& state) {
  const auto batches = static_cast<std::size_t>(state.range(0)) / kBatchRows;
  std::vector<DataFrame> frames;
  for (std::size_t b = 0; b < batches; ++b) frames.push_back(batch_frame(b));
  const double rows = static_cast<double>(batches * kBatchRows);

  double batch_seconds = 0;
  double direct_seconds = 0;
  std::uint64_t batch_allocations = 0;
  std::uint64_t direct_allocations = 0;
  std::size_t batch_bytes = 0;
  std::size_t direct_bytes = 0;
  for (auto _ : state) {
    // Taken before the inputs are copied: the batches consume (and free) them as they go.
    const std::size_t heap_before = heap_in_use();
    std::vector<DataFrame> inputs = frames;
    std::optional<DirGraph> held(DirGraph::new_empty());
    const auto start = std::chrono::steady_clock::now();
    vantrel::bench::AllocationCounter counter;
    for (DataFrame& frame : inputs) {
      auto report = tessel::graph::mutation::add_nodes_batch(*held, std::move(frame), "Item", "id", std::nullopt,
                                                              std::nullopt);
      if (!report) state.SkipWithError(report.error().c_str());
    }
    batch_allocations += counter.allocations();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    batch_seconds += elapsed;
    inputs.clear();
    batch_bytes = heap_in_use() - heap_before;
    state.SetIterationTime(elapsed);
    held.reset();

    const auto [seconds, bytes] = write_store_directly(frames, direct_allocations);
    direct_seconds += seconds;
    direct_bytes = bytes;
  }
  const double n = rows * static_cast<double>(state.iterations());
  state.counters["batch_nodes/s"] = benchmark::Counter(n / batch_seconds);
  state.counters["direct_rows/s"] = benchmark::Counter(n / direct_seconds);
  state.counters["ratio"] = benchmark::Counter(batch_seconds / direct_seconds);
  state.counters["batch_allocs/row"] = benchmark::Counter(static_cast<double>(batch_allocations) / n);
  state.counters["direct_allocs/row"] = benchmark::Counter(static_cast<double>(direct_allocations) / n);
  state.counters["batch_bytes/node"] = benchmark::Counter(static_cast<double>(batch_bytes) / rows);
  state.counters["direct_bytes/row"] = benchmark::Counter(static_cast<double>(direct_bytes) / rows);
}
BENCHMARK(BM_NodeBatchAgainstColumnStore)
    ->Arg(1'000'000)
    ->ArgName("nodes")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
