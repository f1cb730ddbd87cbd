#pragma once

#include <memory>
#include <stdexcept>
#include <utility>

#include "graph/storage/backend.hpp"
#include "graph/storage/disk/disk_graph_create.hpp"
#include "graph/storage/disk_graph.hpp"
#include "graph/storage/disk_graph_build.hpp"
#include "graph/storage/fork_overlay.hpp"
#include "graph/storage/memory_graph.hpp"
#include "graph/storage/recording_backend.hpp"
#include "graph/storage/storage_mode.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::storage::testing {

// One in-memory graph held by each storage kind, for tables whose rows run over the kinds: the graph, and a
// disk root that outlives it.
struct MadeStorage {
  std::shared_ptr<tessel::testing::TempDir> root;
  GraphBackend backend;
};

inline MadeStorage as_memory(GraphBackend graph) { return {nullptr, std::move(graph)}; }

inline MadeStorage as_fork(const GraphBackend& graph) {
  return {nullptr, GraphBackend(std::make_shared<ForkOverlay>(std::make_shared<MemoryGraph>(*graph.memory_graph())))};
}

inline MadeStorage as_mapped(GraphBackend graph) {
  if (!storage_convert_mode(graph, StorageMode::Mapped)) throw std::runtime_error("no mapped copy");
  return {nullptr, std::move(graph)};
}

inline MadeStorage as_disk(const GraphBackend& graph) {
  auto root = std::make_shared<tessel::testing::TempDir>();
  auto made = disk_graph_create_from(graph, root->path() / "graph", disk::ExistingRoot::refuse);
  if (!made) throw std::runtime_error(made.error());
  return {root, GraphBackend(*made)};
}

// The backend under `layers` recording wrappers: every answer is the wrapped storage's.
inline GraphBackend wrapped_in_recordings(GraphBackend backend, int layers) {
  for (int i = 0; i < layers; ++i) backend = GraphBackend(std::make_shared<RecordingBackend>(std::move(backend)));
  return backend;
}

}  // namespace tessel::graph::storage::testing
