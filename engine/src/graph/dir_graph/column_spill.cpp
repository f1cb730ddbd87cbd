/*
 * Brings the heap use of a graph's column stores back under its memory budget by moving whole
 * stores to files. It leaves early when there is no budget, when no segment is dirty or when the
 * total already fits, so the spill directory is set up only once a spill is due.
 */
#include "graph/dir_graph/column_spill.hpp"

#include <algorithm>
#include <cstdio>

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/temp_dirs.hpp"
#include "graph/dir_graph/temp_paths.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/column_store/column_store.hpp"

namespace tessel::graph::dir_graph {

void maybe_spill_column_stores(DirGraph& graph) {
  GraphStore& store = DirGraphBuilder::store(graph);
  StoreTables& tables = DirGraphBuilder::store_tables(graph);
  if (!tables.column_memory_budget) return;
  const storage::ColumnStoreMap& stores = storage::storage_column_stores(*store.backend);
  const bool any_in_memory = std::any_of(stores.begin(), stores.end(), [](const auto& entry) {
    // A store is a chain of segments, and one dirty segment anywhere in any chain is enough to go
    // on.
    for (const auto* segment = entry.second.get(); segment != nullptr; segment = segment->next.get()) {
      if (segment->dirty) return true;
    }
    return false;
  });
  if (!any_in_memory) return;
  std::uint64_t total = 0;
  std::vector<std::pair<std::uint64_t, InternedKey>> estimates;
  for (const auto& [type, column_store] : stores) {
    const std::uint64_t bytes = column_store->heap_bytes();
    total += bytes;
    // A store whose type key has no name still weighs on the total but is not a candidate for
    // spilling.
    if (store.interner.try_resolve(type)) estimates.emplace_back(bytes, type);
  }
  if (total <= *tables.column_memory_budget) return;
  if (!tables.spill_dir) tables.spill_dir = process_temp_dir(kSpillDirPrefix);
  {
    std::lock_guard lock(tables.temp_dirs->mutex);
    auto& dirs = tables.temp_dirs->dirs;
    if (std::find(dirs.begin(), dirs.end(), *tables.spill_dir) == dirs.end())
      dirs.push_back(*tables.spill_dir);
  }
  std::sort(estimates.begin(), estimates.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [bytes, type] : estimates) {
    // With a budget of 100 and stores of 80, 50 and 30, spilling the first brings the total from
    // 160 to 80 and the loop ends.
    if (total <= *tables.column_memory_budget) break;
    char name[24];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(type.value));
    // A spill moves the rows to a file and changes none: the type's persisted indexes stay fresh.
    auto* slot = storage::storage_column_store_to_move(*store.backend, type);
    if (slot == nullptr || *slot == nullptr) continue;
    // Only a successful spill lowers the total, so after a failure the next smaller store is
    // tried.
    if (storage::column_store::make_unique_segment(*slot).spill(*tables.spill_dir / name)) total -= bytes;
  }
}

}  // namespace tessel::graph::dir_graph
