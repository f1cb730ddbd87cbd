/*
 * Builds and queries two per-type lookup tables derived from a graph's edge arrays. Each builder
 * groups its input by connection type, lays the groups out flat behind running offsets, and passes
 * three arrays to `write_type_table`, which writes and maps them one after another. The queries go
 * the other way: `type_run` finds a type's slice through the types and offsets, and the caller
 * copies that slice out of the items. Lookups depend on types being ascending and on offsets
 * holding one value more than types.
 */
#include "graph/storage/disk/topology_index.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "graph/storage/mapped/mapped_file.hpp"

namespace tessel::graph::storage::disk {
namespace {

// Writes one derived array exclusively and maps it back read-only; an empty array stays in memory.
template <class T>
std::expected<MmapOrVec<T>, IoError> write_and_map(const std::filesystem::path& path, const std::vector<T>& values,
                                                   bool write_empty) {
  if (!values.empty() || write_empty) {
    // The file holds the bare values in memory layout with no header, so the element count passed
    // to `open` below must match what is written here.
    auto written = mapped::write_new_file(path, reinterpret_cast<const std::uint8_t*>(values.data()),
                                          values.size() * sizeof(T));
    if (!written) return std::unexpected(mapped::io_error_with_context("writing", path, written.error()));
  }
  // There is nothing to map in an empty array, even when its empty file was just written.
  if (values.empty()) return MmapOrVec<T>();
  auto mapped = MmapOrVec<T>::open(path, values.size(), mapped::MapAccess::read_only);
  if (!mapped) return std::unexpected(mapped::io_error_with_context("mapping", path, mapped.error()));
  return mapped;
}

// Types ascending with their per-type lists flattened behind running offsets.
template <class Item>
void flatten(const std::map<std::uint64_t, std::vector<Item>>& grouped, std::vector<std::uint64_t>& types,
             std::vector<std::uint64_t>& offsets, std::vector<Item>& items) {
  // The map's key order makes `types` ascending, as the binary search in `type_run` needs. Lists
  // {3: [a, b], 8: [c]} give types 3, 8 and offsets 0, 2, 3.
  for (const auto& [type, list] : grouped) {
    types.push_back(type);
    offsets.push_back(items.size());
    items.insert(items.end(), list.begin(), list.end());
  }
  // The closing offset ends the last type's run; with no types at all, `offsets` is the single
  // value 0.
  offsets.push_back(items.size());
}

// [begin, end) of a type's run, found by binary search in the ascending types.
std::optional<std::pair<std::uint64_t, std::uint64_t>> type_run(const MmapOrVec<std::uint64_t>& types,
                                                                const MmapOrVec<std::uint64_t>& offsets,
                                                                std::uint64_t type) {
  const auto listed = types.as_span();
  const auto found = std::lower_bound(listed.begin(), listed.end(), type);
  // `lower_bound` stops at the first type not below the wanted one, so a missing type shows up as
  // a different value, not only as the end.
  if (found == listed.end() || *found != type) return std::nullopt;
  const auto at = static_cast<std::uint64_t>(found - listed.begin());
  // A run needs the offset after its own as its end, so an offsets array too short for that counts
  // as type not found.
  if (at + 1 >= offsets.len()) return std::nullopt;
  return std::pair{offsets.get(at), offsets.get(at + 1)};
}

// Both structures are three arrays: ascending types, offsets into the items, and the items.
template <class Result, class Item>
std::expected<Result, IoError> write_type_table(const std::filesystem::path& dir, const std::array<const char*, 3>& names,
                                                const std::vector<std::uint64_t>& types,
                                                const std::vector<std::uint64_t>& offsets,
                                                const std::vector<Item>& items) {
  auto mapped_types = write_and_map(dir / names[0], types, true);
  if (!mapped_types) return std::unexpected(mapped_types.error());
  auto mapped_offsets = write_and_map(dir / names[1], offsets, true);
  if (!mapped_offsets) return std::unexpected(mapped_offsets.error());
  auto mapped_items = write_and_map(dir / names[2], items, true);
  if (!mapped_items) return std::unexpected(mapped_items.error());
  // The braces fill `Result` in member order: types, offsets, items. The first two have the same
  // element type, so swapping them would still compile.
  return Result{std::move(*mapped_types), std::move(*mapped_offsets), std::move(*mapped_items)};
}

constexpr std::array<const char*, 3> kHistogramFiles = {"peer_count_types.bin", "peer_count_offsets.bin",
                                                        "peer_count_entries.bin"};

// Both histogram builders end here, which keeps their file names and layout the same. `offsets`
// count pairs while `entries` holds two values per pair.
std::expected<PeerCountHistogram, IoError> write_histogram(const std::filesystem::path& dir,
                                                          const std::vector<std::uint64_t>& types,
                                                          const std::vector<std::uint64_t>& offsets,
                                                          const std::vector<std::uint32_t>& entries) {
  return write_type_table<PeerCountHistogram>(dir, kHistogramFiles, types, offsets, entries);
}

}  // namespace

std::expected<ConnTypeIndex, IoError> build_conn_type_index(const DiskTopology& topology, std::uint64_t node_count,
                                                            const std::filesystem::path& dir) {
  // A CSR has one offset more than nodes: 11 offsets describe 10 nodes, so a `node_count` of 12 is
  // cut to 10 and `get(node + 1)` stays in range.
  const std::uint64_t nodes =
      topology.out_offsets.empty() ? 0 : std::min<std::uint64_t>(topology.out_offsets.len() - 1, node_count);
  std::map<std::uint64_t, std::vector<std::uint32_t>> sources_by_type;
  for (std::uint64_t node = 0; node < nodes; ++node) {
    bool first = true;
    std::uint64_t previous = 0;
    for (auto at = topology.out_offsets.get(node); at < topology.out_offsets.get(node + 1); ++at) {
      const auto entry = topology.out_edges.get(at);
      if (entry.edge == kNoIndex) continue;
      // As stored: the removal overlay is not consulted.
      const auto type = topology.edge_endpoints.get(entry.edge).connection_type;
      // Comparing with the previous live entry lists a node once per run of equal types: entries
      // of types 5, 5, 7 add it once under 5 and once under 7. `first` is needed because 0 may be
      // a real type.
      if (first || type != previous) sources_by_type[type].push_back(static_cast<std::uint32_t>(node));
      first = false;
      previous = type;
    }
  }
  for (auto& [type, list] : sources_by_type) std::sort(list.begin(), list.end());
  std::vector<std::uint64_t> types, offsets;
  std::vector<std::uint32_t> sources;
  flatten(sources_by_type, types, offsets, sources);
  return write_type_table<ConnTypeIndex>(
      dir, {"conn_type_index_types.bin", "conn_type_index_offsets.bin", "conn_type_index_sources.bin"}, types, offsets,
      sources);
}

std::expected<PeerCountHistogram, IoError> build_peer_count_histogram(std::span<const EdgeEndpoints> records,
                                                                      const std::filesystem::path& dir) {
  // This covers only an empty span. Records that all lack a source go on to the write, with no
  // types and the single offset 0.
  if (records.empty()) return PeerCountHistogram{};
  hashing::FlatHashMap<std::pair<std::uint64_t, std::uint32_t>, std::uint32_t> counts;
  for (const auto& record : records) {
    // Edges are counted, not distinct sources: two records of type 3 into node 9 give the key {3,
    // 9} a count of 2.
    if (record.source != kNoIndex) ++counts[{record.connection_type, record.target}];
  }
  std::map<std::uint64_t, std::vector<std::pair<std::uint32_t, std::uint32_t>>> grouped;
  for (const auto& [key, count] : counts) grouped[key.first].push_back({key.second, count});
  // Hash map order is arbitrary, so the ascending peer order has to be made here. A peer occurs
  // once per type, so the count never decides the order.
  for (auto& [type, list] : grouped) std::sort(list.begin(), list.end());
  std::vector<std::uint64_t> types, offsets;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  flatten(grouped, types, offsets, pairs);
  std::vector<std::uint32_t> entries;
  // Pairs are stored as consecutive values, so pair i sits at 2i (peer) and 2i + 1 (count).
  entries.reserve(pairs.size() * 2);
  for (const auto& [peer, count] : pairs) {
    entries.push_back(peer);
    entries.push_back(count);
  }
  return write_histogram(dir, types, offsets, entries);
}

std::expected<PeerCountHistogram, IoError> build_peer_count_histogram_from_csr(const DiskTopology& topology,
                                                                               std::uint64_t node_count,
                                                                               const std::filesystem::path& dir) {
  const std::uint64_t nodes =
      topology.in_offsets.empty() ? 0 : std::min<std::uint64_t>(topology.in_offsets.len() - 1, node_count);
  // Calls `run(type, node, count)` for every run of one type in a node's range, nodes ascending.
  auto each_run = [&](auto&& run) {
    for (std::uint64_t node = 0; node < nodes; ++node) {
      std::uint64_t type = 0;
      std::uint32_t count = 0;
      for (auto at = topology.in_offsets.get(node); at < topology.in_offsets.get(node + 1); ++at) {
        const auto entry = topology.in_edges.get(at);
        if (entry.edge == kNoIndex) continue;
        const auto ends = topology.edge_endpoints.get(entry.edge);
        // The same test as in the records' form, so both builders leave out the same edges.
        if (ends.source == kNoIndex) continue;
        // `count > 0` means a run is open; without it the placeholder type 0 would be compared
        // with the first live entry. Skipped entries do not end a run.
        if (count > 0 && ends.connection_type != type) {
          run(type, static_cast<std::uint32_t>(node), count);
          count = 0;
        }
        type = ends.connection_type;
        ++count;
      }
      // The last run is closed at the end of each node, so no run spans two nodes.
      if (count > 0) run(type, static_cast<std::uint32_t>(node), count);
    }
  };
  std::map<std::uint64_t, std::uint64_t> cursor;  // pairs per type, then the next pair's position
  // The first pass only counts pairs per type, so the result can be allocated once at its exact
  // size.
  each_run([&](std::uint64_t type, std::uint32_t, std::uint32_t) { ++cursor[type]; });
  if (cursor.empty()) return PeerCountHistogram{};
  std::vector<std::uint64_t> types, offsets;
  std::uint64_t pairs = 0;
  for (auto& [type, count] : cursor) {
    types.push_back(type);
    offsets.push_back(pairs);
    // The exchange turns a type's pair count into its start position while adding that count to
    // the total. Counts {3: 2, 8: 1} become starts {3: 0, 8: 2}, with offsets 0, 2, 3.
    pairs += std::exchange(count, pairs);
  }
  offsets.push_back(pairs);
  std::vector<std::uint32_t> entries(pairs * 2);
  // The second pass sees the same runs as the first, so each type's cursor stops where the next
  // type begins. Nodes come in ascending order, so the pairs need no sorting.
  each_run([&](std::uint64_t type, std::uint32_t node, std::uint32_t count) {
    const auto at = cursor[type]++;
    entries[at * 2] = node;
    entries[at * 2 + 1] = count;
  });
  return write_histogram(dir, types, offsets, entries);
}

std::optional<std::vector<std::uint32_t>> index_sources_of_type(const ConnTypeIndex& index, std::uint64_t type,
                                                                std::optional<std::size_t> limit) {
  const auto run = type_run(index.types, index.offsets, type);
  if (!run) return std::nullopt;
  auto end = std::min(run->second, index.sources.len());
  // The limit counts from the start of the run: run [10, 14) with limit 2 reads positions 10 and
  // 11.
  if (limit) end = std::min<std::uint64_t>(end, run->first + *limit);
  // A listed type with nothing to read, as with a limit of 0, gives an empty vector; no value at
  // all means the type is not listed.
  return run->first < end ? index.sources.range_to_vec(run->first, end) : std::vector<std::uint32_t>{};
}

std::optional<hashing::FlatHashMap<std::uint32_t, std::uint32_t>> histogram_peer_counts(
    const PeerCountHistogram& histogram, std::uint64_t type) {
  const auto run = type_run(histogram.types, histogram.offsets, type);
  if (!run) return std::nullopt;
  hashing::FlatHashMap<std::uint32_t, std::uint32_t> counts;
  // Run bounds are in pairs, so the entries' length is halved before the run is cut to what is
  // stored.
  const auto end = std::min<std::uint64_t>(run->second, histogram.entries.len() / 2);
  for (auto pair = run->first; pair < end; ++pair) {
    counts[histogram.entries.get(2 * pair)] = histogram.entries.get(2 * pair + 1);
  }
  return counts;
}

}  // namespace tessel::graph::storage::disk
