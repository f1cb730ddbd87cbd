/*
 * Turns the edges of one direction into a file of CSR entries ordered by key node, connection type
 * and edge index. When the edges fit in one chunk they are sorted in memory and written straight
 * to the result; otherwise sorted runs are spilled to chunk files and merged, in several passes if
 * there are more runs than the fan-in. The full record travels through the runs, and only the
 * final write cuts it down to peer and edge. The order of the runs carries meaning throughout,
 * since a lower position must stand for lower edge indices. The settings functions only work out
 * chunk sizes, which the caller passes on through the sort options.
 */
#include "graph/storage/disk/csr_external_sort.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "graph/storage/disk/array_file_writes.hpp"
#include "graph/storage/disk/generation_layout.hpp"
#include "graph/storage/disk/topology_files.hpp"

namespace tessel::graph::storage::disk {
namespace {

using mapped::MmapOrVec;
using SortClock = std::chrono::steady_clock;

// The steady clock is unaffected by changes to the system time, so a duration never comes out
// negative.
double seconds_since(SortClock::time_point start) {
  return std::chrono::duration<double>(SortClock::now() - start).count();
}

CsrSortRecord sort_record(const EdgeEndpoints& ends, std::uint32_t edge, DiskDirection direction) {
  const bool outgoing = direction == DiskDirection::Outgoing;
  // Edge 5 from node 3 to node 8 gets key 8 and peer 3 when incoming, key 3 and peer 8 when
  // outgoing.
  return CsrSortRecord{outgoing ? ends.source : ends.target, 0, ends.connection_type,
                       outgoing ? ends.target : ends.source, edge};
}

// Key order of the merge; the edge index breaks ties inside one chunk, where it equals arrival order.
bool record_before(const CsrSortRecord& a, const CsrSortRecord& b) {
  if (a.key_node != b.key_node) return a.key_node < b.key_node;
  if (a.connection_type != b.connection_type) return a.connection_type < b.connection_type;
  // Indices are unique, so no two records compare equal and the unstable std::sort still has a
  // single possible result.
  return a.edge < b.edge;
}

// The records of edges [begin, end), sorted, into `chunk` (whose memory is kept between chunks).
void sort_chunk(std::span<const EdgeEndpoints> edges, std::uint64_t begin, std::uint64_t end, DiskDirection direction,
                std::vector<CsrSortRecord>& chunk) {
  chunk.clear();
  for (std::uint64_t i = begin; i < end; ++i) {
    // The cast loses nothing because csr_external_sort rejects edge counts above kNoIndex before
    // any chunk is sorted.
    chunk.push_back(sort_record(edges[i], static_cast<std::uint32_t>(i), direction));
  }
  // A lambda, not the function's address, so that the comparison is inlined into the sort.
  std::sort(chunk.begin(), chunk.end(), [](const CsrSortRecord& a, const CsrSortRecord& b) { return record_before(a, b); });
}

IoError with_file(std::string_view action, const std::filesystem::path& path, const IoError& inner) {
  return mapped::io_error_with_context(action, path, inner);
}

// A sorted run of records in a file of the chunk directory.
struct SortedRun {
  std::filesystem::path path;
  // The path is kept beside the mapping because remove_runs needs it once the mapping is gone.
  MmapOrVec<CsrSortRecord> records;
};

// The next unread record of one run, reduced to its sort keys; the full record is read from the
// run again when its turn comes.
struct HeapItem {
  std::uint32_t key_node = 0;
  std::uint64_t connection_type = 0;
  std::size_t run = 0;
};

// Min-heap order: key node, connection type, then the lower run (the one holding lower edge indices).
bool heap_after(const HeapItem& a, const HeapItem& b) {
  // The standard heap functions keep the greatest item in front, so the comparison is reversed to
  // bring the smallest there.
  if (a.key_node != b.key_node) return a.key_node > b.key_node;
  if (a.connection_type != b.connection_type) return a.connection_type > b.connection_type;
  // If runs 0 and 1 both offer key 7 with type 2, run 0 goes first and its lower edge indices stay
  // in front.
  return a.run > b.run;
}

// Hands every record of `runs` to `emit` in merged order.
std::expected<void, IoError> merge_runs(std::span<const SortedRun> runs,
                                        const std::function<std::expected<void, IoError>(const CsrSortRecord&)>& emit) {
  // Index of the next unread record in each run. A run has at most one item in the heap, so the
  // heap never outgrows the reserved size.
  std::vector<std::uint64_t> position(runs.size(), 0);
  std::vector<HeapItem> heap;
  heap.reserve(runs.size());
  auto offer = [&](std::size_t run) {
    // An exhausted or empty run offers nothing and so drops out of the merge.
    if (position[run] >= runs[run].records.len()) return;
    const auto next = runs[run].records.get(position[run]);
    heap.push_back({next.key_node, next.connection_type, run});
    std::push_heap(heap.begin(), heap.end(), heap_after);
  };
  for (std::size_t run = 0; run < runs.size(); ++run) offer(run);
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), heap_after);
    const auto run = heap.back().run;
    heap.pop_back();
    // The position moves on before the run is offered again, otherwise the same record would come
    // back forever. A failed emit ends the merge at once.
    if (auto emitted = emit(runs[run].records.get(position[run]++)); !emitted) return emitted;
    offer(run);
  }
  return {};
}

