#include "graph/storage/disk/csr_scatter.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "graph/parallel/available_parallelism.hpp"
#include "graph/parallel/parallel_for.hpp"
#include "graph/storage/mapped/mmap_or_vec.hpp"

namespace tessel::graph::storage::disk {
namespace {

// Nodes one worker of the sort by type takes at a time.
constexpr std::size_t kSortGrain = std::size_t{1} << 14;

// Sorts every node's range of [begin, end) by connection type, stably: the ranges hold ascending edge
// indices already. A range already in type order, the usual case, is left as it is.
void sort_ranges_by_type(mapped::MmapOrVec<CsrEntry>& out_edges, std::span<const std::uint64_t> offsets,
                         std::span<const EdgeEndpoints> edges, std::size_t begin, std::size_t end) {
  const std::span<const CsrEntry> entries = out_edges.as_span();
  std::vector<std::pair<std::uint64_t, CsrEntry>> keyed;
  for (std::size_t node = begin; node < end; ++node) {
    const auto range = entries.subspan(offsets[node], offsets[node + 1] - offsets[node]);
    if (range.size() < 2) continue;
    const auto type_of = [&](const CsrEntry& entry) { return edges[entry.edge].connection_type; };
    if (std::is_sorted(range.begin(), range.end(),
                       [&](const CsrEntry& a, const CsrEntry& b) { return type_of(a) < type_of(b); })) {
      continue;
    }
    keyed.clear();
    for (const auto& entry : range) keyed.emplace_back(type_of(entry), entry);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < range.size(); ++i) out_edges.set(offsets[node] + i, keyed[i].second);
  }
}

}  // namespace

std::expected<mapped::MmapOrVec<CsrEntry>, mapped::IoError> csr_scatter_outgoing(
    std::span<const EdgeEndpoints> edges, std::span<const std::uint64_t> out_offsets, const std::filesystem::path& path,
    const CsrScatterOptions& options, CsrScatterReport* report) {
  const std::uint64_t nodes = out_offsets.empty() ? 0 : out_offsets.size() - 1;
  // Created exclusively with room for every entry (all zero), then mapped writable with that length.
  if (auto created = mapped::MmapOrVec<CsrEntry>::create_new_file(path, edges.size()); !created) {
    return std::unexpected(mapped::io_error_with_context("creating", path, created.error()));
  }
  auto entries = mapped::MmapOrVec<CsrEntry>::open(path, edges.size(), mapped::MapAccess::read_write);
  if (!entries) return std::unexpected(mapped::io_error_with_context("mapping", path, entries.error()));

  const std::uint64_t width = std::max<std::uint64_t>(options.partition_nodes, 1);
  // Never more records than the ceiling holds, and always room for one.
  const std::uint64_t ceiling = std::max<std::uint64_t>(options.buffer_bytes, sizeof(CsrScatterRecord));
  std::vector<std::vector<CsrScatterRecord>> partitions(nodes / width + (nodes % width != 0));
  // The offsets tell how many records each partition takes in all: when they all fit under the ceiling each
  // partition gets exactly its room, else its share of the ceiling, so that no buffer grows by doubling
  // (which would hold up to twice the records, and both copies while it moves).
  const std::uint64_t counted = nodes == 0 ? 0 : out_offsets[nodes];
  const std::uint64_t ceiling_records = ceiling / sizeof(CsrScatterRecord);
  for (std::size_t p = 0; p < partitions.size(); ++p) {
    const std::uint64_t first = p * width;
    const std::uint64_t records = out_offsets[std::min(first + width, nodes)] - out_offsets[first];
    partitions[p].reserve(counted <= ceiling_records ? records : records * ceiling_records / counted);
  }
  std::vector<std::uint64_t> cursor(out_offsets.begin(), out_offsets.begin() + static_cast<std::ptrdiff_t>(nodes));
  CsrScatterReport done;
  done.partitions = partitions.size();
  std::uint64_t buffered = 0;
  // Partitions in ascending node ranges, records in arrival order: every node's entries keep ascending
  // edge index across flushes. A partition keeps its memory for the next round.
  auto flush = [&] {
    if (buffered == 0) return;
    for (auto& partition : partitions) {
      for (const auto& record : partition) entries->set(cursor[record.source]++, CsrEntry{record.target, record.edge});
      partition.clear();
    }
    buffered = 0;
    ++done.flushes;
  };
  for (std::size_t edge = 0; edge < edges.size(); ++edge) {
    const auto& ends = edges[edge];
    if (ends.source >= nodes) continue;
    if (buffered + sizeof(CsrScatterRecord) > ceiling) flush();
    partitions[ends.source / width].push_back({static_cast<std::uint32_t>(edge), ends.source, ends.target});
    buffered += sizeof(CsrScatterRecord);
    done.most_buffered_bytes = std::max(done.most_buffered_bytes, buffered);
  }
  flush();
  if (report != nullptr) *report = done;
  return std::move(*entries);
}

void csr_sort_ranges_by_type(mapped::MmapOrVec<CsrEntry>& out_edges, std::span<const std::uint64_t> out_offsets,
                             std::span<const EdgeEndpoints> edges, unsigned threads) {
  const std::size_t nodes = out_offsets.empty() ? 0 : out_offsets.size() - 1;
  // A read-only mapping would turn into a copy at the first write of whichever worker comes first.
  if (!out_edges.is_writable()) out_edges = mapped::MmapOrVec<CsrEntry>(out_edges);
  // Each node's range is written by one worker only, so the workers share the writable mapping without
  // locks (a writable array's `set` writes in place and changes nothing else).
  parallel::for_each_range_parallel(nodes, kSortGrain, threads > 0 ? threads : parallel::available_parallelism(),
                                    [&](std::size_t begin, std::size_t end) {
                                      sort_ranges_by_type(out_edges, out_offsets, edges, begin, end);
                                    });
}

}  // namespace tessel::graph::storage::disk
