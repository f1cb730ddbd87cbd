/*
 * Summarises how a graph's relationship types are used: edge counts, endpoint types and properties
 * per type, and edge counts per source type, relationship type and target type. Recorded
 * connection metadata is preferred and is joined with the edge counts, with a repair step for
 * types that have edges but no endpoints; without metadata, a pass over the edges supplies
 * everything. The scans tally by interned key and turn keys into names only afterwards, so the
 * string work grows with the number of distinct types and properties, not with the number of
 * edges.
 */
#include "graph/description/connections.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <optional>
#include <tuple>

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/schema/connection_type_info.hpp"
#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::description {
namespace {

using storage::InternedKey;

// Caps the fallback scan in repair_endpoints. A type whose edges all come after the first million
// in scan order keeps its empty endpoint lists.
constexpr std::uint64_t kEndpointRepairEdges = 1'000'000;

// Gives set contents a fixed order, since a hash set promises none. The input is a set, so the
// result has no duplicates.
template <typename Set>
std::vector<std::string> sorted(const Set& set) {
  std::vector<std::string> out(set.begin(), set.end());
  std::sort(out.begin(), out.end());
  return out;
}

// An unknown key is a broken invariant; the interner raises it as a fault.
std::string resolved(const dir_graph::DirGraph& graph, InternedKey key) {
  return std::string(graph_interner(graph).resolve(key));
}

// The stable sort keeps triples with equal counts in the order they already had in the vector.
void sort_by_count(std::vector<ConnectivityTriple>& triples) {
  std::stable_sort(triples.begin(), triples.end(),
                   [](const ConnectivityTriple& a, const ConnectivityTriple& b) { return a.count > b.count; });
}

void sort_by_name(std::vector<ConnectionTypeSummary>& summaries) {
  std::stable_sort(summaries.begin(), summaries.end(),
                   [](const ConnectionTypeSummary& a, const ConnectionTypeSummary& b) { return a.name < b.name; });
}

// Endpoints of the types that have edges but recorded none: from the connectivity cache when it is filled,
// else from a bounded scan whose findings are not cached.
void repair_endpoints(const dir_graph::DirGraph& graph, std::vector<ConnectionTypeSummary>& summaries) {
  // Both lists must be empty: a type with recorded sources but no targets is left as it is, and a
  // type without edges has no endpoints to find.
  const auto needs_repair = [](const ConnectionTypeSummary& s) {
    return s.source_types.empty() && s.target_types.empty() && s.count > 0;
  };
  if (std::none_of(summaries.begin(), summaries.end(), needs_repair)) return;
  std::map<std::string, std::pair<std::set<std::string>, std::set<std::string>>> endpoints;
  // The cached triples already hold names, so they can be folded directly; the scan in the other
  // branch has to resolve its keys first.
  if (auto cached = dir_graph::type_connectivity(graph)) {
    endpoints = fold_connectivity_triples(*cached).endpoints;
  } else {
    hashing::FlatHashMap<InternedKey, std::pair<hashing::FlatHashSet<InternedKey>, hashing::FlatHashSet<InternedKey>>>
        by_key;
    const storage::NodeRecordLookup nodes(graph_backend(graph));
    storage::EdgeReferences edges = storage::storage_edge_references(graph_backend(graph));
    for (std::uint64_t seen = 0; seen < kEndpointRepairEdges; ++seen) {
      auto edge = edges.next();
      if (!edge) break;
      // The entry is made even if neither end resolves to a type. Such a connection type ends up
      // with two empty sets, and its summary stays without endpoints.
      auto& [sources, targets] = by_key[edge->connection_type];
      if (auto type = node_type_key_of(nodes, edge->source)) sources.insert(*type);
      if (auto type = node_type_key_of(nodes, edge->target)) targets.insert(*type);
    }
    // Keys are resolved once per distinct type here, rather than once per edge in the loop above.
    for (const auto& [connection, ends] : by_key) {
      auto& named = endpoints[resolved(graph, connection)];
      for (const InternedKey key : ends.first) named.first.insert(resolved(graph, key));
      for (const InternedKey key : ends.second) named.second.insert(resolved(graph, key));
    }
  }
  for (auto& summary : summaries) {
    // The cache or scan also covers types that need no repair. Testing again keeps recorded
    // endpoints from being replaced by observed ones.
    if (!needs_repair(summary)) continue;
    auto found = endpoints.find(summary.name);
    if (found == endpoints.end()) continue;
    summary.source_types = sorted(found->second.first);
    summary.target_types = sorted(found->second.second);
  }
}

// Lists just the types that have metadata, including those without edges. A type known only from
// the edge counts gets no summary here, although relationship_type_names does report it.
std::vector<ConnectionTypeSummary> from_metadata(const dir_graph::DirGraph& graph) {
  const auto counts = dir_graph::edge_type_counts(graph);
  std::vector<ConnectionTypeSummary> summaries;
  for (const auto& [name, info] : *graph_connection_type_metadata(graph)) {
    ConnectionTypeSummary summary;
    summary.name = name;
    summary.source_types = sorted(info.source_types);
    summary.target_types = sorted(info.target_types);
    for (const auto& [property, dtype] : info.property_types) {
      if (is_audit_stamp(property)) continue;
      summary.property_names.push_back(property);
      summary.property_types.emplace(property, dtype);
    }
    // The property_types map orders itself by key, but this list follows the iteration order of
    // the metadata and needs its own sort.
    std::sort(summary.property_names.begin(), summary.property_names.end());
    // A declared type with no counted edges gets 0, which also keeps repair_endpoints from looking
    // for its endpoints.
    auto count = counts->find(name);
    summary.count = count == counts->end() ? 0 : count->second;
    summaries.push_back(std::move(summary));
  }
  sort_by_name(summaries);
  repair_endpoints(graph, summaries);
  return summaries;
}

// The triples, when asked for, come from the same pass: they are the endpoint counts whose two ends exist.
std::vector<ConnectionTypeSummary> from_full_scan(const dir_graph::DirGraph& graph,
                                                  std::vector<ConnectivityTriple>* triples) {
  struct Seen {
    std::uint64_t count = 0;
    hashing::FlatHashSet<InternedKey> sources, targets, properties;
  };
  // One map step per edge: the edges are counted per (type, source type, target type, which ends exist), and
  // folded into per-type sets once the scan is done. An absent end is keyed by the default key and its bit clear.
  using EndpointKey = std::tuple<InternedKey, InternedKey, InternedKey, std::uint8_t>;
  hashing::FlatHashMap<EndpointKey, std::uint64_t> by_endpoints;
  hashing::FlatHashMap<InternedKey, hashing::FlatHashSet<InternedKey>> properties_by_type;
  const NodeTypeTable types(graph_backend(graph));
  storage::EdgeReferences edges = storage::storage_edge_references(graph_backend(graph));
  while (auto edge = edges.next()) {
    const auto source = types(edge->source);
    const auto target = types(edge->target);
    // Bit value 1 marks a source with a type and 2 a target with one: source only gives 1, target
    // only 2, both 3. Keeping the mask in the key separates a missing end from a type whose key
    // equals the default key.
    const auto present = static_cast<std::uint8_t>((source ? 1 : 0) | (target ? 2 : 0));
    ++by_endpoints[{edge->connection_type, source.value_or(InternedKey{}), target.value_or(InternedKey{}), present}];
    if (edge->record != nullptr && !edge->record->properties.empty()) {
      auto& properties = properties_by_type[edge->connection_type];
      for (const auto& [key, value] : edge->record->properties) properties.insert(key);
    }
  }
  hashing::FlatHashMap<InternedKey, Seen> by_type;
  for (const auto& [key, count] : by_endpoints) {
    const auto& [connection, source, target, present] = key;
    // Only edges with both ends become triples, as in collect_type_connectivity, while the summary
    // count below takes them all. With 5 edges between existing nodes and 2 whose target is
    // missing, the triple says 5 and the summary says 7.
    if (triples != nullptr && present == 3) {
      triples->push_back(
          ConnectivityTriple{resolved(graph, source), resolved(graph, connection), resolved(graph, target), count});
    }
    Seen& seen = by_type[connection];
    seen.count += count;
    if ((present & 1) != 0) seen.sources.insert(source);
    if ((present & 2) != 0) seen.targets.insert(target);
  }
  // Each type in this map was also counted in by_endpoints, so the lookup finds an existing entry
  // and adds no type with a zero count. The sets are moved out, so properties_by_type must not be
  // read after this.
  for (auto& [connection, properties] : properties_by_type) by_type[connection].properties = std::move(properties);
  std::vector<ConnectionTypeSummary> summaries;
  summaries.reserve(by_type.size());
  for (const auto& [connection, seen] : by_type) {
    ConnectionTypeSummary summary;
    summary.name = resolved(graph, connection);
    // Collecting names in ordered sets makes the lists sorted and free of duplicates without a
    // separate sort.
    std::set<std::string> sources, targets, properties;
    for (const InternedKey key : seen.sources) sources.insert(resolved(graph, key));
    for (const InternedKey key : seen.targets) targets.insert(resolved(graph, key));
    for (const InternedKey key : seen.properties) {
      std::string property = resolved(graph, key);
      if (!is_audit_stamp(property)) properties.insert(std::move(property));
    }
    summary.source_types.assign(sources.begin(), sources.end());
    summary.target_types.assign(targets.begin(), targets.end());
    summary.property_names.assign(properties.begin(), properties.end());
    // The scan gathers property keys but never inspects the values, so there is no more precise
    // type to report.
    for (const std::string& property : properties) summary.property_types.emplace(property, "Any");
    summary.count = seen.count;
    summaries.push_back(std::move(summary));
  }
  sort_by_name(summaries);
  if (triples != nullptr) sort_by_count(*triples);
  return summaries;
}

}  // namespace

