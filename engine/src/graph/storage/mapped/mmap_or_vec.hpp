#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <filesystem>
#include <string>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "graph/storage/mapped/filled_array.hpp"
#include "graph/storage/mapped/io_error.hpp"
#include "graph/storage/mapped/mapped_file.hpp"
#include "graph/storage/growth/storage_growth_meter.hpp"
#include "error/internal_fault.hpp"

namespace tessel::graph::storage::mapped {

// A vector of fixed-width elements held either on the heap or in a shared mapping of a file, with the
// same element operations in both states, so that the code above it never asks where the data lives.
//
// File-backed state: the file is a raw array of elements (element i at byte i x W, no header); only the
// first `len()` elements exist, the rest of the file is slack. The logical length is not stored in the
// file: whoever persists the vector records it and hands it back to `open`.
// Invariants: len <= capacity; a non-empty file-backed vector is mapped and the mapping covers the
// whole file.
//
// A vector opened with `MapAccess::read_only` never writes its file: the first write turns it into a
// heap copy of its elements.
template <class T>
class MmapOrVec {
  static_assert(std::is_trivially_copyable_v<T>, "elements are raw bytes in a file");

 public:
  using value_type = T;
  static constexpr std::uint64_t kWidth = sizeof(T);
  // Files this vector creates or grows hold at least this many elements.
  static constexpr std::uint64_t kMinFileElements = 64;
  // Heap growth starts from room for this many elements.
  static constexpr std::size_t kMinHeapElements = 4;

  MmapOrVec() = default;
  MmapOrVec(MmapOrVec&&) noexcept = default;
  MmapOrVec& operator=(MmapOrVec&&) noexcept = default;
  // A copy is always a heap vector, whatever the source's state; the source's file is left alone.
  // A heap copy: counted for a write that makes one (see storage_growth_meter.hpp).
  MmapOrVec(const MmapOrVec& other) : heap_(other.as_span().begin(), other.as_span().end()) {
    StorageGrowthMeter::note(heap_.size() * sizeof(T));
  }
  MmapOrVec& operator=(const MmapOrVec& other) {
    if (this != &other) *this = MmapOrVec(other);
    return *this;
  }

  // A heap vector taking the array over as it is (see filled_array.hpp for what its producer keeps).
  static MmapOrVec from_heap(FilledArray<T> values) {
    MmapOrVec vector;
    vector.heap_ = std::move(values);
    return vector;
  }

  // A heap vector holding a copy of the values.
  static MmapOrVec from_vec(const std::vector<T>& values) {
    MmapOrVec vector;
    vector.heap_.assign(values.begin(), values.end());
    return vector;
  }

  // A new file of max(capacity, 64) zero elements, mapped read-write, with length 0.
  static std::expected<MmapOrVec, IoError> create_file(const std::filesystem::path& path, std::uint64_t capacity) {
    return create_sized(path, std::max(capacity, kMinFileElements), 0);
  }

  // The same, but `len` zero elements already exist.
  static std::expected<MmapOrVec, IoError> create_file_zeroed(const std::filesystem::path& path, std::uint64_t len) {
    return create_sized(path, std::max(len, kMinFileElements), len);
  }

  // As `create_file`, but only where no entry of that name exists (see `MappedFile::create_new`): for
  // files written once into a directory before they are published or moved into place.
  static std::expected<MmapOrVec, IoError> create_new_file(const std::filesystem::path& path, std::uint64_t capacity) {
    return create_sized(path, std::max(capacity, kMinFileElements), 0, true);
  }

  // Maps an existing file whose first `len` elements exist; a file shorter than that is refused.
  static std::expected<MmapOrVec, IoError> open(const std::filesystem::path& path, std::uint64_t len,
                                                MapAccess access) {
    auto file = MappedFile::open(path, access);
    if (!file) return std::unexpected(file.error());
    auto size = file->size();
    if (!size) return std::unexpected(size.error());
    if (*size / kWidth < len) {
      return std::unexpected(file_too_small_error(*size, len, kWidth));
    }
    file->shield_faults();
    if (auto mapped = file->remap(*size); !mapped) return std::unexpected(mapped.error());
    MmapOrVec vector;
    vector.file_.emplace(std::move(*file));
    vector.len_ = len;
    vector.capacity_ = *size / kWidth;
    return vector;
  }

  bool is_file_backed() const { return file_.has_value(); }
  bool is_mapped() const { return file_ && file_->is_mapped(); }
  // False only for a file-backed vector mapped read-only.
  bool is_writable() const { return !file_ || file_->writable(); }
  std::uint64_t len() const { return file_ ? len_ : heap_.size(); }
  bool empty() const { return len() == 0; }
  std::uint64_t capacity() const { return file_ ? capacity_ : heap_.capacity(); }
  const std::filesystem::path* backing_path() const { return file_ ? &file_->path() : nullptr; }
  // Gives the backing file a second name at `path` when it is mapped read-only and holds exactly the
  // elements (see `MappedFile::link_as`); false for a heap vector or a file that does not qualify.
  std::expected<bool, IoError> link_backing_file(const std::filesystem::path& path) const {
    if (!file_) return false;
    return file_->link_as(path, len_ * kWidth);
  }

