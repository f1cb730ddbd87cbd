// A code graph of functions and calls generated straight into a disk graph's pending edge table, built
// into its CSR arrays (by the partitioned build, or by the external merge sort under
// TESSEL_CSR_ALGO=merge_sort), saved as the root's next generation and opened again.
// Meant to run under an address-space limit well below what the graph takes in memory, for example
//   prlimit --as=$((1536 * 1048576)) build/bench/bench_disk_code_graph
// Sizes: TESSEL_BENCH_FUNCTIONS functions (default 1,000,000), four calls each, each call with its line
// number as an edge property, and per function a text id, a title and a line count in the functions' column
// store, written as the generation's column file. Reports the build, save (edge properties and columns
// included) and open times (the topology and the edge property store; the columns mapped and checked as
// `open_columns_s`), the time to decode every edge's properties once, the latency of reading one function's id
// from the mapped columns, the peak resident and virtual memory of the process, the mean latency of an anchored
// lookup (the callees and the callers of one function) and of a global count of the calls, and the bytes
// of the saved generation. Secondary labels are on: every tenth function is "Hot" and every thousandth
// "Entry"; `labels_save_ms` is the part of the save that writes their file and `labels_open_ms` the open's
// reading, checking and installing of them (on the graph's node records, built first as an open builds them).
// `graph_open_s` is the graph's own open (the topology, and every stored edge list decoded once to refuse a
// damaged one); `open_records_anon_mib` the anonymous memory that open takes beside the mapped topology (its node
// and edge records are made on first read, so none at the open); `record_lookup_us` the mean latency of the
// same anchored lookups through the graph's records (each call's line read), `record_lookup_cold_p50_us` and
// `record_lookup_warm_p50_us` their median, the first time and the same lookups again, and
// `lookup_records_anon_mib` the anonymous memory of the records those lookups made; `walk_s` a walk over every
// edge with its properties and `walk_records_anon_mib` what the records it made hold after it (run at up to
// 2,000,000 functions, or as TESSEL_BENCH_WALK=1 or 0 asks), `walk_records_held` the records the graph still holds
// made by reads after it and `walk_most_records_held` the most at any edge of it (TESSEL_BENCH_RECORD_BUDGET
// records per table, default the disk graph's own, 0: every record kept; each lookup is a reader of its own, and
// the walker registers anew at each edge, holding only the edge it reads); `statement_count_s` a whole-graph
// filtered count as a user asks it (`MATCH ()-[r]->() WHERE r.line % 5000 = 1 RETURN count(*)` through the
// statement driver, reading every call's record), `statement_most_records_held` the most records the graph held
// at any drop during it and `statement_records_held` after it (run where the walk runs, or as
// TESSEL_BENCH_STATEMENT=1 or 0 asks); `graph_count_calls_ms` the global count as the
// graph container takes it (the edges of each connection type, from the endpoints); `top_called_ms`,
// `count_subquery_all_ms` and `count_subquery_few_ms` the median of the runs of the per-function call counts as
// statements (see peer_count_shapes) and `*_first_ms` their first run, each answer checked against the calls;
// `source_columns_anon_mib` that of the functions' column store the bench
// saves from (an input, not part of the disk graph). BM_InMemoryCodeGraph builds the same topology as the in-memory graph (no
// properties, the lightest in-memory form) for the memory and lookup figures to compare against; run it
// alone (--benchmark_filter) so that its peak is its own. The root lives under the temporary directory and is deleted at the end.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/io/file/columns_meta.hpp"
#include "graph/io/file/disk_column_load.hpp"
#include "graph/io/file/disk_index_load.hpp"
#include "graph/io/file/optional_sidecars_load.hpp"
#include "graph/io/file/optional_sidecars_write.hpp"
#include "graph/languages/cypher/statement/execute.hpp"
#include "graph/io/file/unified_columns.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/disk/csr_build.hpp"
#include "graph/storage/disk/disk_graph_create.hpp"
#include "graph/storage/disk/disk_graph_save.hpp"
#include "graph/storage/disk/edge_property_store.hpp"
#include "graph/storage/disk/topology_files.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/disk_graph.hpp"
#include "graph/storage/backend_counts.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/record_read_guard.hpp"
#include "graph/storage/disk_graph_open.hpp"
#include "graph/storage/stable_graph.hpp"
#include "support/process_memory.hpp"

