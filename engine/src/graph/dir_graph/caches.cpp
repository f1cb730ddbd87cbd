/*
 * Computes values derived from a graph's store and keeps them in its caches record, which can be
 * filled through a const graph. The computing functions look for a kept value first, and on a miss
 * derive it from the store and keep the result. Looking and keeping are separate steps, so two
 * threads that both miss may both do the work. Edge counts and connectivity stay until dropped or
 * replaced, whereas alias keys and property statistics are checked against the graph's present
 * state on each read.
 */
#include "hashing/flat_hash.hpp"

#include <mutex>
#include <tuple>

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/field_alias.hpp"
#include "graph/dir_graph/index_key_hash.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/type_walk.hpp"
#include "graph/storage/backend_counts.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/disk/type_index_view.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::dir_graph {
namespace {

// Inclusive: a type of exactly 200'000 nodes is still counted, and a larger one gets no estimate.
constexpr std::uint64_t kStatsNodeCeiling = 200'000;
// Below this many nodes, now or when the statistic was taken, only a statistic of the same
// generation is reused.
constexpr std::uint64_t kStatsReuseFloor = 2'049;
constexpr std::uint64_t kStatsGenerationSlack = 255;

// Subtracts the smaller from the larger, since an unsigned difference the other way round would
// wrap to a huge number.
std::uint64_t distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

// A statistic from another generation is still good enough for estimates on a large type that has barely
// changed since it was computed.
bool stat_reusable(const PropertyStat& stat, std::uint64_t nodes, std::uint64_t generation) {
  if (stat.generation == generation) return true;
  // All of these must hold together. A statistic taken at 10'000 nodes in generation 40 serves
  // while the type has 9'000 to 11'000 nodes and the generation is at most 295.
  return nodes >= kStatsReuseFloor && stat.node_count >= kStatsReuseFloor &&
         distance(nodes, stat.node_count) <= stat.node_count / 10 &&
         distance(generation, stat.generation) <= kStatsGenerationSlack;
}

}  // namespace

std::shared_ptr<const EdgeTypeCounts> edge_type_counts(const DirGraph& graph) {
  const GraphCaches& caches = DirGraphBuilder::caches(graph);
  const GraphStore& store = DirGraphBuilder::store(graph);
  // The caller shares ownership of the kept counts, so a result already handed out stays valid
  // after invalidate_edge_caches.
  if (auto cached = caches.edge_type_counts_cache.get()) return *cached;
  const hashing::FlatHashMap<InternedKey, std::uint64_t> by_key = storage::storage_edge_counts_by_type(*store.backend);
  auto counts = std::make_shared<EdgeTypeCounts>();
  for (const auto& [key, count] : by_key) counts->emplace(store.interner.resolve(key), count);
  std::shared_ptr<const EdgeTypeCounts> shared = std::move(counts);
  caches.edge_type_counts_cache.set(shared);
  return shared;
}

std::vector<ConnectivityTriple> compute_type_connectivity(const DirGraph& graph) {
  const GraphCaches& caches = DirGraphBuilder::caches(graph);
  const GraphStore& store = DirGraphBuilder::store(graph);
  // The variable is this function's own copy, so moving out of it leaves the kept list intact.
  if (auto cached = caches.type_connectivity_cache.get()) return std::move(*cached);
  // Counting by interned keys leaves the names to be resolved once per triple instead of once per
  // edge.
  hashing::FlatHashMap<std::tuple<InternedKey, InternedKey, InternedKey>, std::uint64_t> counts;
  storage::EdgeReferences edges = storage::storage_edge_references(*store.backend);
  while (auto edge = edges.next()) {
    auto source = storage::storage_node_view(*store.backend, edge->source);
    auto target = storage::storage_node_view(*store.backend, edge->target);
    // An edge with an endpoint that cannot be viewed is left out, as it has no type to count
    // under. Three KNOWS edges from Person to Person and one LIVES_IN from Person to City give two
    // triples, with counts 3 and 1.
    if (!source || !target) continue;
    ++counts[{source->record->node_type, edge->connection_type, target->record->node_type}];
  }
  std::vector<ConnectivityTriple> triples;
  triples.reserve(counts.size());
  for (const auto& [key, count] : counts) {
    const auto& [src, conn, tgt] = key;
    triples.push_back(ConnectivityTriple{std::string(store.interner.resolve(src)),
                                         std::string(store.interner.resolve(conn)),
                                         std::string(store.interner.resolve(tgt)), count});
  }
  // Keeps a copy, because the list itself is returned next. Its order is that of the hash map;
  // nothing sorts it.
  caches.type_connectivity_cache.set(triples);
  return triples;
}

// Both values derive from the edges and must go together, or the counts and the triples would
// describe different graphs.
void invalidate_edge_caches(const DirGraph& graph) {
  const GraphCaches& caches = DirGraphBuilder::caches(graph);
  caches.edge_type_counts_cache.clear();
  caches.type_connectivity_cache.clear();
}

