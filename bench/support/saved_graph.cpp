/*
 * Round-trips a graph through a file named after the process and measures only the reading half.
 * The resident set and clock are sampled after the built graph is dropped, and the file is deleted
 * before the load result is checked, so a failed open leaves nothing behind.
 */
#include "support/saved_graph.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace vantrel::bench {

namespace {

// The process's resident set from /proc/self/status; 0 where it cannot be read.
std::uint64_t resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The kernel reports this figure in kB, and stoull skips the padding and stops at the unit:
    // "VmRSS:  2048 kB" gives 2097152.
    if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

}  // namespace

tessel::graph::engine::Graph save_and_open(tessel::graph::engine::Graph graph, std::string_view file_stem) {
  namespace engine = tessel::graph::engine;
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / (std::string(file_stem) + "_" + std::to_string(::getpid()) + ".tsl");
  if (auto saved = engine::save_graph(graph, path); !saved) {
    std::fprintf(stderr, "save: %s\n", saved.error().c_str());
    std::abort();
  }
  graph.reset();
  const std::uint64_t before = resident_bytes();
  const auto start = std::chrono::steady_clock::now();
  auto loaded = engine::open_graph(path);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  remove_saved_graph_file(path);
  if (!loaded) {
    std::fprintf(stderr, "open: %s\n", loaded.error().c_str());
    std::abort();
  }
  const std::uint64_t after = resident_bytes();
  // The counts are unsigned, so min keeps a shrunken resident set at +0 MiB instead of letting the
  // subtraction wrap.
  std::fprintf(stderr, "graph loaded in %.3f s, resident memory +%.0f MiB\n", seconds,
               static_cast<double>(after - std::min(before, after)) / 1048576.0);
  return std::move(*loaded);
}

void remove_saved_graph_file(const std::filesystem::path& path) {
  std::error_code ignored;
  for (const char* suffix : {"", ".lock", ".lock-owner"}) {
    std::filesystem::remove(std::filesystem::path(path.native() + suffix), ignored);
  }
}

}  // namespace vantrel::bench