namespace {

namespace disk = tessel::graph::storage::disk;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The keys of the names the statements below use.
constexpr std::uint64_t kFunctionType = tessel::graph::storage::InternedKey::from_name("Function").value;
constexpr std::uint64_t kCallsType = tessel::graph::storage::InternedKey::from_name("CALLS").value;
const tessel::graph::storage::InternedKey kLineKey = tessel::graph::storage::InternedKey::from_name("line");
constexpr std::uint32_t kCallsPerFunction = 4;
constexpr std::uint32_t kModuleSize = 200;  // functions per module: most calls stay inside one
constexpr std::uint32_t kLookups = 10'000;

std::uint32_t functions_from_env() {
  const char* text = std::getenv("TESSEL_BENCH_FUNCTIONS");
  if (text == nullptr) return 1'000'000;
  const auto value = std::strtoull(text, nullptr, 10);
  return value == 0 || value > 100'000'000 ? 1'000'000 : static_cast<std::uint32_t>(value);
}

using vantrel::bench::process_status_mib;

std::size_t record_budget_from_env() {
  const char* text = std::getenv("TESSEL_BENCH_RECORD_BUDGET");
  return text == nullptr ? tessel::graph::storage::DiskGraph::kDefaultRecordBudget
                         : static_cast<std::size_t>(std::strtoull(text, nullptr, 10));
}

bool statement_wanted(std::uint32_t functions) {
  const char* text = std::getenv("TESSEL_BENCH_STATEMENT");
  if (text != nullptr) return std::string_view(text) == "1";
  return functions <= 2'000'000;
}

bool walk_wanted(std::uint32_t functions) {
  const char* text = std::getenv("TESSEL_BENCH_WALK");
  if (text != nullptr) return std::string_view(text) == "1";
  return functions <= 2'000'000;
}

std::string function_id(std::uint32_t i) {
  return "src/module_" + std::to_string(i / kModuleSize) + ".py::f" + std::to_string(i);
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

std::uint64_t bytes_below(const fs::path& dir) {
  std::uint64_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) bytes += entry.file_size();
  }
  return bytes;
}

std::expected<void, std::string> write_completion(const fs::path& stage) {
  std::ofstream(stage / disk::kCompletionFileName) << "{}";
  return {};
}

namespace io = tessel::graph::io;
using tessel::graph::storage::column_store::ColumnStore;

// The functions' own data as a code graph holds it: a text id, a title and a line count per function.
std::shared_ptr<ColumnStore> function_columns(std::uint32_t functions, std::uint64_t lines_key) {
  auto store = std::make_shared<ColumnStore>();
  for (std::uint32_t i = 0; i < functions; ++i) {
    store->push_id(tessel::datatypes::Value::string(function_id(i)));
    store->push_title(tessel::datatypes::Value::string("f" + std::to_string(i)));
    const std::pair<std::uint64_t, tessel::datatypes::Value> row[] = {
        {lines_key, tessel::datatypes::Value::int64(static_cast<std::int64_t>(i % 97))}};
    store->push_row(row);
  }
  return store;
}

// The completion of a save that also writes the node columns and their document.
disk::DiskCompletionWriter columns_completion(std::shared_ptr<const ColumnStore> store,
                                              const tessel::graph::storage::StringInterner& names) {
  return [store, &names](const fs::path& stage) -> std::expected<void, std::string> {
    std::map<std::string, io::PreparedColumnStore, std::less<>> stores;
    stores.emplace("Function", io::PreparedColumnStore{store, {}});
    auto written = io::write_unified_columns(stage, stores, names);
    if (!written) return std::unexpected(written.error());
    if (auto document = io::write_columns_meta_file(written->segment_dir, written->envelope); !document)
      return std::unexpected(document.error().message);
    return write_completion(stage);
  };
}

std::expected<void, std::string> seed_empty(const fs::path& stage) {
  if (auto written = disk::write_topology(disk::DiskTopology{}, stage); !written) return std::unexpected(written.error().message);
  return write_completion(stage);
}

