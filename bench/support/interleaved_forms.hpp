#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/engine/engine.hpp"

namespace vantrel::bench {

// Prints the statement's EXPLAIN, then runs it once with the planner's fusions and once without them in every
// iteration, through the engine's query entry, so that the noise of a shared machine falls on both forms
// alike. Both forms must give the same rows (compared as sorted lists of cells); a failure or a difference
// ends the benchmark with its reason. Reported: fused_p50_us, plain_p50_us and plain_over_fused.
void time_fused_against_plain(benchmark::State& state, tessel::graph::engine::Engine& engine,
                              const tessel::graph::dir_graph::DirGraph& graph, const std::string& text);

}  // namespace vantrel::bench
