#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "graph/storage/disk/disk_records.hpp"
#include "graph/storage/mapped/io_error.hpp"
#include "graph/storage/mapped/mmap_or_vec.hpp"

// Ordering one direction of a disk graph's edges into CSR order without holding them all in memory: the
// edge list is cut into chunks of consecutive edge indices, each chunk is sorted in memory and spilled to a
// chunk file, and the chunk files are merged through a min-heap. Because chunks cover ascending ranges of
// edge indices and heap ties go to the lower chunk, the merged order is (key node, connection type, edge
// index), all ascending, whatever the chunk length: exactly the order of one in-memory sort.
namespace tessel::graph::storage::disk {

using mapped::IoError;

// Element of the in-memory chunk and of the chunk files (little-endian, 24 bytes).
struct CsrSortRecord {
  std::uint32_t key_node = 0;  // target for incoming entries, source for outgoing ones
  std::uint32_t reserved = 0;  // always 0
  std::uint64_t connection_type = 0;
  std::uint32_t peer = 0;  // the other endpoint
  std::uint32_t edge = 0;
  bool operator==(const CsrSortRecord&) const = default;
};
static_assert(sizeof(CsrSortRecord) == 24 && std::is_trivially_copyable_v<CsrSortRecord>);

// The chunk settings a build reads from its environment: each a positive number, or absent.
struct CsrChunkSettings {
  std::optional<std::uint64_t> chunk_mb;      // chunk size in MiB of records
  std::optional<std::uint64_t> force_chunks;  // cut each direction into this many chunks
};

// A positive unsigned decimal number (digits, an optional leading "+", no overflow), or absent: a text
// that is not such a number, and 0, both leave the setting unset.
std::optional<std::uint64_t> parse_chunk_setting(std::optional<std::string_view> text);
// From TESSEL_CSR_CHUNK_MB and TESSEL_CSR_FORCE_CHUNKS.
CsrChunkSettings csr_chunk_settings_from_env();

// Records per chunk without settings: 12288 MiB of 24-byte records.
inline constexpr std::uint64_t kDefaultChunkRecords = 536870912;
// Records per chunk of the incoming sort of the partitioned build without settings: 5120 MiB of records.
inline constexpr std::uint64_t kDefaultInSortChunkRecords = 223696213;
// Chunks merged at once. Every chunk being merged holds an open file and a mapping, so a merge of more
// chunks than this runs in passes, each pass merging groups of consecutive chunks into longer ones.
inline constexpr std::uint64_t kDefaultMergeFanIn = 64;

struct CsrSortPlan {
  std::uint64_t chunk_records = 0;  // C, at least 1
  std::uint64_t chunk_count = 0;    // K
};

// C and K for `edges` edges: with force_chunks F, C = ceil(E / F) and K = min(ceil(E / C), F); otherwise C
// is chunk_mb MiB of records (`default_chunk` when absent), K = ceil(E / C); then C = min(C, E).
CsrSortPlan csr_sort_plan(const CsrChunkSettings& settings, std::uint64_t edges,
                          std::uint64_t default_chunk = kDefaultChunkRecords);

struct CsrSortOptions {
  std::uint64_t chunk_records = kDefaultChunkRecords;  // records sorted in memory at once (0 counts as 1)
  std::uint64_t merge_fan_in = kDefaultMergeFanIn;     // below 2 counts as 2
  std::string_view label = "out";                      // names the chunk files and the progress lines
  std::string_view single_chunk_words = "single-chunk sort+write";  // the one-chunk line's words after the label
  std::ostream* progress = nullptr;                    // progress lines, only when given
};

// What a sort did, for its caller's checks and benchmarks.
struct CsrSortReport {
  std::uint64_t chunks = 0;        // chunk files written (0: the single-chunk road)
  std::uint64_t merge_passes = 0;  // merges run over chunk files, the last one into the result
};

// Sorts one direction of `edges` (entry i is edge i) into a new result file of `edges.size()` entries,
// created exclusively at `result_path`; an endpoint of 0xFFFFFFFF sorts after every node. Chunk files are
// created exclusively in `chunk_dir` (which must exist) as "chunk_<label>_<k>.bin" and removed after the
// merge. On failure nothing is removed, so the error's file stays for inspection.
std::expected<mapped::MmapOrVec<CsrEntry>, IoError> csr_external_sort(std::span<const EdgeEndpoints> edges,
                                                                      DiskDirection direction,
                                                                      const std::filesystem::path& chunk_dir,
                                                                      const std::filesystem::path& result_path,
                                                                      const CsrSortOptions& options,
                                                                      CsrSortReport* report = nullptr);

// The incoming direction of `edges` into "in_edges.bin" of `output_dir`, its chunk files in the directory
// "_in_sort" made there first (even for one chunk) and removed with everything in it after the merge. The
// label is "in" and the one-chunk progress line reads "in sort single-chunk", whatever `options` hold.
std::expected<mapped::MmapOrVec<CsrEntry>, IoError> in_edges_chunked_sort(std::span<const EdgeEndpoints> edges,
                                                                          const std::filesystem::path& output_dir,
                                                                          CsrSortOptions options,
                                                                          CsrSortReport* report = nullptr);

// Seconds with one decimal and the letter s ("12.3s"), as every progress line of a build prints them.
std::string csr_progress_seconds(double seconds);

}  // namespace tessel::graph::storage::disk
