/*
 * Answers equality and prefix lookups over nodes of all types from per-property text indexes on
 * disk, and writes those indexes. The functions share the cache `persisted_global`, which holds
 * for a property its index or a remembered miss, the change count it describes, and a pending
 * mark. Lookups pass through global_property_index, which refuses a pending property, loads on
 * first use and then tests freshness. A build marks the property pending, walks the nodes, writes
 * the bundle, stores it and lifts the mark, in that order.
 */
#include "graph/dir_graph/persisted_global.hpp"

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/equality_lookup_keys.hpp"
#include "graph/dir_graph/property_reads.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/storage/backend_capabilities.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/record_read_guard.hpp"
#include "graph/storage/disk/property_index.hpp"
#include "graph/storage/persisted_index_home.hpp"
#include "graph/storage/node_view.hpp"
#include "text/utf8.hpp"

namespace tessel::graph::dir_graph {
namespace {

namespace disk = storage::disk;
using datatypes::Value;
using datatypes::ValueKind;

bool global_index_is_fresh(const DirGraph& graph, std::string_view property, std::uint64_t since) {
  const storage::GraphBackend& backend = graph_backend(graph);
  const auto changes = storage::storage_index_changes(backend);
  if (!changes) return false;
  if (!storage::storage_global_index_is_fresh(backend, InternedKey::from_name(property), since)) return false;
  // A name read from something other than its own column (a spatial stand-in) changes through writes the
  // tracker books under other names: such an index is fresh only while nothing was written at all.
  const bool reads_itself = property == "title" || property == "name" || property == "id" ||
                            name_reads_as_stored(graph, property);
  // For a name that is some type's id or title alias, a change count of 12 against a `since` of 12
  // passes and 13 fails, whatever property the write touched.
  return reads_itself || *changes == since;
}

// The text a statement reads under the property of every live node, the empty text left out; none when a
// node holds a text that is not valid UTF-8, which a bundle cannot key (the index then cannot describe the
// graph).
std::optional<std::vector<std::pair<std::string, std::uint32_t>>> global_texts(const DirGraph& graph,
                                                                               std::string_view property) {
  std::vector<std::pair<std::string, std::uint32_t>> texts;
  const disk::RecordReadGuard reading = storage::storage_read_guard(graph_backend(graph));
  auto nodes = storage::storage_node_indices(graph_backend(graph));
  while (const auto node = nodes.next()) {
    const auto view = storage::storage_node_view(graph_backend(graph), *node);
    if (!view) continue;
    Value value = node_property_by_name(graph, *view, property);
    // Numbers, dates and other non-text values get no entry, so a missing hit says nothing about
    // them.
    if (!value.is(ValueKind::String) || value.as_string().empty()) continue;
    if (!text::is_valid_utf8(value.as_string())) return std::nullopt;
    texts.emplace_back(std::move(value.as_string()), *node);
  }
  return texts;
}

}  // namespace

std::optional<disk::SharedPropertyIndex> load_global_index(const DirGraph& graph, std::string_view property) {
  if (!storage::storage_directory_is_store(graph_backend(graph))) return std::nullopt;
  const disk::GlobalIndexCache& cache = DirGraphBuilder::indexes(graph).persisted_global;
  if (auto cached = cache.find(property)) return cached->index;
  // A bundle of the generation describes the graph as it was opened or last saved.
  disk::GlobalIndexEntry entry{std::nullopt, DirGraphBuilder::indexes(graph).persisted_since};
  if (const auto directory = storage::storage_generation_directory(graph_backend(graph))) {
    auto read = disk::open_global_property_index(*directory, property);
    // A failed read, an absent bundle and one naming a dead node all leave `entry.index` empty.
    // That miss is cached below, so later calls do not read the disk again.
    if (read && *read && storage::storage_bundle_names_live_nodes(graph_backend(graph), ***read))
      entry.index = std::move(**read);
  }
  cache.store(std::string(property), entry);
  return entry.index;
}

std::optional<disk::SharedPropertyIndex> global_property_index(const DirGraph& graph, std::string_view property) {
  const disk::GlobalIndexCache& cache = DirGraphBuilder::indexes(graph).persisted_global;
  // Asked before the load: after a failed build the cache entry is gone, and loading could bring
  // back the generation's earlier bundle.
  if (cache.pending(property)) return std::nullopt;
  if (!load_global_index(graph, property)) return std::nullopt;
  // load_global_index hands out the index without its `since`, so the entry is fetched again for
  // the freshness test.
  const auto entry = cache.find(property);
  if (!entry || !entry->index || !global_index_is_fresh(graph, property, entry->since)) return std::nullopt;
  return entry->index;
}

std::expected<std::uint64_t, disk::IoError> build_global_index(DirGraph& graph, const std::string& property) {
  const disk::GlobalIndexCache& cache = DirGraphBuilder::indexes(graph).persisted_global;
  if (!storage::storage_directory_is_store(graph_backend(graph))) return 0;
  // Pending until written: a failure below leaves neither the earlier bundle nor a partial one served.
  cache.set_pending(property);
  cache.forget(property);
  auto directory = storage::storage_prepare_index_directory(graph_backend_for_write(graph));
  if (!directory) return std::unexpected(directory.error());
  // Read before the walk, so a write counted later makes the index stale instead of passing
  // unnoticed.
  const std::uint64_t since = *storage::storage_index_changes(graph_backend(graph));
  auto texts = global_texts(graph, property);
  // Reports zero entries and leaves the property pending, so lookups get none and
  // refresh_global_indexes tries again.
  if (!texts) return 0;
  std::vector<std::pair<std::string_view, std::uint32_t>> entries;
  entries.reserve(texts->size());
  // The views point into `texts`, which has to stay alive and unchanged until the write returns.
  for (const auto& [text, node] : *texts) entries.emplace_back(text, node);
  // Counted before `entries` is moved away. Entries are (text, node) pairs, not distinct texts:
  // "a" on nodes 1 and 4 and "b" on node 2 count as 3.
  const std::uint64_t count = entries.size();
  auto written = disk::disk_property_index_write(disk::global_index_bundle_paths(*directory, property),
                                                 std::move(entries), disk::PropertyIndexIdentity::global(property));
  if (!written) return std::unexpected(written.error());
  // Stored before the mark is lifted; the other way round, a lookup in between could load the
  // generation's earlier bundle.
  cache.store(property, disk::GlobalIndexEntry{std::move(*written), since});
  cache.clear_pending(property);
  return count;
}

std::expected<bool, disk::IoError> ensure_global_index(DirGraph& graph, const std::string& property) {
  if (!storage::storage_directory_is_store(graph_backend(graph))) return false;
  // The pending test has to come first, since load_global_index ignores the mark and could return
  // the bundle a failed build was to replace.
  if (!DirGraphBuilder::indexes(graph).persisted_global.pending(property) && load_global_index(graph, property)) return false;
  auto built = build_global_index(graph, property);
  if (!built) return std::unexpected(built.error());
  return true;
}

std::expected<std::uint64_t, disk::IoError> refresh_global_indexes(DirGraph& graph) {
  const storage::GraphBackend& backend = graph_backend(graph);
  if (!storage::storage_directory_is_store(backend)) return 0;
  const disk::GlobalIndexCache& cache = DirGraphBuilder::indexes(graph).persisted_global;
  // Names are gathered before any build because build_global_index changes the cache. The set
  // merges a name found in several places and gives the ascending order.
  std::set<std::string> candidates;
  for (std::string& property : cache.indexed_properties()) candidates.insert(std::move(property));
  // A pending index is written again here too: one whose build failed would otherwise be lost to the next
  // generation.
  for (std::string& property : cache.pending_properties()) candidates.insert(std::move(property));
  std::vector<std::filesystem::path> directories;
  if (auto directory = storage::storage_generation_directory(backend)) directories.push_back(std::move(*directory));
  if (auto directory = storage::storage_working_directory(backend)) directories.push_back(std::move(*directory));
  for (const std::filesystem::path& directory : directories) {
    auto found = disk::global_index_v2_scan_dir(directory);
    if (!found) continue;
    candidates.insert(found->begin(), found->end());
  }
  std::uint64_t rebuilt = 0;
  for (const std::string& property : candidates) {
    if (global_property_index(graph, property)) continue;
    auto built = build_global_index(graph, property);
    // The first failure ends the loop: indexes already rebuilt stay in the cache, the failed one
    // stays pending and later names are not tried.
    if (!built) return std::unexpected(built.error());
    ++rebuilt;
  }
  return rebuilt;
}

std::optional<NodeList> global_equality_lookup(const DirGraph& graph, std::string_view property, const Value& value) {
  if (!value.is(ValueKind::String)) return std::nullopt;
  const auto keys = equality_lookup_keys(value);
  if (!keys) return std::nullopt;
  // Every form the value may be stored under must be a key the index can hold.
  for (const Value& key : *keys)
    if (!key.is(ValueKind::String) || key.as_string().empty()) return std::nullopt;
  const auto index = global_property_index(graph, property);
  if (!index) return std::nullopt;
  NodeList nodes;
  for (const Value& key : *keys) {
    const std::vector<std::uint32_t> hits = (*index)->lookup_exact(key.as_string());
    nodes.insert(nodes.end(), hits.begin(), hits.end());
  }
  // Each key adds its own run of hits and a node may occur in two: {5, 2} and {5} become {2, 5}.
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  // An empty list is an answer, meaning no node matches; none tells the caller that the index
  // could not say.
  return nodes;
}

std::optional<NodeList> global_prefix_lookup(const DirGraph& graph, std::string_view property, std::string_view prefix) {
  // A node holding the empty text matches the empty prefix but has no entry, so the index would
  // give an incomplete answer.
  if (prefix.empty()) return std::nullopt;
  const auto index = global_property_index(graph, property);
  if (!index) return std::nullopt;
  const std::vector<std::uint32_t> hits = (*index)->lookup_prefix(prefix);
  NodeList nodes(hits.begin(), hits.end());
  // Hits can span several texts, so node 9 under "ab" may precede node 3 under "ac"; sorting gives
  // 3, 9.
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  return nodes;
}

}  // namespace tessel::graph::dir_graph
