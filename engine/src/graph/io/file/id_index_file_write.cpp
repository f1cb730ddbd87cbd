#include "graph/io/file/id_index_file_write.hpp"

#include <memory>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/id_indices.hpp"
#include "graph/dir_graph/id_index_persist.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/disk/type_index_view.hpp"

namespace tessel::graph::io {

std::expected<void, std::string> write_id_index_file(const std::filesystem::path& stage,
                                                     const dir_graph::DirGraph& graph) {
  const dir_graph::IdIndices& ids = graph_id_indices(graph);
  std::vector<storage::disk::IdIndexEntryBytes> entries;
  // The indexes whose bytes an entry borrows, held until the file is written.
  std::vector<std::shared_ptr<const dir_graph::IdIndex>> held;
  std::size_t served = 0;  // entries taken unchanged from the file the open mapped
  for (const std::string& type : ids.current_types()) {
    const auto view = storage::disk::type_indices_get(graph_type_indices(graph), type);
    if (!view) continue;
    const std::uint64_t nodes = storage::disk::type_indices_view_len(*view);
    const storage::InternedKey key = storage::InternedKey::from_name(type);
    // The open resolves each entry's key through the names it reads; one that does not name the type would
    // refuse the whole file.
    if (graph_interner(graph).try_resolve(key) != type) continue;
    if (const auto entry = ids.serving_entry(type)) {
      if (entry->count != nodes) continue;
      // A general entry of a file from before text entries may hold plain texts only, which are now written
      // as a text entry, searched in place: it is read and written anew, once.
      if (entry->variant == storage::disk::IdIndexVariant::General &&
          ids.published()->version() < storage::disk::kIdIndexFileVersion) {
        if (auto text = dir_graph::text_entry_of_general(*ids.published(), *entry, key.value)) {
          entries.push_back(std::move(*text));
          continue;
        }
      }
      storage::disk::IdIndexEntryBytes bytes;
      bytes.type_key = key.value;
      bytes.variant = entry->variant;
      bytes.count = entry->count;
      bytes.borrowed = ids.published()->payload(*entry);
      entries.push_back(std::move(bytes));
      ++served;
      continue;
    }
    auto index = ids.get(type);
    if (!index || index->size() != nodes) continue;
    entries.push_back(dir_graph::id_index_entry_bytes(key.value, *index));
    held.push_back(std::move(index));
  }
  if (entries.empty()) return {};
  // Every entry served unchanged by the file the open mapped, which is of the version written: the file
  // itself is carried over.
  const auto& published = ids.published();
  const bool unchanged = published && published->version() == storage::disk::kIdIndexFileVersion &&
                         served == entries.size() && served == published->entries().size();
  if (unchanged) {
    auto carried = published->carry_into(stage);
    if (!carried) return std::unexpected("Failed to write id_indices.bin: " + carried.error().message);
    if (*carried) return {};
  }
  if (auto written = storage::disk::disk_id_index_write(stage, std::move(entries)); !written) {
    return std::unexpected("Failed to write id_indices.bin: " + written.error().message);
  }
  return {};
}

}  // namespace tessel::graph::io
