/*
 * Fills a graph with synthetic functions, files and classes, then adds call and method edges whose
 * endpoints are computed as node numbers instead of being looked up. That arithmetic holds only if
 * the graph starts empty and the three node loads keep their order. Properties come from row
 * indexes and edges from a fixed seed, so one shape repeats the same graph. A node batch that
 * fails aborts the process.
 */
#include "support/code_graph_generator.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "datatypes/data_frame.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/mutation/node_batch.hpp"
#include "graph/storage/backend_adds.hpp"

namespace vantrel::bench {

namespace {

using tessel::datatypes::DataFrame;
using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;
namespace storage = tessel::graph::storage;

// One batch of nodes: ids "<prefix><i>", names "<name_prefix><i>", qualified names, line counts, a complexity
// from 0 to 49 and the file path of a module in one of 1,000 packages.
DataFrame node_frame(const char* prefix, const char* name_prefix, std::size_t from, std::size_t to) {
  std::vector<std::vector<Value>> rows;
  rows.reserve(to - from);
  for (std::size_t i = from; i < to; ++i) {
    const std::string name = name_prefix + std::to_string(i);
    // With prefixes "f" and "fn_", row 1234 becomes f1234, pkg234.fn_1234, 138 lines, complexity
    // 42, in src/pkg234/mod2.py.
    rows.push_back({Value::string(prefix + std::to_string(i)), Value::string(name),
                    Value::string("pkg" + std::to_string(i % 1000) + "." + name),
                    Value::int64(static_cast<std::int64_t>((i * 7) % 500)),
                    Value::int64(static_cast<std::int64_t>((i * 13) % 50)),
                    Value::string("src/pkg" + std::to_string(i % 1000) + "/mod" + std::to_string(i % 7) + ".py")});
  }
  auto frame =
      DataFrame::from_rows({"id", "name", "qualified_name", "lines", "complexity", "file_path"}, std::move(rows));
  if (!frame) std::abort();
  return std::move(*frame);
}

void load_nodes(DirGraph& graph, const char* type, const char* prefix, const char* name_prefix, std::size_t count) {
  constexpr std::size_t kBatch = 100'000;
  // Each batch takes an absolute row range, so ids run on across batches: 250,000 nodes load as
  // two full batches and one of 50,000.
  for (std::size_t from = 0; from < count; from += kBatch) {
    auto report = tessel::graph::mutation::add_nodes_batch(
        graph, node_frame(prefix, name_prefix, from, std::min(count, from + kBatch)), type, "id", "name", std::nullopt);
    if (!report) {
      std::fprintf(stderr, "%s\n", report.error().c_str());
      std::abort();
    }
  }
}

}  // namespace

double bench_scale() {
  const char* text = std::getenv("VANTREL_BENCH_SCALE");
  // atof gives 0 for text that is not a number, so such a setting, like a zero or negative one,
  // becomes 0.001.
  return text != nullptr ? std::max(0.001, std::atof(text)) : 1.0;
}

CodeGraphShape scaled_code_graph_shape() {
  const double scale = bench_scale();
  const auto scaled = [scale](std::size_t n) {
    // At least one of each kind remains, since generate_code_graph takes remainders by the
    // function and class counts.
    return std::max<std::size_t>(1, static_cast<std::size_t>(static_cast<double>(n) * scale));
  };
  const CodeGraphShape full;
  CodeGraphShape out;
  out.functions = scaled(full.functions);
  out.files = scaled(full.files);
  out.classes = scaled(full.classes);
  out.calls = scaled(full.calls);
  out.methods = scaled(full.methods);
  return out;
}

void generate_code_graph(DirGraph& graph, const CodeGraphShape& shape) {
  load_nodes(graph, "Function", "f", "fn_", shape.functions);
  load_nodes(graph, "File", "file", "file_", shape.files);
  load_nodes(graph, "Class", "c", "Class", shape.classes);
  // Nodes are numbered in load order: functions first, then files, then classes.
  const auto class_base = static_cast<std::uint32_t>(shape.functions + shape.files);
  storage::EdgeRecord calls;
  calls.connection_type = graph_intern(graph, "CALLS");
  storage::EdgeRecord has_method;
  has_method.connection_type = graph_intern(graph, "HAS_METHOD");
  const storage::InternedKey kind_key = graph_intern(graph, "kind");
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const std::size_t n = shape.functions;
  for (std::size_t e = 0; e < shape.calls; ++e) {
    // Rank r = n * u^2 puts about 0.1% of all calls on rank 0; a fixed odd multiplier spreads ranks over ids.
    const auto rank = static_cast<std::size_t>(static_cast<double>(n) * std::pow(unit(random), 2.0));
    // The clamp keeps a rank rounded up to n in range. With n = 1000, ranks 0, 1 and 2 land on
    // functions 0, 761 and 522; ranks stay on distinct functions as long as n shares no factor
    // with the multiplier.
    const auto target = static_cast<std::uint32_t>((std::min(rank, n - 1) * 2654435761ULL) % n);
    // The source is drawn independently of the target, so a function may call itself.
    const auto source = static_cast<std::uint32_t>(random() % n);
    if (shape.call_kinds) {
      static constexpr const char* kinds[] = {"direct", "dynamic", "virtual", "callback"};
      // The one edge record is reused, so its properties are replaced for each call while the
      // connection type stays.
      calls.properties = storage::EdgeProperties{{kind_key, Value::string(kinds[e % 4])}};
    }
    storage::storage_add_edge(graph_backend_for_write(graph), source, target, calls);
  }
  // Methods are dealt to classes in turn: with 3 classes, function 4 goes to node class_base + 1.
  // Stopping at n keeps targets among the functions, because number n is already the first file.
  for (std::size_t f = 0; f < std::min(n, shape.methods); ++f) {
    storage::storage_add_edge(graph_backend_for_write(graph), class_base + static_cast<std::uint32_t>(f % shape.classes),
                              static_cast<std::uint32_t>(f), has_method);
  }
}

}  // namespace vantrel::bench
