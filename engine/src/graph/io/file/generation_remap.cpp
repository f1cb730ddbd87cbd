#include "graph/io/file/generation_remap.hpp"

#include <expected>
#include <string>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/id_indices.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/io/file/columns_meta.hpp"
#include "graph/io/file/disk_column_load.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/backend_capabilities.hpp"
#include "graph/storage/disk/id_index_file.hpp"
#include "graph/storage/disk/type_index_file.hpp"
#include "graph/storage/disk/type_index_view.hpp"
#include "graph/storage/disk_graph.hpp"

namespace tessel::graph::io {
namespace {

std::expected<void, std::string> remap_column_stores(dir_graph::DirGraph& graph,
                                                     const std::filesystem::path& generation) {
  const auto document_path = columns_meta_file_name(generation);
  if (!document_path) return {};
  auto document = read_columns_meta(*document_path);
  if (!document) return std::unexpected(document.error().message);
  const std::filesystem::path segment_dir =
      document_path->has_parent_path() ? document_path->parent_path() : generation;
  // Every text these files hold was checked when the graph opened or written by this save from checked
  // values, so the regions are not validated again; the checksums still are.
  auto stores = read_disk_column_metadata(segment_dir, *document, false);
  if (!stores) return std::unexpected(stores.error().message);
  // Rows keep their numbers across a save (the node slots name them), so each node finds its data at the
  // same row of the new store. Replaced without marking the types written: nothing the persisted indexes
  // describe changes.
  storage::DiskGraph* disk = graph_backend_for_write(graph).disk_for_write();
  for (auto& [type_name, mapped] : *stores) {
    disk->column_stores.insert_or_assign(storage::InternedKey::from_name(type_name),
                                         column_store_over_mapping(std::move(mapped)));
  }
  return {};
}

// The save wrote the published file from the live index (or carried the file the live index is based on),
// so the two list the same nodes; a file that does not agree in its types and their counts is not taken.
std::expected<void, std::string> remap_type_index(dir_graph::DirGraph& graph, const std::filesystem::path& generation) {
  auto opened = storage::disk::disk_type_index_open(generation, graph_interner(graph));
  if (!opened) return std::unexpected(opened.error().message);
  if (!*opened) return {};
  storage::disk::TypeIndices published = storage::disk::new_two_map_record(std::move(**opened));
  const storage::disk::TypeIndices& live = graph_type_indices(graph);
  bool same = storage::disk::type_indices_len(published) == storage::disk::type_indices_len(live);
  for (const auto& [name, view] : storage::disk::type_indices_entries(live)) {
    if (!same) break;
    const auto listed = storage::disk::type_indices_get(published, name);
    same = listed && storage::disk::type_indices_view_len(*listed) == storage::disk::type_indices_view_len(view);
  }
  if (!same) return std::unexpected(std::string("the published type index differs from the live one"));
  graph_install_type_indices(graph, std::move(published));
  return {};
}

std::expected<void, std::string> remap_id_index(dir_graph::DirGraph& graph, const std::filesystem::path& generation) {
  auto opened = storage::disk::disk_id_index_open(generation, graph_interner(graph));
  if (!opened) return std::unexpected(opened.error().message);
  if (!*opened) return {};
  return graph_id_indices_for_write(graph).adopt_published(std::move(**opened));
}

}  // namespace

void remap_onto_published_generation(dir_graph::DirGraph& graph, const std::filesystem::path& generation,
                                     std::ostream& warnings) {
  if (!storage::storage_directory_is_store(graph_backend(graph))) return;
  if (auto columns = remap_column_stores(graph, generation); !columns) {
    warnings << "warning: the save was published, but re-mapping the column stores onto it failed (" << columns.error()
             << "); continuing with the in-memory copies\n";
  }
  if (auto types = remap_type_index(graph, generation); !types) {
    warnings << "warning: the save was published, but re-mapping the type index onto it failed (" << types.error()
             << "); continuing with the in-memory copy\n";
  }
  if (auto ids = remap_id_index(graph, generation); !ids) {
    warnings << "warning: the save was published, but re-mapping the id index onto it failed (" << ids.error()
             << "); continuing with the in-memory copy\n";
  }
}

}  // namespace tessel::graph::io
