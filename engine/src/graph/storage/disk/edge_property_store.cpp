/*
 * Keeps edge property lists in two files, a heap of encoded lists and a table of offsets into it,
 * under an in-memory overlay of changes. Reads ask the overlay first and decode from the mapped
 * base only when it has no entry for the edge; puts and removals touch the overlay alone. Writing
 * merges both into new files, after which the store has to be opened again to read what was
 * written. The save and recorded-open functions at the end tie the files to the graph's metadata,
 * which holds their lengths and checksums.
 */
#include "graph/storage/disk/edge_property_store.hpp"

#include <sys/stat.h>

#include <string>
#include <system_error>

#include "graph/storage/disk/disk_graph_meta.hpp"
#include "graph/storage/disk/generation_layout.hpp"
#include "graph/storage/mapped/file_checksum.hpp"
#include "graph/storage/mapped/mapped_file.hpp"

namespace tessel::graph::storage::disk {
namespace {

IoError invalid_offsets(const std::filesystem::path& path, const std::string& detail) {
  return mapped::io_error(IoErrorKind::InvalidData, "invalid edge property offsets '" + path.string() + "': " + detail);
}

// Every entry must lie within the heap's used bytes and none may lie before its predecessor, so a slice is
// always a range of the heap.
std::expected<void, IoError> check_offsets(const std::filesystem::path& path, std::span<const std::uint64_t> offsets,
                                           std::uint64_t heap_len) {
  // Starting from 0 lets the first entry pass the order check whatever its value, so the message
  // below never names an entry before the first. Equal neighbours are allowed and mean an edge
  // without a list: with a 9-byte heap, 0, 5, 5, 9 passes, while 0, 5, 3 fails at entry 2.
  std::uint64_t previous = 0;
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    const std::uint64_t at = offsets[i];
    if (at > heap_len) {
      return std::unexpected(invalid_offsets(path, "entry " + std::to_string(i) + " (" + std::to_string(at) +
                                                       ") lies past the heap's " + std::to_string(heap_len) + " bytes"));
    }
    if (at < previous) {
      return std::unexpected(invalid_offsets(path, "entry " + std::to_string(i) + " (" + std::to_string(at) +
                                                       ") lies before entry " + std::to_string(i - 1) + " (" +
                                                       std::to_string(previous) + ")"));
    }
    previous = at;
  }
  return {};
}

// A failed stat, whatever its cause, counts as no offsets file, and the open then gives a store
// without a base instead of an error.
bool offsets_file_examinable(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

std::uint64_t size_or_zero(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || info.st_size < 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

// The suffix is appended to the whole file name, so the temporary lies in the same directory as
// its target and the later rename stays within one filesystem.
std::filesystem::path temporary_of(const std::filesystem::path& path) {
  auto temporary = path;
  temporary += ".tmp";
  return temporary;
}

// A fresh file beside `path`: a leftover temporary is unlinked first (never written through).
std::expected<void, IoError> write_temporary(const std::filesystem::path& temporary, const std::uint8_t* bytes,
                                             std::uint64_t length) {
  if (auto removed = remove_file_if_exists(temporary); !removed) {
    return std::unexpected(mapped::io_error_with_context("removing", temporary, removed.error()));
  }
  if (auto written = mapped::write_new_file(temporary, bytes, length); !written) {
    return std::unexpected(mapped::io_error_with_context("writing", temporary, written.error()));
  }
  return {};
}

std::expected<void, IoError> rename_onto(const std::filesystem::path& temporary, const std::filesystem::path& path) {
  std::error_code code;
  std::filesystem::rename(temporary, path, code);
  if (code) return std::unexpected(mapped::io_error_with_context("renaming", temporary, IoError::from_errno(code.value())));
  return {};
}

// Tells whether the store's base is mapped from this very offsets file. Paths are compared as
// written, not resolved, so the same file reached by another spelling does not match; a base held
// in memory does not match either.
bool store_maps(const EdgePropertyStore& store, const std::filesystem::path& offsets_path) {
  if (!store.base || !store.base->offsets.is_file_backed()) return false;
  const auto* backing = store.base->offsets.backing_path();
  return backing != nullptr && *backing == offsets_path;
}

}  // namespace

std::expected<EdgePropertyStore, IoError> edge_property_store_open(const std::filesystem::path& directory,
                                                                   std::uint64_t offsets_len, std::uint64_t heap_len) {
  const auto offsets_path = directory / kEdgePropOffsetsFile;
  const auto heap_path = directory / kEdgePropHeapFile;
  EdgePropertyStore store;
  // A recorded length of 0 is how a graph without edge properties looks: the store comes back
  // without a base and answers from its overlay alone.
  if (!offsets_file_examinable(offsets_path) || offsets_len == 0) return store;
  auto base = std::make_shared<EdgePropertyBase>();
  auto offsets = mapped::MmapOrVec<std::uint64_t>::open(offsets_path, offsets_len, mapped::MapAccess::read_only);
  if (!offsets) return std::unexpected(mapped::io_error_with_context("opening", offsets_path, offsets.error()));
  base->offsets = std::move(*offsets);
  auto heap = mapped::MmapByteBuffer::open(heap_path, heap_len, mapped::MapAccess::read_only);
  if (!heap) return std::unexpected(mapped::io_error_with_context("opening", heap_path, heap.error()));
  base->heap = std::move(*heap);
  // Checked before the base is put into the store, because slices are cut straight from these
  // offsets. The pass reads the whole table once; the lists themselves are decoded only when an
  // edge is read.
  if (auto checked = check_offsets(offsets_path, base->offsets.as_span(), base->heap.len()); !checked) {
    return std::unexpected(checked.error());
  }
  store.base = std::move(base);
  return store;
}

std::optional<std::span<const std::uint8_t>> edge_property_store_slice(const EdgePropertyBase& base, std::uint32_t edge) {
  // An edge's list runs from its own offset to the next one, so the table needs one entry more
  // than there are edges. With offsets 0, 5, 5, 9, edge 0 has bytes 0 to 5, edge 1 an empty slice,
  // edge 2 bytes 5 to 9, and edge 3 is out of range. The sum is taken in 64 bits, so the largest
  // edge number does not wrap to 0.
  if (std::uint64_t{edge} + 1 >= base.offsets.len()) return std::nullopt;
  const auto offsets = base.offsets.as_span();
  const std::uint64_t start = offsets[edge];
  const std::uint64_t end = offsets[edge + 1];
  const auto heap = base.heap.bytes();
  // The open checked the offsets; a range outside the heap still never leaves it.
  if (start >= end || end > heap.size()) return std::span<const std::uint8_t>{};
  return heap.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::expected<std::optional<EdgePropertyListRef>, IoError> edge_property_store_read(const EdgePropertyStore& store,
                                                                                    std::uint32_t edge) {
  // An overlay entry settles the answer either way: one with a list replaces the stored list, and
  // one without marks a removal and must stop the lookup here, or the base's old list would
  // reappear.
  if (const auto entry = store.overlay.find(edge); entry != store.overlay.end()) {
    if (!entry->second) return std::nullopt;
    return EdgePropertyListRef::lent(*entry->second);
  }
  if (!store.base) return std::nullopt;
  const auto bytes = edge_property_store_slice(*store.base, edge);
  if (!bytes || bytes->empty()) return std::nullopt;
  auto decoded = edge_properties_decode(*bytes);
  if (!decoded) {
    const auto* heap_path = store.base->heap.backing_path();
    return std::unexpected(mapped::io_error(
        IoErrorKind::InvalidData, "invalid edge properties of edge " + std::to_string(edge) + " in '" +
                                      (heap_path != nullptr ? heap_path->string() : std::string(kEdgePropHeapFile)) +
                                      "': " + decoded.error().message()));
  }
  // An encoded list of zero pairs still takes up bytes in the heap, so it gets past the
  // empty-slice test; it is reported like an edge with no list at all.
  if (decoded->empty()) return std::nullopt;
  return EdgePropertyListRef::owned(std::move(*decoded));
}

// Folds a read error into "no properties". A caller that must tell a damaged list from an absent
// one has to use edge_property_store_read().
std::optional<EdgePropertyListRef> edge_property_store_get(const EdgePropertyStore& store, std::uint32_t edge) {
  auto read = edge_property_store_read(store, edge);
  if (!read) return std::nullopt;
  return std::move(*read);
}

void edge_property_store_put(EdgePropertyStore& store, std::uint32_t edge, EdgePropertyList list) {
  // An empty list is stored as a removal, so that having no properties takes one form in the
  // overlay.
  if (list.empty()) return edge_property_store_remove(store, edge);
  store.overlay.insert_or_assign(edge, std::move(list));
}

void edge_property_store_remove(EdgePropertyStore& store, std::uint32_t edge) {
  // An edge the base covers needs a marker that hides its stored list; for one beyond the base,
  // dropping the overlay entry is enough, as nothing lies beneath it.
  if (store.base && edge < store.base->edge_count()) {
    store.overlay.insert_or_assign(edge, std::nullopt);
  } else {
    store.overlay.erase(edge);
  }
}

// Calls the encoder once per edge in ascending order, each call appending to the shared heap, and
// notes the heap's size before each call and after the last. Three edges encoding to 5, 0 and 4
// bytes give the offsets 0, 5, 5, 9. An encoder must therefore only append, and may append nothing
// for an edge without properties. With `empty` set it is not called, and both files are written
// with no bytes.
std::expected<void, IoError> edge_property_files_write(const std::filesystem::path& directory, std::uint32_t edge_count,
                                                       const EdgePropertyEncoder& encode, bool empty) {
  const auto offsets_path = directory / kEdgePropOffsetsFile;
  const auto heap_path = directory / kEdgePropHeapFile;
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint8_t> heap;
  if (!empty) {
    offsets.reserve(std::size_t{edge_count} + 1);
    for (std::uint32_t edge = 0; edge < edge_count; ++edge) {
      offsets.push_back(heap.size());
      encode(edge, heap);
    }
    offsets.push_back(heap.size());
  }
  const auto offsets_temporary = temporary_of(offsets_path);
  const auto heap_temporary = temporary_of(heap_path);
  // Both temporaries are written while the list is being built, before the loop looks at either
  // result; no rename happens unless both succeeded, so a failed write leaves the files under the
  // final names untouched.
  for (auto written : {write_temporary(offsets_temporary, reinterpret_cast<const std::uint8_t*>(offsets.data()),
                                       offsets.size() * sizeof(std::uint64_t)),
                       write_temporary(heap_temporary, heap.data(), heap.size())}) {
    if (!written) return written;
  }
  if (auto renamed = rename_onto(offsets_temporary, offsets_path); !renamed) return renamed;
  if (auto renamed = rename_onto(heap_temporary, heap_path); !renamed) return renamed;
  // Failing to remove the legacy file does not fail the write, since the new files are already in
  // place.
  std::error_code ignored;
  std::filesystem::remove(directory / kLegacyEdgePropertiesFile, ignored);
  return {};
}

std::expected<void, IoError> edge_property_store_write(EdgePropertyStore& store, const std::filesystem::path& directory,
                                                       std::uint32_t edge_count) {
  const bool same_file = store_maps(store, directory / kEdgePropOffsetsFile);
  // A base with edges counts as having lists even if the overlay removes all of them; the result
  // is then a full table of equal offsets over an empty heap, not two empty files.
  bool any_list = store.base && store.base->edge_count() > 0;
  for (const auto& [edge, entry] : store.overlay) any_list = any_list || entry.has_value();
  // The files are renamed over, so a base mapping them keeps reading the old ones; it is let go all the
  // same, as the written state is read only after the owner opens the store again.
  std::shared_ptr<const EdgePropertyBase> base = store.base;
  if (same_file) store.base.reset();
  // A view of the base with an empty overlay. The encoder below consults the real overlay itself
  // and turns to this view only for edges without an entry there. It also shares ownership of the
  // base, which keeps the mapping alive during the write after the store has let go of it.
  const EdgePropertyStore reading{{}, base};
  auto written = edge_property_files_write(
      directory, edge_count,
      [&](std::uint32_t edge, std::vector<std::uint8_t>& heap) {
        const auto entry = store.overlay.find(edge);
        if (entry != store.overlay.end()) {
          if (entry->second) edge_properties_encode(*entry->second, heap);
          return;
        }
        if (auto stored = edge_property_store_get(reading, edge)) edge_properties_encode(stored->list(), heap);
      },
      !any_list);
  if (!written) return written;
  store.overlay.clear();
  return {};
}

// The first number counts offset entries and the second counts heap bytes, the units
// edge_property_store_open() expects: an offsets file of 32 bytes gives 4, enough for three edges.
// A missing file gives 0.
std::pair<std::uint64_t, std::uint64_t> edge_property_store_file_sizes(const std::filesystem::path& directory) {
  return {size_or_zero(directory / kEdgePropOffsetsFile) / sizeof(std::uint64_t), size_or_zero(directory / kEdgePropHeapFile)};
}

// The data files come first and the metadata last, because the recorded lengths and checksums are
// taken from the files as they lie on disk.
std::expected<void, IoError> edge_property_files_save(const std::filesystem::path& graph_dir, std::uint32_t edge_count,
                                                      const EdgePropertyEncoder& encode, bool empty) {
  const auto data_dir = graph_dir / "seg_000";
  if (auto written = edge_property_files_write(data_dir, edge_count, encode, empty); !written) return written;
  auto meta = read_disk_graph_meta(graph_dir);
  if (!meta) return std::unexpected(meta.error());
  const auto [offsets_len, heap_len] = edge_property_store_file_sizes(data_dir);
  meta->edge_properties_meta = EdgePropertyStoreMeta{offsets_len, heap_len};
  // Read back once: the files were streamed out by the encoder, and the checksum is of what lies on disk.
  for (const auto& [file, length] : {std::pair{kEdgePropOffsetsFile, offsets_len * sizeof(std::uint64_t)},
                                     std::pair{kEdgePropHeapFile, heap_len}}) {
    const std::string name = std::string("seg_000/") + file;
    // An empty file has no checksum entry, so one left from an earlier save must be erased or it
    // would describe contents that are gone.
    if (length == 0) {
      meta->file_checksums.erase(name);
      continue;
    }
    auto crc = mapped::file_prefix_crc32(data_dir / file, length);
    if (!crc) return std::unexpected(crc.error());
    meta->file_checksums.insert_or_assign(name, *crc);
  }
  if (auto recorded = write_disk_graph_meta(*meta, graph_dir); !recorded) {
    return std::unexpected(mapped::io_error_with_context("writing", graph_dir / kDiskMetaFileName, recorded.error()));
  }
  return {};
}

std::expected<EdgePropertyStore, IoError> edge_property_store_open_recorded(const std::filesystem::path& graph_dir) {
  auto meta = read_disk_graph_meta(graph_dir);
  if (!meta) return std::unexpected(meta.error());
  auto store = edge_property_store_open(graph_dir / "seg_000", meta->edge_properties_meta.offsets_len,
                                        meta->edge_properties_meta.heap_len);
  // Without a base no file was mapped, so there is nothing to compare with the recorded checksums.
  if (!store || !store->base) return store;
  // The heap is read only edge by edge later; its checksum is checked here, at the open, so that a fault is
  // an error of the open naming the file rather than a changed value served by some later statement.
  for (const auto& [file, bytes] : {std::pair{kEdgePropOffsetsFile, store->base->offsets.as_bytes()},
                                    std::pair{kEdgePropHeapFile, store->base->heap.bytes()}}) {
    if (auto intact = disk_graph_check_checksum(*meta, graph_dir, std::string("seg_000/") + file, bytes); !intact) {
      return std::unexpected(intact.error());
    }
  }
  return store;
}

}  // namespace tessel::graph::storage::disk