// The calls of a code graph, in caller order: each function calls three functions of its own module and
// one of a few hundred shared helpers.
template <class Visit>
void for_each_call(std::uint32_t functions, Visit&& visit) {
  std::mt19937_64 random(17);
  const std::uint32_t helpers = std::min<std::uint32_t>(functions, 512);
  for (std::uint32_t caller = 0; caller < functions; ++caller) {
    const std::uint32_t module_start = caller - caller % kModuleSize;
    const std::uint32_t module_size = std::min(kModuleSize, functions - module_start);
    for (std::uint32_t k = 0; k + 1 < kCallsPerFunction; ++k) {
      if (!visit(caller, module_start + static_cast<std::uint32_t>(random() % module_size))) return;
    }
    if (!visit(caller, static_cast<std::uint32_t>(random() % helpers))) return;
  }
}

// The counts of calls per function as a user asks for them on the opened root (TESSEL_BENCH_PEER_COUNTS=0
// leaves them out): the most called functions, a COUNT subquery per function over all of them, each run three
// times, and the same subquery over ten anchors picked by id, short once the first run has found its anchors,
// run 25 times.
bool peer_counts_wanted() {
  const char* text = std::getenv("TESSEL_BENCH_PEER_COUNTS");
  return text == nullptr || std::string_view(text) != "0";
}

struct PeerCountShape {
  const char* name;
  std::string text;
  std::size_t rows;
  std::int64_t sum;  // of the counts the rows hold, from the generated calls
  int runs;
};

std::vector<PeerCountShape> peer_count_shapes(std::uint32_t functions) {
  std::vector<std::int64_t> callers(functions);
  for_each_call(functions, [&](std::uint32_t, std::uint32_t callee) {
    ++callers[callee];
    return true;
  });
  std::string anchors;
  std::int64_t anchored = 0;
  for (std::uint32_t k = 0; k < 10; ++k) {
    const auto anchor = static_cast<std::uint32_t>(std::uint64_t{functions} * k / 10);
    anchors += (k == 0 ? "'" : ", '") + function_id(anchor) + "'";
    anchored += callers[anchor];
  }
  const std::size_t top = std::min<std::size_t>(20, functions);
  std::partial_sort(callers.begin(), callers.begin() + static_cast<std::ptrdiff_t>(top), callers.end(), std::greater<>());
  std::int64_t most = 0;
  for (std::size_t i = 0; i < top; ++i) most += callers[i];
  return {
      {"top_called", "MATCH (f:Function)<-[:CALLS]-() RETURN f.id, count(*) AS n ORDER BY n DESC LIMIT 20", top, most, 3},
      {"count_subquery_all", "MATCH (f:Function) RETURN f.id, COUNT { (f)<-[:CALLS]-() } AS n ORDER BY n DESC LIMIT 20",
       top, most, 3},
      {"count_subquery_few",
       "MATCH (f:Function) WHERE f.id IN [" + anchors + "] RETURN f.id, COUNT { (f)<-[:CALLS]-() } AS n",
       std::min<std::size_t>(10, functions), anchored, 25},
  };
}

// Function slots and their calls, written into files of the working directory.
std::expected<void, std::string> generate(disk::DiskTopology& topology, const fs::path& work, std::uint32_t functions) {
  auto slots = disk::MmapOrVec<disk::NodeSlot>::create_new_file(work / "generated_slots.bin", functions);
  if (!slots) return std::unexpected(slots.error().message);
  for (std::uint32_t i = 0; i < functions; ++i) {
    if (!slots->push({kFunctionType, i, disk::NodeSlot::kLive})) return std::unexpected(std::string("slot write failed"));
  }
  const std::uint64_t calls = std::uint64_t{functions} * kCallsPerFunction;
  auto pending = disk::MmapOrVec<disk::EdgeEndpoints>::create_new_file(work / "generated_calls.bin", calls);
  if (!pending) return std::unexpected(pending.error().message);
  bool written = true;
  for_each_call(functions, [&](std::uint32_t caller, std::uint32_t callee) {
    written = pending->push({caller, callee, kCallsType}).has_value();
    return written;
  });
  if (!written) return std::unexpected(std::string("call write failed"));
  topology.node_slots = std::move(*slots);
  topology.node_count = functions;
  topology.pending_edges = std::move(*pending);
  return {};
}