// The comparison is exact and case-sensitive. Both summary builders filter through it, so a name
// added here disappears from the property lists on either path.
bool is_audit_stamp(std::string_view property) {
  return property == "git_sha" || property == "modified_by" || property == "updated_at";
}

// Builds a new lookup on each call. A loop over many nodes can make one NodeRecordLookup and use
// the overload below, as repair_endpoints does.
std::optional<InternedKey> node_type_key_of(const storage::GraphBackend& backend, storage::NodeIndex node) {
  return node_type_key_of(storage::NodeRecordLookup(backend), node);
}

std::optional<InternedKey> node_type_key_of(const storage::NodeRecordLookup& nodes, storage::NodeIndex node) {
  const storage::NodeRecord* record = nodes(node);
  if (record == nullptr) return std::nullopt;
  return record->node_type;
}

// Filling the table reads the nodes up front, which is worthwhile only with enough edge ends to
// look up. With 9 edges and 10 nodes dense_ stays false and lookups go to the records; with 10 of
// each the table is built.
NodeTypeTable::NodeTypeTable(const storage::GraphBackend& backend) : nodes_(backend) {
  if (storage::storage_edge_count(backend) < storage::storage_node_count(backend)) return;
  dense_ = true;
  ordinals_.reserve(storage::storage_node_count(backend));
  hashing::FlatHashMap<InternedKey, std::uint32_t> ordinal_of;
  storage::NodeIndices indices = storage::storage_node_indices(backend);
  while (const auto node = indices.next()) {
    const auto type = record_type(*node);
    if (!type) continue;
    // The next ordinal is the current size of types_, so an ordinal indexes types_ directly. Nodes
    // of types A, B, A get 0, 1, 0, and types_ holds A, B.
    const auto [entry, added] = ordinal_of.try_emplace(*type, static_cast<std::uint32_t>(types_.size()));
    if (added) types_.push_back(*type);
    // The array is sized by node index, not by node count, because removed nodes leave gaps. Live
    // indices 0 and 3 give a length of 4, with slots 1 and 2 set to kAbsent.
    if (*node >= ordinals_.size()) ordinals_.resize(static_cast<std::size_t>(*node) + 1, kAbsent);
    ordinals_[*node] = entry->second;
  }
  // Fewer than 255 types means a highest ordinal of 253, which cannot collide with the 0xFF
  // marker. The emptiness test matters because operator() takes a non-empty narrow_ as the sign
  // that the byte form is in use; an empty table is answered by the bounds check on ordinals_.
  if (types_.size() < kNarrowAbsent && !ordinals_.empty()) {
    narrow_.resize(ordinals_.size());
    std::transform(ordinals_.begin(), ordinals_.end(), narrow_.begin(), [](std::uint32_t ordinal) {
      return ordinal == kAbsent ? kNarrowAbsent : static_cast<std::uint8_t>(ordinal);
    });
    ordinals_ = {};
  }
}