// Unmaps the runs, then deletes their files.
std::expected<void, IoError> remove_runs(std::vector<SortedRun>& runs) {
  // The paths are copied out first because clearing the runs destroys them together with the
  // mappings.
  std::vector<std::filesystem::path> paths;
  for (auto& run : runs) paths.push_back(run.path);
  runs.clear();
  for (const auto& path : paths) {
    if (auto removed = remove_file_if_exists(path); !removed) return std::unexpected(with_file("removing", path, removed.error()));
  }
  return {};
}

std::string chunk_file_name(std::string_view label, std::uint64_t pass, std::uint64_t number) {
  std::string name = "chunk_" + std::string(label) + "_";
  // Merged runs are created while the runs they come from still exist, so the pass number keeps
  // the names apart: "chunk_in_0.bin" is a first run, "chunk_in_p1_0.bin" a merged one.
  if (pass > 0) name += "p" + std::to_string(pass) + "_";
  return name + std::to_string(number) + ".bin";
}

}  // namespace

std::optional<std::uint64_t> parse_chunk_setting(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  auto digits = *text;
  // Only one sign is dropped: "+8" gives 8, while "++8" fails at the second sign and "+" alone is
  // left empty.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    // Both builtins return true on overflow, so a number too large for 64 bits counts as absent
    // instead of wrapping to a small one.
    if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, c - '0', &value)) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return value;
}

CsrChunkSettings csr_chunk_settings_from_env() {
  auto read = [](const char* name) -> std::optional<std::string_view> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
  };
  return {parse_chunk_setting(read("TESSEL_CSR_CHUNK_MB")), parse_chunk_setting(read("TESSEL_CSR_FORCE_CHUNKS"))};
}

CsrSortPlan csr_sort_plan(const CsrChunkSettings& settings, std::uint64_t edges, std::uint64_t default_chunk) {
  // Without edges the clamp below would get an upper bound under its lower one, which is
  // undefined.
  if (edges == 0) return {1, 0};
  std::uint64_t chunk = default_chunk;
  // A forced chunk count wins over a chunk size. It must not be zero, as it is a divisor here;
  // parse_chunk_setting never yields zero.
  if (settings.force_chunks) {
    // Rounding up can give fewer chunks than asked for: 10 edges forced into 6 chunks give a
    // length of 2 and so 5 chunks.
    chunk = edges / *settings.force_chunks + (edges % *settings.force_chunks != 0);
  } else if (settings.chunk_mb) {
    // One MiB holds 1048576 / 24 = 43690 whole records.
    std::uint64_t bytes = 0;
    // A size past 64 bits of bytes holds every edge in one chunk.
    chunk = __builtin_mul_overflow(*settings.chunk_mb, std::uint64_t{1048576}, &bytes) ? edges
                                                                                         : bytes / sizeof(CsrSortRecord);
  }
  chunk = std::clamp<std::uint64_t>(chunk, 1, edges);
  std::uint64_t count = edges / chunk + (edges % chunk != 0);
  if (settings.force_chunks) count = std::min(count, *settings.force_chunks);
  return {chunk, count};
}