// A container holding only the secondary labels of the functions, which is all their file is written from.
tessel::graph::dir_graph::DirGraph labelled_functions(std::uint32_t functions) {
  auto graph = tessel::graph::dir_graph::DirGraph::new_empty();
  hashing::FlatHashMap<tessel::graph::storage::InternedKey, tessel::graph::dir_graph::NodeList> labels;
  for (const auto& [name, every] : {std::pair<const char*, std::uint32_t>{"Hot", 10}, {"Entry", 1000}}) {
    auto& members = labels[graph_intern(graph, name)];
    for (std::uint32_t i = 0; i < functions; i += every) members.push_back(i);
  }
  graph_install_secondary_labels(graph, std::move(labels));
  return graph;
}

void BM_DiskCodeGraph(benchmark::State& state) {
  const std::uint32_t functions = functions_from_env();
  const fs::path root = fs::temp_directory_path() / ("bench_disk_code_graph_" + std::to_string(::getpid()));
  fs::remove_all(root);
  double build_s = 0, save_s = 0, open_s = 0, lookup_us = 0, count_ms = 0, generate_s = 0, edge_properties_ms = 0;
  double columns_open_s = 0, id_lookup_us = 0, labels_save_ms = 0, labels_open_ms = 0;
  // Anonymous memory held by the bench's own inputs (the functions' column store it saves from) and by the
  // node and edge records the container's open builds beside the mapped topology.
  double source_columns_anon_mib = 0, open_records_anon_mib = 0, lookup_records_anon_mib = 0, record_lookup_us = 0;
  std::uint64_t record_lines = 0;
  double graph_open_s = 0, graph_count_ms = 0;
  double record_lookup_cold_p50_us = 0, record_lookup_warm_p50_us = 0, walk_s = 0, walk_records_anon_mib = 0;
  std::size_t walk_records_held = 0, walk_most_records_held = 0;
  double statement_count_s = 0;
  std::size_t statement_most_records_held = 0, statement_records_held = 0;
  const std::size_t record_budget = record_budget_from_env();
  std::uint64_t labelled = 0;
  std::uint64_t saved_bytes = 0, answered = 0, id_bytes = 0;
  double anonymous_peak = 0;
  tessel::graph::storage::StringInterner names;
  const std::uint64_t lines_key = names.intern("lines").value;
  for (auto _ : state) {
    vantrel::bench::AnonymousPeakSampler sampler;
    const double anon_at_start = process_status_mib("RssAnon");
    std::shared_ptr<const ColumnStore> columns = function_columns(functions, lines_key);
    source_columns_anon_mib = process_status_mib("RssAnon") - anon_at_start;
    const tessel::graph::dir_graph::DirGraph labels = labelled_functions(functions);
    auto created = disk::disk_graph_create(root, disk::ExistingRoot::refuse, seed_empty);
    if (!created) {
      state.SkipWithError(created.error().c_str());
      break;
    }
    auto& topology = created->topology;
    auto start = Clock::now();
    if (auto generated = generate(topology, created->write_state.working_dir->path(), functions); !generated) {
      state.SkipWithError(generated.error().c_str());
      break;
    }
    generate_s = seconds_since(start);

    start = Clock::now();
    auto built = disk::disk_csr_build(topology, created->data_dir, disk::csr_build_options_from_env(topology.pending_edges.len()));
    build_s = seconds_since(start);
    if (!built) {
      state.SkipWithError(built.error().message.c_str());
      break;
    }

    disk::DiskGenerationBinding binding;
    // Every call carries its line number, as the code-graph builder's calls do.
    const disk::DiskCompletionWriter write_columns = columns_completion(columns, names);
    const auto edge_count = static_cast<std::uint32_t>(topology.edge_slot_count());
    const disk::DiskCompletionWriter with_edge_properties = [&](const fs::path& stage) -> std::expected<void, std::string> {
      auto written = disk::edge_property_files_save(
          stage, edge_count,
          [](std::uint32_t edge, std::vector<std::uint8_t>& heap) {
            const disk::EdgePropertyList line{{kLineKey, tessel::datatypes::Value::int64(edge % 5000)}};
            disk::edge_properties_encode(line, heap);
          },
          false);
      if (!written) return std::unexpected(written.error().message);
      const auto labels_start = Clock::now();
      if (auto sidecars = io::write_optional_sidecars(stage, labels); !sidecars) return std::unexpected(sidecars.error());
      labels_save_ms = seconds_since(labels_start) * 1e3;
      return write_columns(stage);
    };
    start = Clock::now();
    auto saved = disk::disk_graph_save_generation(topology, binding, created->write_state, with_edge_properties);
    save_s = seconds_since(start);
    if (!saved) {
      state.SkipWithError(saved.error().c_str());
      break;
    }
    saved_bytes = bytes_below(*saved);
    topology = {};
    columns.reset();

    start = Clock::now();
    auto opened = disk::open_topology(*saved);
    auto edge_properties = disk::edge_property_store_open_recorded(*saved);
    open_s = seconds_since(start);
    if (!opened || !edge_properties) {
      state.SkipWithError((!opened ? opened.error() : edge_properties.error()).message.c_str());
      break;
    }
    // What the graph's open adds to this: every edge's list decoded once.
    start = Clock::now();
    std::uint64_t lines = 0;
    for (std::uint32_t edge = 0; edge < opened->edge_slot_count(); ++edge) {
      auto read = disk::edge_property_store_read(*edge_properties, edge);
      lines += read.has_value() && read->has_value() ? (*read)->list().size() : 0;
    }
    edge_properties_ms = seconds_since(start) * 1e3;
    if (lines != std::uint64_t{functions} * kCallsPerFunction) state.SkipWithError("the saved graph lost edge properties");

    start = Clock::now();
    auto document = io::read_columns_meta(*io::columns_meta_file_name(*saved));
    if (!document) {
      state.SkipWithError(document.error().message.c_str());
      break;
    }
    auto mapped = io::read_disk_column_metadata(*saved / "seg_000", *document, true);
    columns_open_s = seconds_since(start);
    if (!mapped || mapped->size() != 1) {
      state.SkipWithError(mapped ? "the saved graph lost its columns" : mapped.error().message.c_str());
      break;
    }
    std::mt19937_64 id_random(7);
    start = Clock::now();
    for (std::uint32_t i = 0; i < kLookups; ++i) {
      id_bytes += (*mapped)[0].second->row_id_str(static_cast<std::uint32_t>(id_random() % functions)).text().size();
    }
    id_lookup_us = seconds_since(start) * 1e6 / kLookups;

    std::mt19937_64 random(5);
    start = Clock::now();
    for (std::uint32_t i = 0; i < kLookups; ++i) {
      const auto function = static_cast<std::uint32_t>(random() % functions);
      answered += opened->edges_directed(function, disk::DiskDirection::Outgoing, kCallsType).size();
      answered += opened->edges_directed(function, disk::DiskDirection::Incoming, kCallsType).size();
    }
    lookup_us = seconds_since(start) * 1e6 / kLookups;

    start = Clock::now();
    std::uint64_t calls = 0;
    for (const auto& ends : opened->edge_endpoints.as_span()) calls += ends.connection_type == kCallsType;
    count_ms = seconds_since(start) * 1e3;
    benchmark::DoNotOptimize(calls);
    if (calls != std::uint64_t{functions} * kCallsPerFunction) state.SkipWithError("the saved graph lost calls");
    // The topology, edge lists and columns opened above are let go before the graph's own open, which maps
    // them again: the process then maps each file once, as a graph holder does.
    *opened = {};
    *edge_properties = {};
    mapped->clear();

    {
      // The labels are read last, as an open reads them, onto node records made from the slots.
      const double anon_before_open = process_status_mib("RssAnon");
      start = Clock::now();
      auto disk_graph = tessel::graph::storage::disk_graph_open_generation(root, *saved);
      graph_open_s = seconds_since(start);
      open_records_anon_mib = process_status_mib("RssAnon") - anon_before_open;
      if (!disk_graph) {
        state.SkipWithError(disk_graph.error().c_str());
        break;
      }
      (*disk_graph)->node_rows_from_slots = true;
      (*disk_graph)->record_budget = record_budget;
      auto graph = tessel::graph::dir_graph::DirGraph::new_empty();
      graph_backend_for_write(graph) = tessel::graph::storage::GraphBackend(std::move(*disk_graph));
      start = Clock::now();
      auto loaded = io::load_disk_sidecars(*saved, graph);
      labels_open_ms = seconds_since(start) * 1e3;
      if (!loaded) {
        state.SkipWithError(loaded.error().message.c_str());
        break;
      }
      labelled = 0;
      for (const auto& [key, members] : graph_secondary_labels(graph)) labelled += members.size();
      if (labelled != std::uint64_t{(functions + 9) / 10} + (functions + 999) / 1000) {
        state.SkipWithError("the saved graph lost its labels");
      }
      // The same anchored lookups through the graph's records, which are made on first read: the callees
      // and callers of a function with each call's line. Each lookup is timed alone: cold, the first time
      // (its records made, their pages read), then warm, the same lookups again (the records made).
      const double anon_before_lookups = process_status_mib("RssAnon");
      const auto look_up = [&](std::uint32_t function) {
        const auto reading = tessel::graph::storage::storage_read_guard(graph_backend(graph));
        for (const auto direction : {tessel::graph::storage::Direction::Outgoing, tessel::graph::storage::Direction::Incoming}) {
          auto edges = tessel::graph::storage::storage_node_edges_of_type(graph_backend(graph), function, direction,
                                                                         tessel::graph::storage::InternedKey{kCallsType});
          while (auto edge = edges->next()) record_lines += edge->record->properties.size();
        }
      };
      std::vector<double> cold_us, warm_us;
      std::mt19937_64 record_random(5);
      std::vector<std::uint32_t> anchors(kLookups);
      for (auto& anchor : anchors) anchor = static_cast<std::uint32_t>(record_random() % functions);
      start = Clock::now();
      for (const std::uint32_t function : anchors) {
        const auto one = Clock::now();
        look_up(function);
        cold_us.push_back(seconds_since(one) * 1e6);
      }
      record_lookup_us = seconds_since(start) * 1e6 / kLookups;
      lookup_records_anon_mib = process_status_mib("RssAnon") - anon_before_lookups;
      for (const std::uint32_t function : anchors) {
        const auto one = Clock::now();
        look_up(function);
        warm_us.push_back(seconds_since(one) * 1e6);
      }
      record_lookup_cold_p50_us = median(cold_us);
      record_lookup_warm_p50_us = median(warm_us);
      // A walk over every edge with its properties, as a whole-graph statement reads them: what the records
      // it makes hold once it is done.
      // Without a record budget the walk keeps a record for every edge: it runs only when asked
      // (TESSEL_BENCH_WALK=1) or at sizes whose records fit beside the graph.
      if (walk_wanted(functions)) {
        const double anon_before_walk = process_status_mib("RssAnon");
        start = Clock::now();
        auto reading = tessel::graph::storage::storage_read_guard(graph_backend(graph));
        const tessel::graph::storage::DiskGraph& walked_graph = *graph_backend(graph).disk();
        auto every_edge = tessel::graph::storage::storage_edge_references(graph_backend(graph));
        std::uint64_t walked = 0, at = 0;
        while (auto edge = every_edge.next()) {
          walked += edge->record->properties.size();
          reading.refresh();
          // Sampled: the count takes the arena's lock.
          if (++at % 4096 == 0) walk_most_records_held = std::max(walk_most_records_held, walked_graph.records_held_by_reads());
        }
        walk_s = seconds_since(start);
        walk_records_anon_mib = process_status_mib("RssAnon") - anon_before_walk;
        walk_records_held = walked_graph.records_held_by_reads();
        if (walked != std::uint64_t{functions} * kCallsPerFunction) state.SkipWithError("the walk lost edge properties");
      }
      if (statement_wanted(functions)) {
        const tessel::graph::storage::DiskGraph& counted_graph = *graph_backend(graph).disk();
        counted_graph.arena->reset_most_held();
        start = Clock::now();
        auto counted = tessel::graph::languages::cypher::statement::execute_read(
            graph, "MATCH ()-[r]->() WHERE r.line % 5000 = 1 RETURN count(*)", {});
        statement_count_s = seconds_since(start);
        statement_most_records_held = counted_graph.arena->most_held();
        statement_records_held = counted_graph.records_held_by_reads();
        // Edge e carries the line e % 5000.
        const std::uint64_t edges = std::uint64_t{functions} * kCallsPerFunction;
        const std::int64_t want = static_cast<std::int64_t>(edges / 5000 + (edges % 5000 > 1 ? 1 : 0));
        if (!counted) {
          state.SkipWithError(counted.error().message().c_str());
        } else if (counted->rows.size() != 1 || counted->rows[0].size() != 1 ||
                   !counted->rows[0][0].is(tessel::datatypes::ValueKind::Int64) ||
                   counted->rows[0][0].as_int64() != want) {
          state.SkipWithError("the filtered count lost calls");
        }
      }
      if (peer_counts_wanted()) {
        // What a graph holder's open adds for statements to find the functions by label and read their ids:
        // the names, the node type lists, the mapped column stores and the connection types.
        for (const char* name : {"Function", "CALLS", "lines", "line"}) graph_intern(graph, name);
        {
          const auto reading = tessel::graph::storage::storage_read_guard(graph_backend(graph));
          auto type_indices =
              io::open_type_indices(*saved, graph_interner(graph), graph_backend(graph).disk()->topology);
          if (!type_indices) {
            state.SkipWithError(type_indices.error().message.c_str());
            break;
          }
          graph_install_type_indices(graph, std::move(*type_indices));
          graph.rebuild_type_schemas();
          if (auto installed = io::load_disk_column_stores(*saved, graph); !installed) {
            state.SkipWithError(installed.error().message.c_str());
            break;
          }
          graph.collect_connection_types();
          tessel::graph::dir_graph::invalidate_edge_caches(graph);
        }
        for (const auto& shape : peer_count_shapes(functions)) {
          std::vector<double> runs;
          for (int run = 0; run < shape.runs; ++run) {
            start = Clock::now();
            auto counted = tessel::graph::languages::cypher::statement::execute_read(graph, shape.text, {});
            runs.push_back(seconds_since(start) * 1e3);
            if (!counted) {
              state.SkipWithError(counted.error().message().c_str());
              break;
            }
            // The counts summed over the rows against the generated calls: a build that miscounts shows.
            std::int64_t sum = 0;
            for (const auto& row : counted->rows) {
              if (row.size() == 2 && row[1].is(tessel::datatypes::ValueKind::Int64)) sum += row[1].as_int64();
            }
            if (counted->rows.size() != shape.rows || sum != shape.sum)
              state.SkipWithError((std::string(shape.name) + " miscounted the calls").c_str());
          }
          state.counters[std::string(shape.name) + "_ms"] = median(runs);
          state.counters[std::string(shape.name) + "_first_ms"] = runs.empty() ? 0 : runs.front();
        }
      }
      // The global count as the graph container takes it (the edges of each connection type), which makes no
      // edge record.
      start = Clock::now();
      const auto by_type = tessel::graph::storage::storage_edge_counts_by_type(graph_backend(graph));
      graph_count_ms = seconds_since(start) * 1e3;
      const auto calls_counted = by_type.find(tessel::graph::storage::InternedKey{kCallsType});
      if (calls_counted == by_type.end() || calls_counted->second != std::uint64_t{functions} * kCallsPerFunction)
        state.SkipWithError("the graph's count lost calls");
    }

    anonymous_peak = sampler.stop();
  }
  fs::remove_all(root);
  state.counters["functions"] = functions;
  state.counters["calls"] = static_cast<double>(std::uint64_t{functions} * kCallsPerFunction);
  state.counters["generate_s"] = generate_s;
  state.counters["build_s"] = build_s;
  state.counters["save_s"] = save_s;
  state.counters["open_s"] = open_s;
  state.counters["graph_open_s"] = graph_open_s;
  state.counters["decode_edge_properties_ms"] = edge_properties_ms;
  state.counters["open_columns_s"] = columns_open_s;
  state.counters["labels_save_ms"] = labels_save_ms;
  state.counters["labels_open_ms"] = labels_open_ms;
  state.counters["labelled_members"] = static_cast<double>(labelled);
  state.counters["id_lookup_us"] = id_lookup_us;
  state.counters["id_bytes_read"] = static_cast<double>(id_bytes);
  state.counters["lookup_us"] = lookup_us;
  state.counters["record_lookup_us"] = record_lookup_us;
  state.counters["record_lookup_cold_p50_us"] = record_lookup_cold_p50_us;
  state.counters["record_lookup_warm_p50_us"] = record_lookup_warm_p50_us;
  state.counters["walk_s"] = walk_s;
  state.counters["walk_records_anon_mib"] = walk_records_anon_mib;
  state.counters["walk_records_held"] = static_cast<double>(walk_records_held);
  state.counters["walk_most_records_held"] = static_cast<double>(walk_most_records_held);
  state.counters["record_budget"] = static_cast<double>(record_budget);
  state.counters["statement_count_s"] = statement_count_s;
  state.counters["statement_most_records_held"] = static_cast<double>(statement_most_records_held);
  state.counters["statement_records_held"] = static_cast<double>(statement_records_held);
  state.counters["record_lines_read"] = static_cast<double>(record_lines);
  state.counters["lookup_records_anon_mib"] = lookup_records_anon_mib;
  state.counters["count_calls_ms"] = count_ms;
  state.counters["graph_count_calls_ms"] = graph_count_ms;
  state.counters["saved_mib"] = static_cast<double>(saved_bytes) / 1048576.0;
  state.counters["peak_rss_mib"] = process_status_mib("VmHWM");
  state.counters["peak_vm_mib"] = process_status_mib("VmPeak");
  state.counters["peak_anon_mib"] = anonymous_peak;
  state.counters["source_columns_anon_mib"] = source_columns_anon_mib;
  state.counters["open_records_anon_mib"] = open_records_anon_mib;
  state.counters["edges_answered"] = static_cast<double>(answered);
}