std::optional<InternedKey> NodeTypeTable::record_type(storage::NodeIndex node) const noexcept {
  return node_type_key_of(nodes_, node);
}

std::vector<ConnectionTypeSummary> schema_overview_connection_types(const dir_graph::DirGraph& graph) {
  if (!graph_connection_type_metadata(graph)->empty()) return from_metadata(graph);
  return from_full_scan(graph, nullptr);
}

// With metadata the triples need their own edge pass, because the summaries are not built from
// one. Without it, from_full_scan fills both from a single pass.
RelationshipTypeScan scan_relationship_types(const dir_graph::DirGraph& graph) {
  RelationshipTypeScan scan;
  if (!graph_connection_type_metadata(graph)->empty()) {
    scan.summaries = from_metadata(graph);
    scan.triples = collect_type_connectivity(graph);
  } else {
    scan.summaries = from_full_scan(graph, &scan.triples);
  }
  return scan;
}

// A type declared without edges and a type with edges but no metadata both appear; the ordered set
// merges the overlap.
std::vector<std::string> relationship_type_names(const dir_graph::DirGraph& graph) {
  std::set<std::string> names;
  for (const auto& [name, info] : *graph_connection_type_metadata(graph)) names.insert(name);
  for (const auto& [name, count] : *dir_graph::edge_type_counts(graph)) names.insert(name);
  return {names.begin(), names.end()};
}

