#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "graph/storage/disk/edge_property_codec.hpp"
#include "graph/storage/mapped/byte_buffer.hpp"
#include "graph/storage/mapped/io_error.hpp"
#include "graph/storage/mapped/mmap_or_vec.hpp"

// The property lists of a disk graph's edges: two files of its data directory, mapped read-only when the
// graph is opened, and an overlay of every change since. "edge_prop_offsets.bin" holds E + 1 u64 heap
// positions for E edges (entry i is where edge i's list starts, entry E the heap length; equal neighbours
// mean no properties), "edge_prop_heap.bin" the encoded lists back to back in edge order. The files are
// never changed in place: a write produces both afresh, and the owner opens the store again from them.
namespace tessel::graph::storage::disk {

using mapped::IoError;
using mapped::IoErrorKind;

inline constexpr const char* kEdgePropOffsetsFile = "edge_prop_offsets.bin";
inline constexpr const char* kEdgePropHeapFile = "edge_prop_heap.bin";
// A store of an older layout; never read, deleted whenever the store is written.
inline constexpr const char* kLegacyEdgePropertiesFile = "edge_properties.bin.zst";

// The mapped files; immutable, shared by every copy of a store.
struct EdgePropertyBase {
  mapped::MmapOrVec<std::uint64_t> offsets;
  mapped::MmapByteBuffer heap;

  // The edges the files cover: one fewer than the offsets, 0 without any.
  std::uint32_t edge_count() const noexcept {
    return offsets.len() == 0 ? 0 : static_cast<std::uint32_t>(offsets.len() - 1);
  }
};

// An edge's current list: lent by the overlay (valid while the store is unchanged) or decoded and owned.
class EdgePropertyListRef {
 public:
  static EdgePropertyListRef lent(const EdgePropertyList& list) {
    EdgePropertyListRef ref;
    ref.lent_ = &list;
    return ref;
  }
  static EdgePropertyListRef owned(EdgePropertyList list) {
    EdgePropertyListRef ref;
    ref.owned_ = std::move(list);
    return ref;
  }
  const EdgePropertyList& list() const noexcept { return lent_ != nullptr ? *lent_ : owned_; }
  EdgePropertyList take() && { return lent_ != nullptr ? *lent_ : std::move(owned_); }

 private:
  const EdgePropertyList* lent_ = nullptr;
  EdgePropertyList owned_;
};

struct EdgePropertyStore {
  // An entry without a list is the removed marker: it hides the stored bytes of an edge the base covers.
  std::unordered_map<std::uint32_t, std::optional<EdgePropertyList>> overlay;
  std::shared_ptr<const EdgePropertyBase> base;
};

// Opens the store of a data directory with the sizes its metadata records. A missing offsets file, or
// `offsets_len` 0, gives an empty store. Files shorter than their sizes are refused (the heap with "File too
// small for byte buffer"), and so are offsets that run backwards or point past the heap's used bytes, so no
// later read leaves the heap. Errors name the file.
std::expected<EdgePropertyStore, IoError> edge_property_store_open(const std::filesystem::path& directory,
                                                                   std::uint64_t offsets_len, std::uint64_t heap_len);

// The stored bytes of one edge in the base; none past the base's edges.
std::optional<std::span<const std::uint8_t>> edge_property_store_slice(const EdgePropertyBase& base, std::uint32_t edge);

// The edge's current list: the overlay first, then the base. No list, an empty one and stored bytes that
// do not decode all read as none.
std::optional<EdgePropertyListRef> edge_property_store_get(const EdgePropertyStore& store, std::uint32_t edge);

// The same, but stored bytes that do not decode are an error naming the heap file and the edge.
std::expected<std::optional<EdgePropertyListRef>, IoError> edge_property_store_read(const EdgePropertyStore& store,
                                                                                    std::uint32_t edge);

// Replaces the edge's list; an empty list removes it.
void edge_property_store_put(EdgePropertyStore& store, std::uint32_t edge, EdgePropertyList list);
void edge_property_store_remove(EdgePropertyStore& store, std::uint32_t edge);

// Appends the encoding of one edge's list to the heap, or nothing for an edge without properties.
using EdgePropertyEncoder = std::function<void(std::uint32_t edge, std::vector<std::uint8_t>& heap)>;

// Writes the two files of `directory` for edges 0 .. edge_count - 1, each encoded by `encode`; deletes the
// older layout's file. Each file is written beside its target and renamed over it, so a file the target
// shares with a published generation (a linked segment) is never written through. Edge count 0 writes the
// single offset 0; `empty` writes both files empty.
std::expected<void, IoError> edge_property_files_write(const std::filesystem::path& directory, std::uint32_t edge_count,
                                                       const EdgePropertyEncoder& encode, bool empty = false);

// Writes the store's whole current state into `directory` (overlay and base merged) and empties the
// overlay; on an error the overlay stays as it was. A base mapping the target files is let go.
std::expected<void, IoError> edge_property_store_write(EdgePropertyStore& store, const std::filesystem::path& directory,
                                                       std::uint32_t edge_count);

// (`offsets_len`, `heap_len`) of the files in `directory`; a file that cannot be examined counts as 0.
std::pair<std::uint64_t, std::uint64_t> edge_property_store_file_sizes(const std::filesystem::path& directory);

// The store of a graph directory: the files of its "seg_000" written by `edge_property_files_write`, then
// their sizes recorded in the directory's metadata record (which must exist); and opened with the sizes
// that record states.
std::expected<void, IoError> edge_property_files_save(const std::filesystem::path& graph_dir, std::uint32_t edge_count,
                                                      const EdgePropertyEncoder& encode, bool empty);
std::expected<EdgePropertyStore, IoError> edge_property_store_open_recorded(const std::filesystem::path& graph_dir);

}  // namespace tessel::graph::storage::disk