std::shared_ptr<const AliasKeySet> alias_property_keys(const DirGraph& graph) {
  const GraphCaches& caches = DirGraphBuilder::caches(graph);
  const GraphStore& store = DirGraphBuilder::store(graph);
  // Both maps are dereferenced below, so the store must hold them even when they are empty.
  const TypeNameMapping* ids = store.id_field_aliases.get();
  const TypeNameMapping* titles = store.title_field_aliases.get();
  if (auto cached = caches.alias_property_keys_cache.get()) {
    // The maps are replaced, never changed in place while shared; identity and size tell whether they moved.
    if (cached->id_aliases == ids && cached->id_alias_count == ids->size() && cached->title_aliases == titles &&
        cached->title_alias_count == titles->size()) {
      return cached->keys;
    }
  }
  auto keys = std::make_shared<AliasKeySet>();
  // Only the alias name matters here, not its type: two types that both use "code" add a single
  // key.
  for (const auto& [type, name] : *ids) keys->insert(InternedKey::from_name(name).value);
  for (const auto& [type, name] : *titles) keys->insert(InternedKey::from_name(name).value);
  std::shared_ptr<const AliasKeySet> shared = std::move(keys);
  // The addresses and sizes stored here are what the next call compares, so they must be those of
  // the very maps the keys were built from.
  caches.alias_property_keys_cache.set(AliasKeysEntry{shared, ids, ids->size(), titles, titles->size()});
  return shared;
}

std::optional<std::uint64_t> property_stats_estimate(const DirGraph& graph, std::string_view type,
                                                     std::string_view property) {
  const GraphCaches& caches = DirGraphBuilder::caches(graph);
  const GraphStore& store = DirGraphBuilder::store(graph);
  const std::uint64_t generation = DirGraphBuilder::session(graph).generation;
  auto view = storage::disk::type_indices_get(*store.type_indices, type);
  if (!view) return std::nullopt;
  const std::uint64_t nodes = storage::disk::type_indices_view_len(*view);
  if (nodes == 0 || nodes > kStatsNodeCeiling) return std::nullopt;
  // Resolving before the lookup lets an alias and the name it resolves to share one statistic.
  const std::string resolved(resolve_field_alias(graph, type, property));
  const auto key = std::make_pair(std::string(type), resolved);
  {
    // The shared lock lets several readers look at once and ends with this block, so it is not
    // held during the scan below.
    std::shared_lock lock(caches.property_stats->mutex);
    auto found = caches.property_stats->entries.find(key);
    if (found != caches.property_stats->entries.end() && stat_reusable(found->second, nodes, generation)) {
      // A kept count of zero is a real result and is returned as none, which spares another scan
      // for a property no node carries.
      return found->second.distinct > 0 ? std::optional(found->second.distinct) : std::nullopt;
    }
  }
  // A name whose key the interner holds for another name reads nothing: no node carries this property.
  auto name = storage::property_name(store.interner, resolved);
  // Holds owned values, so memory grows with the number of distinct ones. Values that LayerKeyEq
  // takes as equal count once: a, a, b and two nodes without the property give 2.
  hashing::FlatHashSet<datatypes::Value, LayerKeyHash, LayerKeyEq> distinct;
  if (name) {
    for_each_node_of_type(graph, type, [&](NodeIndex node) {
      auto view = storage::storage_node_view(*store.backend, node);
      // Leaves only this callback, so the walk goes on with the next node.
      if (!view) return;
      auto read = storage::node_record_property(*view, *name, type);
      if (auto value = std::move(read).into_owned()) distinct.insert(std::move(*value));
    });
  }
  const std::uint64_t d = distinct.size();
  {
    // Another thread may have stored the same statistic during the scan; assigning over it is
    // harmless and also replaces one too old to reuse. The node count and generation are those
    // read before the scan.
    std::unique_lock lock(caches.property_stats->mutex);
    caches.property_stats->entries.insert_or_assign(key, PropertyStat{d, nodes, generation});
  }
  return d > 0 ? std::optional(d) : std::nullopt;
}

bool has_edge_type_counts(const DirGraph& graph) { return DirGraphBuilder::caches(graph).edge_type_counts_cache.filled(); }
std::optional<std::vector<ConnectivityTriple>> type_connectivity(const DirGraph& graph) {
  return DirGraphBuilder::caches(graph).type_connectivity_cache.get();
}
void set_type_connectivity(const DirGraph& graph, std::optional<std::vector<ConnectivityTriple>> triples) {
  DirGraphBuilder::caches(graph).type_connectivity_cache.set(std::move(triples));
}
bool has_type_connectivity(const DirGraph& graph) { return DirGraphBuilder::caches(graph).type_connectivity_cache.filled(); }
// Makes the next alias_property_keys call rebuild even if both maps still have the addresses and
// sizes of the kept entry.
void invalidate_alias_property_keys(const DirGraph& graph) {
  DirGraphBuilder::caches(graph).alias_property_keys_cache.clear();
}
// The valid-time caches are filled by readers behind their own lock; the record holds them mutable.
features::temporal::TemporalCaches& temporal_caches(const DirGraph& graph) noexcept {
  // This is a reference into the graph's own record, not a copy, so it must not outlive the graph.
  return DirGraphBuilder::caches(graph).temporal;
}

}  // namespace tessel::graph::dir_graph
