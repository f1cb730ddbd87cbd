#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "graph/engine/engine.hpp"
#include "graph/engine/graphs.hpp"

// The graph of the predicate benchmarks: `count` nodes of type Function with an id and a name, loaded through the
// node batch road, saved as a portable file and opened the way `vantrel query` opens it; and one timed run of a
// statement that answers a single count.
namespace vantrel::bench {

// 1,000,000 scaled by VANTREL_BENCH_SCALE (default 1.0), at least 1.
std::size_t scaled_node_count();

// Function nodes "f0", "f1", ... named by `name_of`; a load, save or open failure ends the process with the reason.
tessel::graph::engine::Graph saved_function_nodes(std::size_t count, std::string (*name_of)(std::size_t),
                                                  std::string_view file_stem);

struct CountRuns {
  double seconds = 0;
  std::uint64_t allocations = 0;
  std::int64_t matches = 0;
};

// Runs `text`, whose single cell is a count, adding its time and heap allocations to `into` and keeping the count;
// the failure's text, if any.
std::optional<std::string> run_count(tessel::graph::engine::Engine& engine,
                                     const tessel::graph::dir_graph::DirGraph& graph, const std::string& text,
                                     const tessel::graph::engine::QueryOptions& options, CountRuns& into);

}  // namespace vantrel::bench
