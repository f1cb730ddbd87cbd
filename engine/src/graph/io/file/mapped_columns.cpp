/*
 * Moves a graph's column stores from memory into mapped files. The stores are first collected by
 * type name with their declared kinds, then written into a new private directory, opened again
 * from there and registered in the graph under their types' keys. Nothing is registered until
 * writing and mapping have both succeeded, so a failure before that leaves the graph's stores as
 * they were.
 */
#include "graph/io/file/mapped_columns.hpp"

#include <memory>
#include <utility>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/io/file/disk_column_load.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/mapped/private_work_dir.hpp"

namespace tessel::graph::io {

std::map<std::string, PreparedColumnStore, std::less<>> prepared_column_stores(const dir_graph::DirGraph& graph) {
  std::map<std::string, PreparedColumnStore, std::less<>> prepared;
  for (const auto& [key, store] : storage::storage_column_stores(graph_backend(graph))) {
    const auto name = graph_interner(graph).try_resolve(key);
    // A store whose key has no name is left out, since the result is keyed by name.
    if (!name) continue;
    PreparedColumnStore entry{store, {}};
    const auto& metadata = *graph_node_type_metadata(graph);
    // A type without metadata still gets its entry, with no declared kinds.
    if (const auto declared = metadata.find(*name); declared != metadata.end()) {
      for (const auto& [property, kind] : declared->second) entry.declared.emplace(property, kind);
    }
    prepared.emplace(std::string(*name), std::move(entry));
  }
  return prepared;
}

std::expected<void, std::string> map_column_stores_to_files(dir_graph::DirGraph& graph) {
  auto prepared = prepared_column_stores(graph);
  // Null stores and stores without rows have nothing to map and stay registered as they are. If
  // that removes every entry, no directory is created.
  std::erase_if(prepared, [](const auto& entry) { return entry.second.store == nullptr || entry.second.store->total_rows() == 0; });
  if (prepared.empty()) return {};
  auto work_dir = storage::mapped::PrivateWorkDir::create("tessel-mapped-");
  if (!work_dir) return std::unexpected(std::move(work_dir.error().message));
  auto written = write_unified_columns((*work_dir)->path(), prepared, graph_interner(graph));
  if (!written) return std::unexpected(std::move(written.error()));
  // The texts were checked when the stores were made; the files are this process's own, written just now.
  auto mapped = read_disk_column_metadata(written->segment_dir, written->envelope, /*validate_text=*/false, *work_dir);
  if (!mapped) return std::unexpected(std::move(mapped.error().message));
  // Covers the stores that came back from the files; a type not among them keeps its present
  // store.
  for (auto& [type_name, store] : *mapped) {
    storage::storage_register_column_store(graph_backend_for_write(graph), storage::InternedKey::from_name(type_name),
                                           column_store_over_mapping(std::move(store)));
  }
  return {};
}

}  // namespace tessel::graph::io
