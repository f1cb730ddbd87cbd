#include "graph/io/file/disk_index_load.hpp"

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/id_indices.hpp"
#include "graph/dir_graph/id_index.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/io/file/sidecar_file.hpp"
#include "graph/io/file/type_connectivity_sidecar.hpp"
#include "graph/io/section_codec.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/disk/id_index_file.hpp"
#include "graph/storage/disk/type_index_file.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/disk/type_index_view.hpp"
#include "graph/storage/disk/written_array_identities.hpp"
#include "graph/storage/disk_graph.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::io {
namespace {

// The decompressed content of a cache file, or nothing when it is absent or cannot be read.
std::optional<DecompressedSection> read_index_cache(const std::filesystem::path& path) {
  auto file = read_sidecar_file(path);
  if (!file) return std::nullopt;
  auto content = decompress_section(std::span(reinterpret_cast<const std::uint8_t*>(file->data()), file->size()));
  if (!content) return std::nullopt;
  return std::move(*content);
}

// The type's id index from its table, built in the same pass that checks the table: none unless the table
// holds exactly the ids of the type's nodes (see install_id_indices_cache).
std::optional<dir_graph::IdIndex> id_index_of_table(const dir_graph::DirGraph& graph, std::string_view type,
                                                   const IntegerIdTable& table) {
  const auto view = storage::disk::type_indices_get(graph_type_indices(graph), type);
  if (!view) return std::nullopt;
  const std::vector<std::uint32_t> nodes = storage::disk::type_indices_view_to_vec(*view);
  if (nodes.size() != table.size()) return std::nullopt;
  // The table's keys are distinct and each node has one id, so a table that names every node under its own
  // id, with as many entries as nodes, is that type's id index and nothing else.
  dir_graph::IdIndex index;
  index.reserve(nodes.size());
  for (const std::uint32_t node : nodes) {
    std::optional<datatypes::Value> id = storage::storage_node_id(graph_backend(graph), node);
    if (!id || !id->is(datatypes::ValueKind::UniqueId)) return std::nullopt;
    const auto entry = table.find(id->as_unique_id());
    if (entry == table.end() || entry->second != node) return std::nullopt;
    index.try_emplace(std::move(*id), node);
  }
  return index;
}

// The type lists of the generation's `type_indices.bin.zst`, or nothing when it is absent or cannot be read.
std::optional<TypeIndexEntries> read_type_indices_cache(const std::filesystem::path& generation,
                                                        const storage::StringInterner& names) {
  auto content = read_index_cache(generation / kTypeIndicesSidecarFile);
  if (!content) return std::nullopt;
  auto entries = read_type_indices_sidecar(content->bytes, names);
  if (!entries || !*entries) return std::nullopt;
  return std::move(**entries);
}

// Whether the lists are exactly the live nodes of the topology, each under the name of its node type: every
// listed node is live and of that type, and the lists together hold as many nodes as are live.
bool type_indices_cover_topology(const storage::disk::TypeIndices& index, const storage::disk::DiskTopology& topology) {
  std::uint64_t listed = 0;
  const std::uint64_t slots = topology.node_slot_count();
  for (const auto& [name, view] : storage::disk::type_indices_entries(index)) {
    const std::uint64_t key = storage::InternedKey::from_name(name).value;
    auto nodes = storage::disk::type_indices_view_iter(view);
    while (const auto node = nodes.next()) {
      if (*node >= slots) return false;
      const storage::disk::NodeSlot slot = topology.node_slot(*node);
      if (!slot.live() || slot.node_type != key) return false;
    }
    listed += storage::disk::type_indices_view_len(view);
  }
  // A node is of one type and listed once within it, so the lists hold distinct live nodes; as many as
  // are live means all of them.
  return listed == topology.node_count;
}

// For a file and arrays both as the save that listed them wrote them, which made the lists from those very
// slots: every list lies below the slot count (its ids ascend, as the file's open checked, so its last is its
// largest) and the lists hold as many nodes as are live. No slot is read.
bool type_indices_within_topology(const storage::disk::TypeIndices& index, const storage::disk::DiskTopology& topology) {
  std::uint64_t listed = 0;
  const std::uint64_t slots = topology.node_slot_count();
  for (const auto& [name, view] : storage::disk::type_indices_entries(index)) {
    if (view.kind != storage::disk::TypeIndexView::Kind::Disk) return false;
    const auto words = storage::disk::disk_range_words(view.disk);
    if (!words) return false;
    if (!words->empty() && words->back() >= slots) return false;
    listed += words->size();
  }
  return listed == topology.node_count;
}

// The live nodes of the topology in ascending order under the name of their node type; a node whose type
// the names do not resolve is left out.
TypeIndexEntries scan_type_indices(const storage::disk::DiskTopology& topology, const storage::StringInterner& names) {
  TypeIndexEntries lists;
  if (names.size() == 0) return lists;
  for (std::uint32_t node = 0; node < topology.node_slot_count(); ++node) {
    const storage::disk::NodeSlot slot = topology.node_slot(node);
    if (!slot.live()) continue;
    if (const auto name = names.try_resolve(storage::InternedKey{slot.node_type})) lists[std::string(*name)].push_back(node);
  }
  return lists;
}

}  // namespace

