#include "graph/io/file/property_index_bundles.hpp"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "graph/dir_graph/built_indexes.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/persisted_equality.hpp"
#include "graph/storage/scan/global_index_cache.hpp"
#include "graph/storage/disk/property_index.hpp"
#include "graph/storage/mapped/mapped_file.hpp"

namespace tessel::graph::io {
namespace {

namespace disk = storage::disk;
using storage::mapped::MappedFile;

std::string bundle_failure(const std::filesystem::path& path, const storage::mapped::IoError& error) {
  return "Failed to write property index '" + path.string() + "': " + error.message;
}

// The member at `to` holding the mapped file's bytes: a second name of the same file when it can be linked,
// else a fresh file written from the mapping. An empty member is written empty.
std::expected<void, std::string> share_member(const std::shared_ptr<const MappedFile>& file,
                                              const std::filesystem::path& to) {
  if (file != nullptr) {
    auto linked = file->link_as(to, file->mapped_bytes());
    if (!linked) return std::unexpected(bundle_failure(to, linked.error()));
    if (*linked) return {};
  }
  const std::uint8_t* bytes = file == nullptr ? nullptr : file->data();
  const std::uint64_t length = file == nullptr ? 0 : file->mapped_bytes();
  if (auto written = storage::mapped::write_new_file(to, bytes, length); !written) {
    return std::unexpected(bundle_failure(to, written.error()));
  }
  if (file != nullptr) {
    // Bytes read from a mapping whose file was cut short under it are zeros: such a copy is not kept.
    if (auto intact = file->check_intact(); !intact) {
      ::unlink(to.c_str());
      return std::unexpected(bundle_failure(to, intact.error()));
    }
  }
  return {};
}

std::expected<void, std::string> share_bundle(const disk::DiskPropertyIndex& index, const disk::BundlePaths& paths) {
  // Names the stage holds already go first (never followed): the members are always new files.
  for (const std::filesystem::path* member : {&paths.meta, &paths.keys, &paths.offsets, &paths.ids}) {
    if (::unlink(member->c_str()) != 0 && errno != ENOENT) {
      return std::unexpected(bundle_failure(*member, storage::mapped::IoError::from_errno(errno)));
    }
  }
  // The metadata last, as a fresh write does: a bundle cut short by a failure reads as absent.
  if (auto keys = share_member(index.keys_file(), paths.keys); !keys) return keys;
  if (auto offsets = share_member(index.offsets_file(), paths.offsets); !offsets) return offsets;
  if (auto ids = share_member(index.ids_file(), paths.ids); !ids) return ids;
  // A bundle of the older form gains the checksums of the files it shares.
  auto meta = disk::property_index_checksummed_meta(index);
  if (!meta) return std::unexpected(bundle_failure(paths.meta, meta.error()));
  if (auto written = storage::mapped::write_new_file(paths.meta, reinterpret_cast<const std::uint8_t*>(meta->data()),
                                                     meta->size());
      !written) {
    return std::unexpected(bundle_failure(paths.meta, written.error()));
  }
  return {};
}

// The bundle written at `paths` with the index's entries: a bundle read in the legacy form gets the current
// one, any other shares its files.
std::expected<void, std::string> carry_bundle(const disk::DiskPropertyIndex& index, const disk::BundlePaths& paths,
                                              const disk::PropertyIndexIdentity& identity) {
  if (index.meta_bytes().size() != 16) return share_bundle(index, paths);
  std::vector<std::pair<std::string_view, std::uint32_t>> entries;
  entries.reserve(index.entry_count());
  for (std::uint64_t i = 0; i < index.entry_count(); ++i) entries.emplace_back(index.key_at(i), index.node_at(i));
  if (auto written = disk::disk_property_index_write(paths, std::move(entries), identity); !written) {
    return std::unexpected(bundle_failure(paths.meta, written.error()));
  }
  return {};
}

}  // namespace

void rebuild_stale_persisted_indexes(dir_graph::DirGraph& graph) {
  std::vector<dir_graph::PropertyIndexKey> stale;
  for (const auto& [key, index] : dir_graph::graph_persisted_equality(graph)) {
    if (!dir_graph::persisted_equality_is_fresh(graph, key)) stale.push_back(key);
  }
  for (const dir_graph::PropertyIndexKey& key : stale) dir_graph::build_equality_index(graph, key.node_type, key.property);
}

std::expected<void, std::string> write_property_index_bundles(const std::filesystem::path& stage,
                                                              const dir_graph::DirGraph& graph) {
  for (const dir_graph::PropertyIndexKey& key : graph_catalogue(graph).property_index_keys()) {
    const auto identity = disk::PropertyIndexIdentity::typed(key.node_type, key.property);
    const disk::BundlePaths paths =
        disk::bundle_member_paths(stage, disk::property_index_v2_identity(disk::kTypedBundlePrefix, identity));
    const dir_graph::PersistedEqualityIndexes& served = dir_graph::graph_persisted_equality(graph);
    if (const auto persisted = served.find(key); persisted != served.end()) {
      if (auto carried = carry_bundle(*persisted->second, paths, identity); !carried) return carried;
      continue;
    }
    const dir_graph::PropertyIndexTable& built_indexes = dir_graph::graph_property_indices(graph);
    const auto built = built_indexes.find(key);
    if (built == built_indexes.end()) continue;
    auto entries = dir_graph::bundle_entries_of(built->second);
    if (!entries) continue;
    if (auto written = disk::disk_property_index_write(paths, std::move(*entries), identity); !written) {
      return std::unexpected(bundle_failure(paths.meta, written.error()));
    }
  }
  return {};
}

std::expected<void, std::string> write_global_index_bundles(const std::filesystem::path& stage,
                                                            const dir_graph::DirGraph& graph) {
  const disk::GlobalIndexCache& cache = dir_graph::graph_persisted_global(graph);
  for (const std::string& property : cache.indexed_properties()) {
    if (cache.pending(property)) continue;
    const auto entry = cache.find(property);
    if (!entry || !entry->index) continue;
    if (auto carried = carry_bundle(**entry->index, disk::global_index_bundle_paths(stage, property),
                                    disk::PropertyIndexIdentity::global(property));
        !carried) {
      return carried;
    }
  }
  return {};
}

}  // namespace tessel::graph::io
