#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "datatypes/data_frame.hpp"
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

// Loads Function nodes 0..count through the node batch road, in batches of 100,000 rows that
// `frame_of(from, to)` gives (its columns include "id" and "name"); a failure ends the process with the reason.
void load_function_frames(tessel::graph::dir_graph::DirGraph& graph, std::size_t count,
                          const std::function<tessel::datatypes::DataFrame(std::size_t, std::size_t)>& frame_of);

// Rows from..to of a frame with columns "id" (the unique id i) and "name" (`prefix` followed by i); a failure
// ends the process.
tessel::datatypes::DataFrame unique_id_frame(std::size_t from, std::size_t to, const char* prefix);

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
