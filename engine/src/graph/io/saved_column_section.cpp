#include "graph/io/saved_column_section.hpp"

#include <algorithm>
#include <atomic>

#include "graph/io/mapping_guard.hpp"
#include "graph/io/parallel_sections.hpp"
#include "graph/storage/mapped/huge_pages.hpp"

namespace tessel::graph::io {

std::shared_ptr<const SavedColumnSection> SavedColumnSection::keep(std::span<const std::uint8_t> compressed,
                                                                   std::uint64_t limit) {
  auto walked = walk_section_frames(compressed, limit);
  if (!walked || !walked->announced_total || walked->frames.size() < 2) return nullptr;
  auto saved = std::make_shared<SavedColumnSection>();
  saved->compressed_.resize(compressed.size());
  if (!guarded_copy(saved->compressed_.data(), compressed.data(), compressed.size())) return nullptr;
  saved->frames_ = std::move(walked->frames);
  saved->limit_ = limit;
  return saved;
}

std::expected<storage::column_store::RecordBytes, IoError> SavedColumnSection::payload_range(std::uint64_t begin,
                                                                                            std::uint64_t end) const {
  const auto frame_end = [](const SectionFrame& frame) { return frame.content_offset + *frame.content_size; };
  // The first frame that ends beyond `begin`, and every one after it that starts before `end`.
  const auto first = std::find_if(frames_.begin(), frames_.end(),
                                  [&](const SectionFrame& frame) { return frame_end(frame) > begin; });
  auto last = first;
  while (last != frames_.end() && last->content_offset < end) ++last;
  if (first == last) return storage::column_store::RecordBytes{};
  const std::uint64_t start = first->content_offset;
  auto held = std::make_shared<SectionBytes>(static_cast<std::size_t>(frame_end(*(last - 1)) - start));
  storage::mapped::prefer_huge_pages(held->data(), held->size());
  // The frames are inflated side by side: a reader waits for its column's frames alone.
  std::vector<SectionFrame> placed(first, last);
  for (SectionFrame& frame : placed) frame.content_offset -= start;
  std::atomic<bool> inflated{true};
  for_each_section_parallel(placed.size(), section_threads(), [&](std::size_t i) {
    if (!inflate_frame(compressed_, placed[i], *held)) inflated.store(false, std::memory_order_relaxed);
  });
  if (!inflated.load()) {
    auto whole = decompress_section(compressed_, limit_);
    if (!whole) return std::unexpected(std::move(whole.error()));
    if (end > whole->bytes.size()) return std::unexpected(invalid_data("decompressed section ends before its columns"));
    auto bytes = std::make_shared<SectionBytes>(std::move(whole->bytes));
    const std::span<const std::uint8_t> range = std::span<const std::uint8_t>(*bytes).subspan(begin, end - begin);
    return storage::column_store::RecordBytes{std::move(bytes), range};
  }
  const std::span<const std::uint8_t> range = std::span<const std::uint8_t>(*held).subspan(begin - start, end - begin);
  return storage::column_store::RecordBytes{std::move(held), range};
}

storage::column_store::RecordBytesSource SavedColumnSection::range_source(std::shared_ptr<const SavedColumnSection> section,
                                                                          std::uint64_t begin, std::uint64_t end) {
  return [section = std::move(section), begin, end] { return section->payload_range(begin, end); };
}

}  // namespace tessel::graph::io
