#include "support/saved_graph.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vantrel::bench {

tessel::graph::engine::Graph save_and_open(tessel::graph::engine::Graph graph, std::string_view file_stem) {
  namespace engine = tessel::graph::engine;
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / (std::string(file_stem) + "_" + std::to_string(::getpid()) + ".tsl");
  if (auto saved = engine::save_graph(graph, path); !saved) {
    std::fprintf(stderr, "save: %s\n", saved.error().c_str());
    std::abort();
  }
  auto loaded = engine::open_graph(path);
  std::filesystem::remove(path);
  if (!loaded) {
    std::fprintf(stderr, "open: %s\n", loaded.error().c_str());
    std::abort();
  }
  return std::move(*loaded);
}

}  // namespace vantrel::bench
