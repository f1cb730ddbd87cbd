/*
 * Builds the CSR arrays of a disk graph from its pending edge table and installs them as the
 * graph's mapped base. The build function checks sizes and location, writes the endpoints, node
 * slots and offsets into a private directory, then orders the outgoing and incoming entries by one
 * of two roads. Only then does it release the topology's old mappings, rename the new files into
 * place, map them again read-only and reset the overlays and counters. The index, histogram and
 * metadata come last because they are computed from the topology in its new state. The options
 * function picks road and chunk sizes from the environment.
 */
#include "graph/storage/disk/csr_build.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "graph/storage/disk/array_file_writes.hpp"
#include "graph/storage/disk/generation_layout.hpp"
#include "graph/storage/disk/topology_files.hpp"

namespace tessel::graph::storage::disk {
namespace {

using mapped::MmapOrVec;
using BuildClock = std::chrono::steady_clock;

// Files a build derives from the arrays; an older copy in the data directory is deleted before the new one
// is written, since the index writers never write over a file.
constexpr const char* kDerivedFiles[] = {
    "conn_type_index_types.bin", "conn_type_index_offsets.bin", "conn_type_index_sources.bin",
    "peer_count_types.bin",      "peer_count_offsets.bin",      "peer_count_entries.bin",
};

// The arrays a build writes, in the order they are moved into place.
constexpr const char* kBuiltFiles[] = {kOutOffsetsFile, kOutEdgesFile,      kInOffsetsFile,
                                       kInEdgesFile,    kEdgeEndpointsFile, kNodeSlotsFile};

IoError at_path(std::string_view action, const std::filesystem::path& path, const IoError& inner) {
  return mapped::io_error_with_context(action, path, inner);
}

IoError from_code(std::string_view action, const std::filesystem::path& path, const std::error_code& code) {
  return at_path(action, path, IoError::from_errno(code.value()));
}

// A fresh private directory; one that already exists is an error, never shared with another build.
std::expected<void, IoError> make_fresh_directory(const std::filesystem::path& path) {
  std::error_code code;
  if (!std::filesystem::create_directory(path, code)) {
    // `create_directory` answers false without an error code when the directory is already there,
    // so that case gets `file_exists` here; otherwise the error would carry the code for success.
    return std::unexpected(from_code("creating", path, code ? code : std::make_error_code(std::errc::file_exists)));
  }
  return {};
}

// Opens `path` read-only with the length the caller expects and hands the mapping to `target`,
// which is left unchanged when the open fails.
template <class T>
std::expected<void, IoError> map_into(MmapOrVec<T>& target, const std::filesystem::path& path, std::uint64_t len) {
  auto mapped = MmapOrVec<T>::open(path, len, mapped::MapAccess::read_only);
  if (!mapped) return std::unexpected(at_path("mapping", path, mapped.error()));
  target = std::move(*mapped);
  return {};
}

// Reports the time since the previous line and moves `since` forward, so each step is timed from
// the end of the one before. Without a progress stream it returns early and `since` stays put.
void progress_line(const CsrBuildOptions& options, std::string_view step, BuildClock::time_point& since) {
  if (options.progress == nullptr) return;
  const auto now = BuildClock::now();
  *options.progress << "    CSR step " << step << " ("
                    << csr_progress_seconds(std::chrono::duration<double>(now - since).count()) << ")\n";
  since = now;
}

// A system clock set before the epoch gives a negative count, which becomes 0 rather than wrapping
// to a huge unsigned stamp.
std::uint64_t wall_clock_nanoseconds() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto count = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

}  // namespace

// Both roads size the sort's chunks from the same settings and the edge count, but only the merge
// sort passes the settings on whole. The scatter's partition width is read on the partitioned road
// alone.
CsrBuildOptions csr_build_options_from_env(std::uint64_t edges) {
  CsrBuildOptions options;
  const char* algorithm = std::getenv("TESSEL_CSR_ALGO");
  const auto settings = csr_chunk_settings_from_env();
  if (algorithm != nullptr && std::string_view(algorithm) == "merge_sort") {
    options.algorithm = CsrAlgorithm::MergeSort;
    options.chunk_records = csr_sort_plan(settings, edges).chunk_records;
  } else {
    // The partitioned road's incoming sort cuts no forced number of chunks.
    options.chunk_records = csr_sort_plan({settings.chunk_mb, std::nullopt}, edges, kDefaultInSortChunkRecords).chunk_records;
    const char* width = std::getenv("TESSEL_CSR_CHUNK");
    // An unset variable and a value the parser gives no number for both end at the default width.
    options.scatter.partition_nodes =
        parse_chunk_setting(width == nullptr ? std::nullopt : std::optional<std::string_view>(width))
            .value_or(kDefaultCsrPartitionNodes);
  }
  if (std::getenv("TESSEL_BUILD_DEBUG") != nullptr) options.progress = &std::cerr;
  return options;
}

std::expected<std::optional<CsrBuildResult>, IoError> disk_csr_build(DiskTopology& topology,
                                                                     const std::filesystem::path& data_dir,
                                                                     const CsrBuildOptions& options) {
  const std::uint64_t edges = topology.pending_edges.len();
  // Returns before any directory is made, so an empty table leaves no trace on disk.
  if (edges == 0) return std::nullopt;
  const std::uint64_t nodes = topology.node_slot_count();
  // `edges` may equal kNoIndex because the last edge index is then kNoIndex - 1; this bound also
  // lets the count fit the 32-bit `next_edge_idx` set below.
  if (nodes >= kNoIndex || edges > kNoIndex) {
    return std::unexpected(mapped::io_error(mapped::IoErrorKind::InvalidInput,
                                            "cannot build the CSR of " + std::to_string(nodes) + " node slots and " +
                                                std::to_string(edges) + " edges: indices end at " +
                                                std::to_string(kNoIndex - 1)));
  }
  // Readers map a published generation's files; a build there would rename new arrays under them.
  if (const auto generation = generation_ancestor(data_dir)) {
    return std::unexpected(mapped::io_error(
        mapped::IoErrorKind::InvalidInput,
        "cannot build CSR arrays into '" + data_dir.string() + "': it lies in the published generation '" +
            generation->string() + "'; build into the writer's working directory"));
  }
  const bool merge_sort = options.algorithm == CsrAlgorithm::MergeSort;
  const auto started = BuildClock::now();
  auto step_started = started;
  // One stamp names both temporary directories. A caller that passes a fixed stamp gets an error
  // if a directory of that name is still there from an earlier build.
  const auto stamp = std::to_string(options.stamp.value_or(wall_clock_nanoseconds()));

  std::error_code code;
  std::filesystem::create_directories(data_dir, code);
  if (code) return std::unexpected(from_code("creating", data_dir, code));
  const auto build_dir = data_dir / ("_csr_build_" + stamp);
  const auto output_dir = data_dir / ("_csr_output_" + stamp);
  // Only the merge-sort road uses this directory; the partitioned road's incoming sort is given
  // the output directory instead.
  if (merge_sort) {
    if (auto made = make_fresh_directory(build_dir); !made) return std::unexpected(made.error());
  }
  if (auto made = make_fresh_directory(output_dir); !made) return std::unexpected(made.error());

  // Step 1: the edge table as it stands, and the degree of every node slot in both directions.
  const auto pending = topology.pending_edges.as_span();
  std::vector<std::uint64_t> out_degree(nodes, 0), in_degree(nodes, 0);
  std::uint64_t live_edges = 0;
  auto endpoints = create_array_file<EdgeEndpoints>(output_dir / kEdgeEndpointsFile, edges);
  if (!endpoints) return std::unexpected(endpoints.error());
  {
    for (const auto& ends : pending) {
      if (auto pushed = append_to_array(*endpoints, ends); !pushed) return std::unexpected(pushed.error());
      // Each end is tested on its own, so an edge can count in one direction and not in the other.
      // A removed edge holds kNoIndex, which is not below `nodes`, and adds to neither degree.
      if (ends.source < nodes) ++out_degree[ends.source];
      if (ends.target < nodes) ++in_degree[ends.target];
      // Removed edges are still appended to the endpoints, since an edge's index is its position
      // in the table; they are only left out of the live count.
      live_edges += ends.source != kNoIndex;
    }
    auto slots = create_array_file<NodeSlot>(output_dir / kNodeSlotsFile, nodes);
    if (!slots) return std::unexpected(slots.error());
    // The slots are read through the topology while its old arrays and overlays are still in
    // place, which is why this copy has to come before the installation step.
    for (std::uint64_t node = 0; node < nodes; ++node) {
      if (auto pushed = append_to_array(*slots, topology.node_slot(static_cast<std::uint32_t>(node))); !pushed) {
        return std::unexpected(pushed.error());
      }
    }
  }
  progress_line(options, merge_sort ? "1/4: endpoints + degrees" : "1/3: endpoints + degrees", step_started);

  // Step 2: running sums of the degrees. The outgoing offsets stay mapped for the scatter.
  MmapOrVec<std::uint64_t> out_offsets;
  for (const auto& [name, degree] : {std::pair{kOutOffsetsFile, &out_degree}, std::pair{kInOffsetsFile, &in_degree}}) {
    auto offsets = create_array_file<std::uint64_t>(output_dir / name, nodes + 1);
    if (!offsets) return std::unexpected(offsets.error());
    std::uint64_t sum = 0;
    // Each offset is pushed before its node's degree is added, and one extra entry closes the last
    // range. Degrees 2, 0, 3 give 0, 2, 2, 5: node 1 has the empty range from 2 to 2 and node 2
    // the range from 2 to 5. The final sum is less than `edges` when some endpoints join no range.
    for (std::uint64_t node = 0; node <= nodes; ++node) {
      if (auto pushed = append_to_array(*offsets, sum); !pushed) return std::unexpected(pushed.error());
      if (node < nodes) sum += (*degree)[node];
    }
    if (degree == &out_degree) out_offsets = std::move(*offsets);
  }
  // Swapping with an empty vector gives the memory back before the sorts begin; `clear` would keep
  // the capacity.
  std::vector<std::uint64_t>().swap(out_degree);
  std::vector<std::uint64_t>().swap(in_degree);
  progress_line(options, merge_sort ? "2/4: build offsets" : "2/3: offsets", step_started);

  CsrBuildResult result;
  CsrSortOptions sort;
  sort.chunk_records = options.chunk_records.value_or(merge_sort ? kDefaultChunkRecords : kDefaultInSortChunkRecords);
  sort.merge_fan_in = options.merge_fan_in;
  sort.progress = options.progress;
  struct Direction {
    DiskDirection direction;
    const char* label;
    const char* file;
    CsrSortReport* report;
    const char* step;
  };
  if (merge_sort) {
    // Steps 3 and 4: each direction through the external sort.
    for (const auto& side : {Direction{DiskDirection::Outgoing, "out", kOutEdgesFile, &result.out_sort, "3/4: out_edges merge sort"},
                             Direction{DiskDirection::Incoming, "in", kInEdgesFile, &result.in_sort, "4/4: in_edges merge sort"}}) {
      sort.label = side.label;
      // `pending` is a view into the topology's table, so that table must stay untouched until
      // both sorts are done.
      auto sorted = csr_external_sort(pending, side.direction, build_dir, output_dir / side.file, sort, side.report);
      if (!sorted) return std::unexpected(sorted.error());
      progress_line(options, side.step, step_started);
    }
    std::filesystem::remove_all(build_dir, code);  // empty after the sorts; a leftover is harmless
  } else {
    // Step 3: the outgoing entries scattered to their places, then each node's range put in type order.
    auto out_edges = csr_scatter_outgoing(endpoints->as_span(), out_offsets.as_span(), output_dir / kOutEdgesFile,
                                          options.scatter, &result.scatter);
    if (!out_edges) return std::unexpected(out_edges.error());
    progress_line(options, "3a/4: out_edges scatter", step_started);
    // The scatter only brings entries into their node's range; this pass orders them inside it,
    // looking up the offsets for the range bounds. It has to finish before the array is let go
    // below.
    csr_sort_ranges_by_type(*out_edges, out_offsets.as_span(), endpoints->as_span(), options.scatter.threads);
    progress_line(options, "3b/4: out_edges sort by type", step_started);
    out_edges = {};
    // Step 4: the incoming entries through the external sort.
    auto sorted = in_edges_chunked_sort(endpoints->as_span(), output_dir, sort, &result.in_sort);
    if (!sorted) return std::unexpected(sorted.error());
    progress_line(options, "4/4: in_edges merge sort", step_started);
  }
  *endpoints = {};
  out_offsets = {};

  // Installation: the old mappings go first, then every new file replaces its namesake in one rename.
  topology.node_slots = {};
  // The new files are complete by now. From here on sizes come from the locals `nodes` and
  // `edges`, taken before the old arrays were released.
  topology.out_offsets = {};
  topology.out_edges = {};
  topology.in_offsets = {};
  topology.in_edges = {};
  topology.edge_endpoints = {};
  for (const char* name : kBuiltFiles) {
    std::filesystem::rename(output_dir / name, data_dir / name, code);
    if (code) return std::unexpected(from_code("moving into place", data_dir / name, code));
  }
  std::filesystem::remove_all(output_dir, code);
  for (auto mapped : {map_into(topology.node_slots, data_dir / kNodeSlotsFile, nodes),
                      map_into(topology.edge_endpoints, data_dir / kEdgeEndpointsFile, edges),
                      map_into(topology.out_offsets, data_dir / kOutOffsetsFile, nodes + 1),
                      map_into(topology.out_edges, data_dir / kOutEdgesFile, edges),
                      map_into(topology.in_offsets, data_dir / kInOffsetsFile, nodes + 1),
                      map_into(topology.in_edges, data_dir / kInEdgesFile, edges)}) {
    // All six mappings are attempted before this loop checks the first, and the error returned is
    // the first in list order.
    if (!mapped) return std::unexpected(mapped.error());
  }

  // The arrays now hold every change: the overlays and counters start again from them.
  topology.base_is_segments = false;
  topology.base_as_saved = false;
  topology.appended_nodes.clear();
  topology.changed_node_slots.clear();
  topology.appended_edges.clear();
  topology.removed_edges.clear();
  topology.overflow_out.clear();
  topology.overflow_in.clear();
  // Free slots inside the table stay reusable, while those past its end no longer exist. With 10
  // edges, slot 9 is kept and slot 12 is dropped.
  std::erase_if(topology.free_edge_slots, [&](std::uint32_t edge) { return edge >= edges; });
  topology.edge_count = live_edges;
  // Removed edges keep their positions, so the next index follows the table's length and not the
  // live count: 10 entries with 2 removed give an edge count of 8 and a next index of 10.
  topology.next_edge_idx = static_cast<std::uint32_t>(edges);
  topology.csr_sorted_by_type = true;
  // Removed edges lie in no node's range, so a walk over the new ranges meets none.
  topology.has_tombstones = false;

  for (const char* name : kDerivedFiles) {
    if (auto removed = remove_file_if_exists(data_dir / name); !removed) {
      return std::unexpected(at_path("removing", data_dir / name, removed.error()));
    }
  }
  // Reads the arrays through `topology`, so it must run after they are mapped and the overlays
  // cleared.
  auto index = build_conn_type_index(topology, nodes, data_dir);
  if (!index) return std::unexpected(index.error());
  result.conn_type_index = std::move(*index);
  auto histogram = build_peer_count_histogram_from_csr(topology, nodes, data_dir);
  if (!histogram) return std::unexpected(histogram.error());
  result.peer_counts = std::move(*histogram);

  // The lengths follow the same order as the mapping calls above; both offsets arrays have one
  // entry more than there are nodes.
  result.meta = written_topology_meta(topology, {nodes, edges, nodes + 1, edges, nodes + 1, edges}, live_edges);
  // Checksums are recorded under the names an open reads, which a build into another directory does not have.
  if (data_dir.filename() == "seg_000") {
    record_array_checksum(result.meta, kNodeSlotsFile, topology.node_slots.as_span());
    record_array_checksum(result.meta, kEdgeEndpointsFile, topology.edge_endpoints.as_span());
    record_array_checksum(result.meta, kOutOffsetsFile, topology.out_offsets.as_span());
    record_array_checksum(result.meta, kOutEdgesFile, topology.out_edges.as_span());
    record_array_checksum(result.meta, kInOffsetsFile, topology.in_offsets.as_span());
    record_array_checksum(result.meta, kInEdgesFile, topology.in_edges.as_span());
  }
  // A bare relative name such as "csr" has no parent path, and the metadata then goes into the
  // data directory itself.
  const auto meta_dir = data_dir.has_parent_path() ? data_dir.parent_path() : data_dir;
  if (auto written = write_disk_graph_meta(result.meta, meta_dir); !written) {
    return std::unexpected(at_path("writing", meta_dir / kDiskMetaFileName, written.error()));
  }
  // Emptied only once the metadata is written, so an error return above leaves the pending table
  // in the topology. A further call without new edges then answers nothing.
  topology.pending_edges = {};
  if (options.progress != nullptr) {
    *options.progress << "    CSR total: "
                      << csr_progress_seconds(std::chrono::duration<double>(BuildClock::now() - started).count())
                      << " (" << edges << " edges, " << nodes << " nodes) [" << (merge_sort ? "merge_sort" : "partitioned")
                      << "]\n";
  }
  return result;
}

}  // namespace tessel::graph::storage::disk