std::expected<storage::disk::TypeIndices, error::IoError> open_type_indices(const std::filesystem::path& generation,
                                                                           const storage::StringInterner& names,
                                                                           const storage::disk::DiskTopology& topology) {
  auto raw = storage::disk::disk_type_index_open(generation, names);
  if (!raw) return std::unexpected(std::move(raw.error()));
  storage::disk::TypeIndices index;
  if (*raw) {
    index = storage::disk::new_two_map_record(std::move(**raw));
    // Sound in form, the file may still list other nodes than the topology's (a file carried in from
    // elsewhere): the slots decide, unless the generation's list vouches for the file and the arrays alike.
    const bool as_listed = topology.as_saved() &&
                           storage::disk::read_listed_files(generation).unchanged(storage::disk::kTypeIndexFile);
    if ((as_listed && type_indices_within_topology(index, topology)) || type_indices_cover_topology(index, topology)) {
      return index;
    }
  } else if (auto cached = read_type_indices_cache(generation, names)) {
    storage::disk::type_indices_from_entries(index, std::move(*cached));
    if (type_indices_cover_topology(index, topology)) return index;
  }
  storage::disk::type_indices_from_entries(index, scan_type_indices(topology, names));
  return index;
}

void install_id_indices_cache(const std::filesystem::path& generation, dir_graph::DirGraph& graph) {
  auto content = read_index_cache(generation / kIdIndicesSidecarFile);
  if (!content) return;
  auto tables = read_id_indices_sidecar(content->bytes, graph_interner(graph));
  if (!tables || !*tables) return;
  // A type the graph does not hold has no index to install; any other table that does not match drops the
  // whole file.
  std::vector<std::pair<std::string, dir_graph::IdIndex>> indexes;
  for (const auto& [type, table] : **tables) {
    if (!storage::disk::type_indices_contains(graph_type_indices(graph), type)) {
      if (!table.empty()) return;
      continue;
    }
    auto index = id_index_of_table(graph, type, table);
    if (!index) return;
    indexes.emplace_back(type, std::move(*index));
  }
  for (auto& [type, index] : indexes) graph_id_indices_for_write(graph).install(std::move(type), std::move(index));
}

bool install_id_index_file(const std::filesystem::path& generation, dir_graph::DirGraph& graph) {
  auto opened = storage::disk::disk_id_index_open(generation, graph_interner(graph));
  if (!opened || !*opened) return false;
  const storage::disk::DiskIdIndex& file = ***opened;
  const storage::DiskGraph* disk = graph_backend(graph).disk();
  if (disk == nullptr) return false;
  const std::uint64_t slots = disk->topology.node_slot_count();
  // A file and arrays both as the save that listed them wrote them: that save wrote the entries from these
  // very slots, so reading every node of every entry again would make the open cost a pass over the graph.
  const bool as_listed = disk->topology.as_saved() &&
                         storage::disk::read_listed_files(generation).unchanged(storage::disk::kIdIndexFile);
  for (const auto& [type, entry] : file.entries()) {
    const auto view = storage::disk::type_indices_get(graph_type_indices(graph), type);
    const std::uint64_t nodes = view ? storage::disk::type_indices_view_len(*view) : 0;
    if (entry.count != nodes) return false;
    if (as_listed || entry.variant == storage::disk::IdIndexVariant::General) continue;
    const std::uint64_t key = storage::InternedKey::from_name(type).value;
    for (std::uint32_t i = 0; i < entry.count; ++i) {
      const std::uint32_t node = file.node_at(entry, i);
      if (node >= slots) return false;
      const storage::disk::NodeSlot slot = disk->topology.node_slot(node);
      if (!slot.live() || slot.node_type != key) return false;
    }
  }
  graph_id_indices_for_write(graph).set_published(std::move(**opened));
  return true;
}

void install_type_connectivity_cache(const std::filesystem::path& generation, const dir_graph::DirGraph& graph) {
  if (dir_graph::has_type_connectivity(graph)) return;
  auto triples = read_type_connectivity_sidecar(generation, graph);
  if (!triples || !*triples || (*triples)->empty() || type_connectivity_sidecar_is_stale(**triples, graph)) return;
  dir_graph::set_type_connectivity(graph, std::move(**triples));
}

}  // namespace tessel::graph::io
