/*
 * Gives a staged generation its node type index, carrying over the file the index came from where
 * that is possible and doing a full write otherwise.
 */
#include "graph/io/file/type_index_file_write.hpp"

#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/disk/type_index_file.hpp"

namespace tessel::graph::io {

std::expected<void, std::string> write_type_index_file(const std::filesystem::path& stage,
                                                       const dir_graph::DirGraph& graph) {
  const storage::disk::TypeIndices& index = graph_type_indices(graph);
  if (storage::disk::type_indices_disk_base(index)) {
    auto carried = storage::disk::disk_type_index_carry_into(*storage::disk::type_indices_disk_index(index), stage);
    if (!carried) return std::unexpected("Failed to write type_indices.bin: " + carried.error().message);
    // False is not an error: nothing was carried, and the full write below takes over.
    if (*carried) return {};
  }
  return storage::disk::disk_type_index_write(stage, index, graph_interner(graph));
}

}  // namespace tessel::graph::io
