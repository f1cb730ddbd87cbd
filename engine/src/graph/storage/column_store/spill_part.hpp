#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "graph/storage/mapped/byte_buffer.hpp"
#include "graph/storage/pages/huge_pages.hpp"
#include "graph/storage/mapped/io_error.hpp"
#include "graph/storage/mapped/mmap_or_vec.hpp"

namespace tessel::graph::storage::column_store {

// Parts of this many bytes or more are written to a spill file and mapped instead of copied to the heap.
inline constexpr std::uint64_t kSpillThresholdBytes = 262'144;

// Writes `bytes` to a new file "column_<n>.<label>" in `dir` (created with its parents), n from one
// process-wide counter. The file is created exclusively (mode 0600, links not followed); a name that
// already exists, made by another process or planted, is skipped for the next number. Answers the path.
std::expected<std::filesystem::path, mapped::IoError> write_spill_file(std::span<const std::uint8_t> bytes,
                                                                       const std::filesystem::path& dir,
                                                                       std::string_view label);

// "memory-mapping the spill column '<path>': <error>".
mapped::IoError spill_map_error(const std::filesystem::path& path, const mapped::IoError& inner);

// A decoded byte part as heap bytes, or (with a spill directory and at least 256 KiB) a read-only mapping.
std::expected<mapped::MmapByteBuffer, mapped::IoError> spill_or_copy_bytes(std::span<const std::uint8_t> bytes,
                                                                           const std::optional<std::filesystem::path>& dir,
                                                                           std::string_view label);

// The same for a part of fixed-width little-endian elements (its length a multiple of sizeof(T)).
template <class T>
std::expected<mapped::MmapOrVec<T>, mapped::IoError> spill_or_copy_elements(std::span<const std::uint8_t> bytes,
                                                                            const std::optional<std::filesystem::path>& dir,
                                                                            std::string_view label) {
  const std::uint64_t count = bytes.size() / sizeof(T);
  if (!dir || bytes.size() < kSpillThresholdBytes) {
    // Large parts are filled on huge pages: one fault per 2 MiB instead of one per 4 KiB. The elements are
    // grown unwritten and then copied whole from the part.
    mapped::FilledArray<T> values;
    reserve_on_huge_pages(values, count);
    values.resize(count);
    if (count > 0) std::memcpy(values.data(), bytes.data(), count * sizeof(T));
    return mapped::MmapOrVec<T>::from_heap(std::move(values));
  }
  auto path = write_spill_file(bytes, *dir, label);
  if (!path) return std::unexpected(path.error());
  auto mapped_part = mapped::MmapOrVec<T>::open(*path, count, mapped::MapAccess::read_only);
  if (!mapped_part) return std::unexpected(spill_map_error(*path, mapped_part.error()));
  return std::move(*mapped_part);
}

}  // namespace tessel::graph::storage::column_store
