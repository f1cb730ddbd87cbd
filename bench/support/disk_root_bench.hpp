#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "datatypes/data_frame.hpp"
#include "graph/dir_graph/dir_graph.hpp"

// What the benchmarks of saved disk roots share: the number of Function nodes they load, the frames they
// load them from, the statements they run and the bytes the process wrote.
namespace vantrel::bench {

// TESSEL_BENCH_NODES, at least 100 (default 1,000,000).
std::size_t disk_root_bench_nodes();

// Ends the process with the reason on standard error.
[[noreturn]] void fail(const std::string& why);

double seconds_since(std::chrono::steady_clock::time_point start);

// The bytes this process has handed to write calls so far (`wchar` of /proc/self/io).
std::uint64_t written_bytes();

// Function rows `from`..`to`: the unique id i, the name "f<i>" and the line i.
tessel::datatypes::DataFrame function_line_frame(std::size_t from, std::size_t to);

// Runs a writing statement; a refusal ends the process with its text.
void run_write(tessel::graph::dir_graph::DirGraph& graph, const std::string& text);

}  // namespace vantrel::bench
