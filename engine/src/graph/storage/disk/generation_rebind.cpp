#include "graph/storage/disk/generation_rebind.hpp"

#include "graph/storage/disk/topology_files.hpp"

namespace tessel::graph::storage::disk {

std::expected<void, IoError> disk_graph_bootstrap(DiskTopology& topology, DiskGenerationBinding& binding,
                                                  DiskWriteState& write_state, const std::filesystem::path& root,
                                                  const std::filesystem::path& generation_dir,
                                                  timing::LoadTimer* timer) {
  // Opened first: a generation that does not open leaves the graph bound where it was, reading what it
  // read, rather than half on either side.
  auto opened = open_topology(generation_dir, timer);
  if (!opened) return std::unexpected(opened.error());
  const auto data_dir = generation_dir / "seg_000";
  auto pin = generation_pin_acquire(data_dir);
  binding.root = root;
  binding.data_dir = data_dir;
  binding.generation = generation_number_of(data_dir);
  binding.pin = std::move(pin);
  topology = std::move(*opened);
  write_state.root = root;
  write_state.writer_lock.reset();
  write_state.working_dir.reset();
  write_state.retired_working_dirs.clear();
  // A fork root the graph now reads from must outlive the rebind: it is deleted with its last holder.
  if (write_state.fork_root && write_state.fork_root->path() != root) write_state.fork_root.reset();
  return {};
}

}  // namespace tessel::graph::storage::disk
