/*
 * Keeps a growing byte string in one of two states, told apart by whether `file_` is set: bytes in
 * `heap_`, or bytes in a file mapping with `used_` counting the meaningful ones. Opening or
 * spilling enters the file state, while copying yields heap bytes again. Reads go through
 * `bytes()`, which hides the difference. File errors come back as values, and a failed step leaves
 * the readable bytes as they were.
 */
#include "graph/storage/mapped/byte_buffer.hpp"

#include "error/internal_fault.hpp"

#include <algorithm>
#include <cstring>

namespace tessel::graph::storage::mapped {

MmapByteBuffer& MmapByteBuffer::operator=(const MmapByteBuffer& other) {
  if (this != &other) *this = MmapByteBuffer(other);
  return *this;
}

MmapByteBuffer MmapByteBuffer::from_heap(FilledArray<std::uint8_t> bytes) {
  MmapByteBuffer buffer;
  buffer.heap_ = std::move(bytes);
  return buffer;
}

MmapByteBuffer MmapByteBuffer::from_vec(const std::vector<std::uint8_t>& bytes) {
  MmapByteBuffer buffer;
  buffer.heap_.assign(bytes.begin(), bytes.end());
  return buffer;
}

std::expected<MmapByteBuffer, IoError> MmapByteBuffer::open(const std::filesystem::path& path, std::uint64_t used,
                                                            MapAccess access) {
  auto file = MappedFile::open(path, access);
  if (!file) return std::unexpected(file.error());
  auto size = file->size();
  if (!size) return std::unexpected(size.error());
  if (*size > kMaxFileLength) {
    return std::unexpected(io_error(IoErrorKind::InvalidData, "memory map length overflows isize"));
  }
  if (*size < used) return std::unexpected(io_error(IoErrorKind::InvalidData, "File too small for byte buffer"));
  // Maps the slack too, since `append` takes the mapped size as the room it may fill before
  // growing the file.
  if (auto mapped = file->remap(*size); !mapped) return std::unexpected(mapped.error());
  MmapByteBuffer buffer;
  buffer.file_.emplace(std::move(*file));
  buffer.used_ = used;
  return buffer;
}

std::span<const std::uint8_t> MmapByteBuffer::bytes() const {
  if (!file_) return heap_;
  return {file_->data(), static_cast<std::size_t>(used_)};
}

std::string_view MmapByteBuffer::text(std::uint64_t start, std::uint64_t end) const {
  const auto all = bytes();
  return {reinterpret_cast<const char*>(all.data()) + start, static_cast<std::size_t>(end - start)};
}

std::expected<std::uint64_t, IoError> MmapByteBuffer::append(std::string_view text) {
  return append(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::expected<std::uint64_t, IoError> MmapByteBuffer::append(std::span<const std::uint8_t> data) {
  // Must precede the state test below, because it can turn a file-backed buffer into a heap one.
  detach_read_only();
  if (!file_) {
    const std::uint64_t at = heap_.size();
    heap_.insert(heap_.end(), data.begin(), data.end());
    return at;
  }
  const std::uint64_t at = used_;
  const std::uint64_t need = used_ + data.size();
  // With 4,000 bytes used of 4,096 mapped, appending 200 needs 4,200 and grows the file to 8,400.
  if (need > file_->mapped_bytes()) {
    // Geometric growth: n appended bytes cost O(log n) extensions, each mapping the whole file anew.
    // A length past the largest file length is refused by set_length; doubling it could wrap.
    const std::uint64_t capacity = need > kMaxFileLength / 2 ? need : std::max(2 * need, 2 * file_->mapped_bytes());
    if (auto sized = file_->set_length(capacity); !sized) return std::unexpected(sized.error());
    if (auto mapped = file_->remap(capacity); !mapped) {
      return std::unexpected(remap_failed_error("mmap", file_->path(), mapped.error()));
    }
  }
  // The address is fetched after any remap, which may have moved the mapping.
  if (!data.empty()) std::memcpy(file_->data() + at, data.data(), data.size());
  used_ = need;
  return at;
}

bool MmapByteBuffer::write_at(std::uint64_t offset, std::span<const std::uint8_t> data) {
  if (file_) return false;
  std::uint64_t end = 0;
  if (__builtin_add_overflow(offset, data.size(), &end)) error::raise_internal_fault("byte buffer write range overflows");
  // A write may end exactly at the used length: in 10 bytes, offset 8 takes 2 bytes but not 3.
  if (end > heap_.size()) return false;
  std::copy(data.begin(), data.end(), heap_.begin() + static_cast<std::ptrdiff_t>(offset));
  return true;
}

void MmapByteBuffer::truncate(std::uint64_t used) {
  if (file_) {
    // The minimum keeps a larger argument from exposing slack as content.
    used_ = std::min(used_, used);
  } else if (used < heap_.size()) {
    heap_.resize(used);
  }
}

std::expected<void, IoError> MmapByteBuffer::spill_to_file(const std::filesystem::path& path) {
  if (file_) return {};
  // Ten heap bytes give a 4,096-byte file with `used_` at 10.
  const std::uint64_t length = std::max<std::uint64_t>(heap_.size(), kMinSpillBytes);
  auto file = MappedFile::create(path);
  if (!file) return std::unexpected(file.error());
  if (auto sized = file->set_length(length); !sized) return sized;
  if (auto mapped = file->remap(length); !mapped) return mapped;
  if (!heap_.empty()) std::memcpy(file->data(), heap_.data(), heap_.size());
  if (auto flushed = file->flush_async(); !flushed) return flushed;
  used_ = heap_.size();
  // The file stays local until every fallible step has passed, so the early returns above leave
  // `heap_` in charge.
  file_.emplace(std::move(*file));
  FilledArray<std::uint8_t>().swap(heap_);
  return {};
}

std::vector<std::uint8_t> MmapByteBuffer::to_vec() const {
  const auto view = bytes();
  return {view.begin(), view.end()};
}

void MmapByteBuffer::detach_read_only() {
  // The copy reads through the old mapping before the move assignment replaces it, and the file
  // itself stays unchanged.
  if (file_ && !file_->writable()) *this = MmapByteBuffer(*this);
}

}  // namespace tessel::graph::storage::mapped