void BM_InMemoryCodeGraph(benchmark::State& state) {
  namespace storage = tessel::graph::storage;
  const std::uint32_t functions = functions_from_env();
  const storage::InternedKey function_type{kFunctionType};
  const storage::InternedKey calls_type{kCallsType};
  double build_s = 0, lookup_us = 0, count_ms = 0, graph_mib = 0;
  std::uint64_t answered = 0;
  for (auto _ : state) {
    const double before = process_status_mib("VmRSS");
    auto start = Clock::now();
    storage::StableGraph graph;
    for (std::uint32_t i = 0; i < functions; ++i) {
      storage::NodeRecord record;
      record.node_type = function_type;
      record.properties = storage::ColumnRow{i};
      graph.add_node(std::move(record));
    }
    for_each_call(functions, [&](std::uint32_t caller, std::uint32_t callee) {
      graph.add_edge(caller, callee, storage::EdgeRecord{{}, calls_type});
      return true;
    });
    build_s = seconds_since(start);
    graph_mib = process_status_mib("VmRSS") - before;

    std::mt19937_64 random(5);
    start = Clock::now();
    for (std::uint32_t i = 0; i < kLookups; ++i) {
      const auto function = static_cast<std::uint32_t>(random() % functions);
      for (const auto direction : {storage::Direction::Outgoing, storage::Direction::Incoming}) {
        for (auto edge = graph.first_edge(function, direction); edge != storage::kNoIndex;
             edge = graph.next_edge(edge, direction)) {
          answered += graph.edge(edge)->connection_type == calls_type;
        }
      }
    }
    lookup_us = seconds_since(start) * 1e6 / kLookups;
    start = Clock::now();
    std::uint64_t calls = 0;
    for (std::uint64_t edge = 0; edge < std::uint64_t{functions} * kCallsPerFunction; ++edge) {
      const auto* record = graph.edge(static_cast<storage::EdgeIndex>(edge));
      calls += record != nullptr && record->connection_type == calls_type;
    }
    count_ms = seconds_since(start) * 1e3;
    benchmark::DoNotOptimize(calls);
  }
  state.counters["functions"] = functions;
  state.counters["build_s"] = build_s;
  state.counters["graph_rss_mib"] = graph_mib;
  state.counters["lookup_us"] = lookup_us;
  state.counters["count_calls_ms"] = count_ms;
  state.counters["peak_rss_mib"] = process_status_mib("VmHWM");
  state.counters["edges_answered"] = static_cast<double>(answered);
}

BENCHMARK(BM_DiskCodeGraph)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_InMemoryCodeGraph)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