// Several triples can share a connection type, so counts are added: (A, KNOWS, B, 3) and (C,
// KNOWS, B, 2) give a total of 5, sources A and C, and target B.
FoldedConnectivity fold_connectivity_triples(const std::vector<ConnectivityTriple>& triples) {
  FoldedConnectivity folded;
  for (const ConnectivityTriple& triple : triples) {
    folded.totals[triple.conn] += triple.count;
    auto& [sources, targets] = folded.endpoints[triple.conn];
    sources.insert(triple.src);
    targets.insert(triple.tgt);
  }
  return folded;
}

std::vector<ConnectivityTriple> collect_type_connectivity(const dir_graph::DirGraph& graph) {
  ConnectivityCounts counts;
  const NodeTypeTable types(graph_backend(graph));
  storage::EdgeReferences edges = storage::storage_edge_references(graph_backend(graph));
  while (auto edge = edges.next()) {
    const auto source = types(edge->source);
    const auto target = types(edge->target);
    // An edge missing either end is skipped, so the triples of a type can add up to less than its
    // edge count.
    if (source && target) ++counts[{*source, edge->connection_type, *target}];
  }
  std::vector<ConnectivityTriple> triples;
  triples.reserve(counts.size());
  for (const auto& [key, count] : counts) {
    const auto& [src, conn, tgt] = key;
    triples.push_back(ConnectivityTriple{resolved(graph, src), resolved(graph, conn), resolved(graph, tgt), count});
  }
  sort_by_count(triples);
  return triples;
}

}  // namespace tessel::graph::description