  // An error naming the backing file when another process truncated it under the mapping (see
  // `MappedFile::check_intact`); a heap vector is always intact.
  std::expected<void, IoError> check_intact() const {
    if (!file_) return {};
    return file_->check_intact();
  }

  // Inlined into every reader: a bounds test and a load, the fault raised out of line.
  [[gnu::always_inline]] T get(std::uint64_t index) const {
    if (index >= len()) [[unlikely]] raise_out_of_bounds();
    return data()[index];
  }

  void set(std::uint64_t index, T value) {
    if (index >= len()) [[unlikely]] raise_out_of_bounds();
    detach_read_only();
    mutable_data()[index] = value;
  }

  // Appends one element. On failure the vector is unchanged (a file may keep a new, longer length).
  std::expected<void, IoError> push(T value) {
    detach_read_only();
    if (!file_) {
      try {
        if (heap_.size() == heap_.capacity()) heap_.reserve(std::max(kMinHeapElements, heap_.size() * 2));
        heap_.push_back(value);
      } catch (const std::exception& failure) {
        return std::unexpected(io_error(IoErrorKind::Other, std::string("heap reserve failed: ") + failure.what()));
      }
      return {};
    }
    if (len_ == UINT64_MAX) return std::unexpected(io_error(IoErrorKind::InvalidInput, "mmap length overflow"));
    const std::uint64_t need = len_ + 1;
    if (need > capacity_) {
      if (auto grown = grow_file(need); !grown) return grown;
    } else if (!file_->is_mapped()) {
      error::raise_internal_fault("positive capacity must be mapped");
    }
    mutable_data()[len_] = value;
    len_ = need;
    return {};
  }

  // Heap state: room for at least `capacity` elements; a file-backed vector is left alone.
  void reserve(std::size_t capacity) {
    if (!file_) heap_.reserve(capacity);
  }

  // Lowers the length to min(len, n); a file keeps its length, mapping and capacity.
  void truncate(std::uint64_t n) {
    if (file_) {
      len_ = std::min(len_, n);
    } else if (n < heap_.size()) {
      heap_.resize(n);
    }
  }

  std::span<const T> as_span() const { return {data(), static_cast<std::size_t>(len())}; }
  std::span<const std::uint8_t> as_bytes() const {
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(len(), kWidth, &bytes)) {
      error::raise_internal_fault("validated MmapOrVec length must fit its address space");
    }
    return {reinterpret_cast<const std::uint8_t*>(data()), static_cast<std::size_t>(bytes)};
  }

  std::vector<T> to_vec() const {
    const auto view = as_span();
    return {view.begin(), view.end()};
  }

  // Copies of elements [start, end); each read as `get` reads it.
  std::vector<T> range_to_vec(std::uint64_t start, std::uint64_t end) const {
    std::vector<T> out;
    for (std::uint64_t i = start; i < end; ++i) out.push_back(get(i));
    return out;
  }

  // Writes the elements to `path` as a raw array file. When `path` is the backing file itself the file
  // is trimmed in place instead.
  std::expected<void, IoError> save_to(const std::filesystem::path& path) {
    if (!file_) return write_whole_file(path, reinterpret_cast<const std::uint8_t*>(heap_.data()), heap_.size() * kWidth);
    if (path == file_->path()) return trim_file();
    if (auto flushed = file_->flush_sync(); !flushed) return flushed;
    if (!file_->is_mapped()) return write_whole_file(path, nullptr, 0);
    const auto bytes = as_bytes();
    return write_whole_file(path, bytes.data(), bytes.size());
  }

  // Makes the backing file exactly `len` elements long and the capacity exactly `len`.
  std::expected<void, IoError> trim_file() {
    if (!file_) return {};
    if (auto flushed = file_->flush_sync(); !flushed) return flushed;
    auto bytes = byte_length(len_);
    if (!bytes) return std::unexpected(bytes.error());
    if (*bytes > 0) {
      if (auto mapped = file_->remap(*bytes); !mapped) {
        return std::unexpected(remap_failed_error("trim", file_->path(), mapped.error()));
      }
    } else {
      file_->unmap();
    }
    capacity_ = len_;
    return file_->set_length(*bytes);
  }

