#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>

#include "graph/storage/disk/disk_topology.hpp"
#include "graph/storage/disk/generation_publish.hpp"
#include "graph/storage/disk/writer_lock.hpp"
#include "graph/storage/timing/load_timer.hpp"

// Moving a graph onto the generation its save has just published. Until then the graph still maps the
// generation it was loaded from and holds the writer's state; afterwards it reads exactly what the new
// generation holds, pins it instead of the old one (which pruning may then remove) and has let go of the
// writer lock and its working directories, which the next change takes afresh.
namespace tessel::graph::storage::disk {

// Where a graph's arrays come from.
struct DiskGenerationBinding {
  std::filesystem::path root;
  std::filesystem::path data_dir;          // the generation's "seg_000"
  std::optional<std::uint64_t> generation;  // its number; absent outside the generations layout
  std::shared_ptr<GenerationPin> pin;
};

// Opens the topology of `generation_dir` (checked array against array, as every open is) and puts it in
// place of `topology`, whose overlays the published files already hold. The new pin is taken before the
// old one is let go, so a generation that is both stays pinned throughout. On an open error nothing of the
// graph has changed. A running timer gets the open's stage marks (see `open_topology`).
std::expected<void, IoError> disk_graph_bootstrap(DiskTopology& topology, DiskGenerationBinding& binding,
                                                  DiskWriteState& write_state, const std::filesystem::path& root,
                                                  const std::filesystem::path& generation_dir,
                                                  timing::LoadTimer* timer = nullptr);

}  // namespace tessel::graph::storage::disk
