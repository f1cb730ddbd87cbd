#include "graph/storage/column_store/spill_part.hpp"

#include "graph/storage/pages/huge_pages.hpp"

#include <atomic>

#include "graph/storage/mapped/mapped_file.hpp"

namespace tessel::graph::storage::column_store {

namespace {

std::uint64_t next_spill_number() {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed);
}

// Names another process (or a planted link) already holds are skipped; past this many in a row the
// directory is not one to spill into.
constexpr int kMaxTakenNames = 10'000;

}  // namespace

std::expected<std::filesystem::path, mapped::IoError> write_spill_file(std::span<const std::uint8_t> bytes,
                                                                       const std::filesystem::path& dir,
                                                                       std::string_view label) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    return std::unexpected(
        mapped::io_error_with_context("creating the spill directory", dir, error::IoError::from_errno(error.value())));
  }
  // The counter makes names unique within the process only; two processes spilling into one directory
  // meet on the same numbers, and the exclusive create sends the later one on to the next number instead
  // of truncating a file the other has mapped.
  for (int attempt = 0;; ++attempt) {
    const std::filesystem::path path =
        dir / ("column_" + std::to_string(next_spill_number()) + "." + std::string(label));
    auto written = mapped::write_new_file(path, bytes.data(), bytes.size());
    if (written) return path;
    if (written.error().kind != error::IoErrorKind::AlreadyExists || attempt + 1 == kMaxTakenNames) {
      return std::unexpected(mapped::io_error_with_context(
          "writing a " + std::to_string(bytes.size()) + "-byte spill column", path, written.error()));
    }
  }
}

mapped::IoError spill_map_error(const std::filesystem::path& path, const mapped::IoError& inner) {
  return mapped::io_error_with_context("memory-mapping the spill column", path, inner);
}

std::expected<mapped::MmapByteBuffer, mapped::IoError> spill_or_copy_bytes(std::span<const std::uint8_t> bytes,
                                                                           const std::optional<std::filesystem::path>& dir,
                                                                           std::string_view label) {
  if (!dir || bytes.size() < kSpillThresholdBytes) {
    mapped::FilledArray<std::uint8_t> copy;
    reserve_on_huge_pages(copy, bytes.size());
    copy.assign(bytes.begin(), bytes.end());
    return mapped::MmapByteBuffer::from_heap(std::move(copy));
  }
  auto path = write_spill_file(bytes, *dir, label);
  if (!path) return std::unexpected(path.error());
  auto buffer = mapped::MmapByteBuffer::open(*path, bytes.size(), mapped::MapAccess::read_only);
  if (!buffer) return std::unexpected(spill_map_error(*path, buffer.error()));
  return std::move(*buffer);
}

}  // namespace tessel::graph::storage::column_store