std::string csr_progress_seconds(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1fs", seconds);
  return text;
}

std::expected<MmapOrVec<CsrEntry>, IoError> csr_external_sort(std::span<const EdgeEndpoints> edges,
                                                               DiskDirection direction,
                                                               const std::filesystem::path& chunk_dir,
                                                               const std::filesystem::path& result_path,
                                                               const CsrSortOptions& options, CsrSortReport* report) {
  const auto started = SortClock::now();
  const std::uint64_t total = edges.size();
  // Edge indices are stored in 32 bits and must stay below kNoIndex, so the count is checked
  // before any file is created.
  if (total > kNoIndex) {
    return std::unexpected(mapped::io_error(mapped::IoErrorKind::InvalidInput,
                                            "cannot sort " + std::to_string(total) + " edges: edge indices end at " +
                                                std::to_string(kNoIndex - 1)));
  }
  // The inner maximum keeps the clamp's bounds valid for an empty edge list, which then takes the
  // single-chunk road and gives a result without entries.
  const std::uint64_t chunk_length = std::clamp<std::uint64_t>(options.chunk_records, 1, std::max<std::uint64_t>(total, 1));
  // With a fan-in of 1 a pass would leave as many runs as it found, and the merge loop would never
  // end.
  const std::uint64_t fan_in = std::max<std::uint64_t>(options.merge_fan_in, 2);
  const std::string label(options.label);
  CsrSortReport done;
  // The report is filled in only on success; after an error the caller's copy is unchanged.
  auto finish = [&](MmapOrVec<CsrEntry> result) {
    if (report != nullptr) *report = done;
    return result;
  };
  auto emit_into = [](MmapOrVec<CsrEntry>& result) {
    // The returned function refers to the array without owning it, so the array must outlive it.
    return [&result](const CsrSortRecord& record) { return append_to_array(result, CsrEntry{record.peer, record.edge}); };
  };

  std::vector<CsrSortRecord> chunk;
  if (total <= chunk_length) {
    chunk.reserve(total);
    sort_chunk(edges, 0, total, direction, chunk);
    auto result = create_array_file<CsrEntry>(result_path, total);
    if (!result) return std::unexpected(result.error());
    auto emit = emit_into(*result);
    for (const auto& record : chunk) {
      if (auto emitted = emit(record); !emitted) return std::unexpected(emitted.error());
    }
    if (options.progress != nullptr) {
      *options.progress << "      " << label << ' ' << options.single_chunk_words << ": "
                        << csr_progress_seconds(seconds_since(started)) << '\n';
    }
    return finish(std::move(*result));
  }

  // Reserving the full length once keeps the buffer from growing by reallocation, which would
  // briefly hold two copies.
  chunk.reserve(chunk_length);
  std::vector<SortedRun> runs;
  // 10 edges with a chunk length of 4 give the ranges [0, 4), [4, 8) and [8, 10).
  for (std::uint64_t begin = 0; begin < total; begin += chunk_length) {
    const auto end = std::min(begin + chunk_length, total);
    sort_chunk(edges, begin, end, direction, chunk);
    SortedRun run{chunk_dir / chunk_file_name(label, 0, runs.size()), {}};
    auto file = create_array_file<CsrSortRecord>(run.path, chunk.size());
    if (!file) return std::unexpected(file.error());
    run.records = std::move(*file);
    for (const auto& record : chunk) {
      if (auto appended = append_to_array(run.records, record); !appended) return std::unexpected(appended.error());
    }
    runs.push_back(std::move(run));
  }
  // Swapping with an empty vector gives the chunk's memory back before the merge; clear() would
  // keep it allocated.
  std::vector<CsrSortRecord>().swap(chunk);
  done.chunks = runs.size();
  if (options.progress != nullptr) {
    *options.progress << "      " << label << " sort " << runs.size()
                      << " chunks: " << csr_progress_seconds(seconds_since(started)) << '\n';
  }

  const auto merge_started = SortClock::now();
  // Passes over groups of consecutive runs keep every merged run a range of ascending edge indices, so the
  // tie rule of the heap still yields edge order.
  while (runs.size() > fan_in) {
    // 130 runs with a fan-in of 64 are merged in groups of 64, 64 and 2; the 3 runs left go to the
    // final merge, so the report shows 2 passes.
    ++done.merge_passes;
    std::vector<SortedRun> merged;
    for (std::size_t first = 0; first < runs.size(); first += fan_in) {
      const auto count = std::min<std::size_t>(fan_in, runs.size() - first);
      // The group is a view into `runs`, which must not change until the whole pass is done.
      const std::span<const SortedRun> group(runs.data() + first, count);
      std::uint64_t length = 0;
      for (const auto& run : group) length += run.records.len();
      SortedRun out{chunk_dir / chunk_file_name(label, done.merge_passes, merged.size()), {}};
      auto file = create_array_file<CsrSortRecord>(out.path, length);
      if (!file) return std::unexpected(file.error());
      out.records = std::move(*file);
      if (auto ok = merge_runs(group, [&](const CsrSortRecord& record) { return append_to_array(out.records, record); }); !ok) {
        return std::unexpected(ok.error());
      }
      merged.push_back(std::move(out));
    }
    // The inputs go only after the whole pass has been written, so the chunk directory needs room
    // for two copies of the records.
    if (auto removed = remove_runs(runs); !removed) return std::unexpected(removed.error());
    runs = std::move(merged);
  }

  auto result = create_array_file<CsrEntry>(result_path, total);
  if (!result) return std::unexpected(result.error());
  // The final merge into the result counts as a pass too, so a sort with chunk files reports at
  // least 1.
  ++done.merge_passes;
  if (auto ok = merge_runs(runs, emit_into(*result)); !ok) return std::unexpected(ok.error());
  if (auto removed = remove_runs(runs); !removed) return std::unexpected(removed.error());
  if (options.progress != nullptr) {
    *options.progress << "      " << label << " merge: " << csr_progress_seconds(seconds_since(merge_started)) << '\n';
  }
  return finish(std::move(*result));
}

