#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "graph/storage/mapped/filled_array.hpp"
#include "graph/storage/mapped/io_error.hpp"
#include "graph/storage/mapped/mapped_file.hpp"

namespace tessel::graph::storage::mapped {

// A byte string that grows at its end, held on the heap or in a shared mapping of a file. Carries the
// texts of string columns and the records of overflow bags; offset arrays kept elsewhere point into it.
//
// File-backed state: the meaningful bytes are the first `len()` of the file, the rest is slack. The
// owner records the used length and hands it back to `open`. Invariants: used <= capacity, and the
// mapping covers the whole file. A buffer mapped read-only becomes a heap copy before its first append.
class MmapByteBuffer {
 public:
  // Spill files hold at least this many bytes.
  static constexpr std::uint64_t kMinSpillBytes = 4096;

  MmapByteBuffer() = default;
  MmapByteBuffer(MmapByteBuffer&&) noexcept = default;
  MmapByteBuffer& operator=(MmapByteBuffer&&) noexcept = default;
  // A copy is always a heap buffer holding the used bytes.
  MmapByteBuffer(const MmapByteBuffer& other) : heap_(other.bytes().begin(), other.bytes().end()) {}
  MmapByteBuffer& operator=(const MmapByteBuffer& other);

  // A heap buffer taking the bytes over as they are (see filled_array.hpp for what their producer keeps).
  static MmapByteBuffer from_heap(FilledArray<std::uint8_t> bytes);
  // A heap buffer holding a copy of the bytes.
  static MmapByteBuffer from_vec(const std::vector<std::uint8_t>& bytes);
  // Maps an existing file whose first `used` bytes are meaningful; a shorter file is refused.
  static std::expected<MmapByteBuffer, IoError> open(const std::filesystem::path& path, std::uint64_t used,
                                                     MapAccess access);

  bool is_file_backed() const { return file_.has_value(); }
  bool is_writable() const { return !file_ || file_->writable(); }
  std::uint64_t len() const { return file_ ? used_ : heap_.size(); }
  std::uint64_t capacity() const { return file_ ? file_->mapped_bytes() : heap_.capacity(); }
  const std::filesystem::path* backing_path() const { return file_ ? &file_->path() : nullptr; }
  // An error naming the backing file when another process truncated it under the mapping (see
  // `MappedFile::check_intact`); a heap buffer is always intact.
  std::expected<void, IoError> check_intact() const {
    if (!file_) return {};
    return file_->check_intact();
  }

  // The used bytes; valid until the next append, spill or drop.
  std::span<const std::uint8_t> bytes() const;
  // Bytes [start, end) as text; the caller guarantees start <= end <= len().
  std::string_view text(std::uint64_t start, std::uint64_t end) const;

  // Appends and returns the offset at which the first appended byte lies (the old used length).
  std::expected<std::uint64_t, IoError> append(std::span<const std::uint8_t> data);
  std::expected<std::uint64_t, IoError> append(std::string_view text);
  // Heap state only: overwrites bytes in place when they lie within the used length.
  bool write_at(std::uint64_t offset, std::span<const std::uint8_t> data);
  // Heap state: room for at least `capacity` bytes; a file-backed buffer is left alone.
  void reserve(std::size_t capacity) {
    if (!file_) heap_.reserve(capacity);
  }
  // Lowers the used length (a file keeps its length).
  void truncate(std::uint64_t used);
  // Turns a heap buffer into a file-backed one at `path` (at least 4,096 bytes long); a file-backed
  // buffer is left unchanged. On failure the buffer stays on the heap.
  std::expected<void, IoError> spill_to_file(const std::filesystem::path& path);
  std::vector<std::uint8_t> to_vec() const;

 private:
  void detach_read_only();

  FilledArray<std::uint8_t> heap_;
  std::optional<MappedFile> file_;
  std::uint64_t used_ = 0;
};

}  // namespace tessel::graph::storage::mapped