  // Turns a heap vector into a file-backed one at `path` (max(len, 64) elements long); a file-backed
  // vector is left unchanged. On failure the vector stays on the heap; a created file stays on disk.
  std::expected<void, IoError> spill_to_file(const std::filesystem::path& path) {
    if (file_) return {};
    const std::uint64_t capacity = std::max<std::uint64_t>(heap_.size(), kMinFileElements);
    auto file = MappedFile::create(path);
    if (!file) return std::unexpected(file.error());
    auto bytes = byte_length(capacity);
    if (!bytes) return std::unexpected(bytes.error());
    if (auto sized = file->set_length(*bytes); !sized) return sized;
    file->shield_faults();
    if (auto mapped = file->remap(*bytes); !mapped) return mapped;
    if (!heap_.empty()) std::memcpy(file->data(), heap_.data(), heap_.size() * kWidth);
    if (auto flushed = file->flush_async(); !flushed) return flushed;
    len_ = heap_.size();
    capacity_ = capacity;
    file_.emplace(std::move(*file));
    FilledArray<T>().swap(heap_);
    return {};
  }

  // A second, independent vector over the same data: a heap copy, or the same file through a new
  // handle and a new shared mapping (writes through either are seen by the other).
  std::expected<MmapOrVec, IoError> try_clone(std::string_view label) const {
    if (!file_) return MmapOrVec(*this);
    auto wrap = [&](const IoError& inner) { return clone_failed_error(label, inner); };
    auto file = file_->duplicate();
    if (!file) return std::unexpected(wrap(file.error()));
    auto bytes = byte_length(capacity_);
    if (!bytes) return std::unexpected(wrap(bytes.error()));
    if (auto mapped = file->remap(*bytes); !mapped) return std::unexpected(wrap(mapped.error()));
    MmapOrVec clone;
    clone.file_.emplace(std::move(*file));
    clone.len_ = len_;
    clone.capacity_ = capacity_;
    return clone;
  }

 private:
  static std::expected<std::uint64_t, IoError> byte_length(std::uint64_t elements) {
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(elements, kWidth, &bytes)) {
      return std::unexpected(
          io_error(IoErrorKind::InvalidInput, "mmap element count exceeds addressable byte length"));
    }
    return bytes;
  }

  static std::expected<MmapOrVec, IoError> create_sized(const std::filesystem::path& path, std::uint64_t capacity,
                                                        std::uint64_t len, bool exclusive = false) {
    auto bytes = byte_length(capacity);
    if (!bytes) return std::unexpected(bytes.error());
    auto file = exclusive ? MappedFile::create_new(path) : MappedFile::create(path);
    if (!file) return std::unexpected(file.error());
    if (auto sized = file->set_length(*bytes); !sized) return std::unexpected(sized.error());
    file->shield_faults();
    if (auto mapped = file->remap(*bytes); !mapped) return std::unexpected(mapped.error());
    MmapOrVec vector;
    vector.file_.emplace(std::move(*file));
    vector.len_ = len;
    vector.capacity_ = capacity;
    return vector;
  }

  // Capacities run 64, 128, 256, ... from an empty file; each growth extends the file and maps the
  // whole file afresh (the old mapping stays in place when the new one cannot be made).
  std::expected<void, IoError> grow_file(std::uint64_t need) {
    if (static_cast<std::int64_t>(capacity_) < 0) {
      return std::unexpected(io_error(IoErrorKind::InvalidInput, "mmap capacity overflow"));
    }
    // capacity_ is below 2^63 here, so doubling it cannot wrap.
    const std::uint64_t capacity = std::max({need, capacity_ * 2, kMinFileElements});
    auto bytes = byte_length(capacity);
    if (!bytes) return std::unexpected(bytes.error());
    if (auto sized = file_->set_length(*bytes); !sized) return sized;
    if (auto mapped = file_->remap(*bytes); !mapped) {
      return std::unexpected(remap_failed_error("mmap", file_->path(), mapped.error()));
    }
    capacity_ = capacity;
    return {};
  }

  // A read-only mapping is never written: the vector becomes a heap copy of its elements first.
  void detach_read_only() {
    if (file_ && !file_->writable()) *this = MmapOrVec(*this);
  }

  [[gnu::always_inline]] const T* data() const {
    if (!file_) return heap_.data();
    if (!file_->is_mapped()) [[unlikely]] {
      if (len_ > 0) raise_unmapped();
      return nullptr;
    }
    return reinterpret_cast<const T*>(file_->data());
  }
  [[noreturn, gnu::cold, gnu::noinline]] static void raise_out_of_bounds() {
    error::raise_internal_fault("MmapOrVec index out of bounds");
  }
  [[noreturn, gnu::cold, gnu::noinline]] static void raise_unmapped() {
    error::raise_internal_fault("non-empty MmapOrVec must be mapped");
  }
  T* mutable_data() { return const_cast<T*>(data()); }

  FilledArray<T> heap_;
  std::optional<MappedFile> file_;
  std::uint64_t len_ = 0;
  std::uint64_t capacity_ = 0;
};

// An element of a vector of (first, second) pairs of unsigned 32-bit numbers.
struct U32Pair {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
};

// The first halves of pairs [start, end) whose second half is not all ones, then those of `extra`.
std::vector<std::uint32_t> collect_live_pairs(const MmapOrVec<U32Pair>& pairs, std::uint64_t start, std::uint64_t end,
                                              std::span<const U32Pair> extra = {});

}  // namespace tessel::graph::storage::mapped
