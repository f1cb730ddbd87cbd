/*
 * Asks a disk graph's topology, then its stored edge properties, then the backend's column stores
 * whether their files are intact, and hands back the first error without asking the rest.
 */
#include "graph/storage/mapped_files_check.hpp"

#include "graph/storage/backend_reads.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/disk_graph.hpp"

namespace tessel::graph::storage {

std::expected<void, mapped::IoError> check_mapped_files_intact(const GraphBackend& backend) {
  if (const DiskGraph* disk = backend.disk()) {
    if (auto intact = disk->topology.check_intact(); !intact) return intact;
    // Edge records not made yet are made from the stored lists.
    if (const auto& stored = disk->stored_edge_properties.base) {
      if (auto intact = stored->offsets.check_intact(); !intact) return intact;
      if (auto intact = stored->heap.check_intact(); !intact) return intact;
    }
  }
  // Outside the disk branch, so column stores of other backends are asked too; null entries are
  // skipped.
  for (const auto& [type, store] : storage_column_stores(backend))
    if (store != nullptr)
      if (auto intact = store->check_intact(); !intact) return intact;
  return {};
}

}  // namespace tessel::graph::storage
