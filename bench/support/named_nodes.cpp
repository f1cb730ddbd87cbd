/*
 * Node rows are produced in frames and fed batch by batch into a graph, which saved_function_nodes
 * then passes through save_and_open to get the graph it returns. Loading is split from frame
 * building by a callback, so the same batch loop serves frames with string ids and frames with
 * unique ids. run_count is the measuring side and adds up cost over repeated calls.
 */
#include "support/named_nodes.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "datatypes/data_frame.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/mutation/node_batch.hpp"
#include "support/allocation_counter.hpp"
#include "support/saved_graph.hpp"

namespace vantrel::bench {
namespace {

using tessel::datatypes::DataFrame;
using tessel::datatypes::Value;

// Ids here are strings such as "f7", unlike the numeric unique ids of unique_id_frame; `name_of`
// is called once per row with the node's index.
DataFrame node_frame(std::size_t from, std::size_t to, std::string (*name_of)(std::size_t)) {
  std::vector<std::vector<Value>> rows;
  rows.reserve(to - from);
  for (std::size_t i = from; i < to; ++i) rows.push_back({Value::string("f" + std::to_string(i)), Value::string(name_of(i))});
  auto frame = DataFrame::from_rows({"id", "name"}, std::move(rows));
  if (!frame) std::abort();
  return std::move(*frame);
}

}  // namespace

std::size_t scaled_node_count() {
  const char* text = std::getenv("VANTREL_BENCH_SCALE");
  // A scale of "0.25" gives 250,000 nodes. Text that is not a number reads as 0 and is raised to
  // 0.001, which gives about 1,000.
  const double scale = text != nullptr ? std::max(0.001, std::atof(text)) : 1.0;
  return std::max<std::size_t>(1, static_cast<std::size_t>(1'000'000 * scale));
}

tessel::graph::engine::Graph saved_function_nodes(std::size_t count, std::string (*name_of)(std::size_t),
                                                  std::string_view file_stem) {
  tessel::graph::engine::Graph graph =
      std::make_shared<tessel::graph::dir_graph::DirGraph>(tessel::graph::dir_graph::DirGraph::new_empty());
  // The graph has to be filled before the next line, which gives up this pointer.
  load_function_frames(*graph, count, [name_of](std::size_t from, std::size_t to) { return node_frame(from, to, name_of); });
  return save_and_open(std::move(graph), file_stem);
}

// The range is half-open: with prefix "f", 3 to 5 gives the names "f3" and "f4". `to` must not be
// below `from`, and the indexes have to fit in 32 bits.
DataFrame unique_id_frame(std::size_t from, std::size_t to, const char* prefix) {
  std::vector<std::vector<Value>> rows;
  rows.reserve(to - from);
  for (std::size_t i = from; i < to; ++i) {
    rows.push_back({Value::unique_id(static_cast<std::uint32_t>(i)), Value::string(prefix + std::to_string(i))});
  }
  auto frame = DataFrame::from_rows({"id", "name"}, std::move(rows));
  if (!frame) std::abort();
  return std::move(*frame);
}

void load_function_frames(tessel::graph::dir_graph::DirGraph& graph, std::size_t count,
                          const std::function<tessel::datatypes::DataFrame(std::size_t, std::size_t)>& frame_of) {
  constexpr std::size_t kBatch = 100'000;
  // The last batch is cut at `count`: 250,000 nodes load as 0 to 100,000, 100,000 to 200,000 and
  // 200,000 to 250,000. A count of 0 loads nothing.
  for (std::size_t from = 0; from < count; from += kBatch) {
    auto report = tessel::graph::mutation::add_nodes_batch(graph, frame_of(from, std::min(count, from + kBatch)),
                                                           "Function", "id", "name", std::nullopt);
    if (!report) {
      std::fprintf(stderr, "%s\n", report.error().c_str());
      std::abort();
    }
  }
}

std::optional<std::string> run_count(tessel::graph::engine::Engine& engine,
                                     const tessel::graph::dir_graph::DirGraph& graph, const std::string& text,
                                     const tessel::graph::engine::QueryOptions& options, CountRuns& into) {
  // Created before the clock starts, so that setting up the counter is not part of the timed
  // interval.
  const AllocationCounter allocations;
  const auto start = std::chrono::steady_clock::now();
  const auto result = engine.query(graph, text, options);
  // Time and allocations accumulate over calls, and a failed query adds to them too, so a caller
  // wanting averages divides by its number of runs. `matches` is overwritten by each successful
  // call instead.
  into.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  into.allocations += allocations.allocations();
  if (!result) return result.error().message();
  // The row count is tested first, so an empty result is answered with "no count" before any cell
  // is read.
  if (result->rows.size() != 1 || !result->rows[0][0].is(tessel::datatypes::ValueKind::Int64)) return "no count";
  into.matches = result->rows[0][0].as_int64();
  return std::nullopt;
}

}  // namespace vantrel::bench