std::expected<MmapOrVec<CsrEntry>, IoError> in_edges_chunked_sort(std::span<const EdgeEndpoints> edges,
                                                                   const std::filesystem::path& output_dir,
                                                                   CsrSortOptions options, CsrSortReport* report) {
  const auto chunk_dir = output_dir / "_in_sort";
  // With an error code the filesystem calls report failures through it instead of throwing; a
  // directory that already exists is not an error.
  std::error_code code;
  std::filesystem::create_directories(chunk_dir, code);
  if (code) return std::unexpected(with_file("creating", chunk_dir, IoError::from_errno(code.value())));
  // `options` is a copy, so these changes do not reach the caller.
  options.label = "in";
  options.single_chunk_words = "sort single-chunk";
  auto sorted = csr_external_sort(edges, DiskDirection::Incoming, chunk_dir, output_dir / kInEdgesFile, options, report);
  if (!sorted) return sorted;
  std::filesystem::remove_all(chunk_dir, code);
  // A directory that is already gone is what the removal was after, so that code is not treated as
  // a failure.
  if (code && code != std::errc::no_such_file_or_directory) {
    return std::unexpected(with_file("removing", chunk_dir, IoError::from_errno(code.value())));
  }
  return sorted;
}

}  // namespace tessel::graph::storage::disk
