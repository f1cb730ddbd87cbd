/*
 * Serves byte ranges of a compressed column section by inflating only the frames that overlap the
 * range. A section is set up once, as a copy or over a file mapping, and is read through const
 * methods afterwards. A read picks its frames, compares them with their digests if the section is
 * mapped, inflates them in parallel, and then lets the mapped pages go. payload_range returns a
 * buffer of its own, while payload_into fills the caller's arrays and falls back on payload_range
 * when a frame fails. Offsets come in two kinds that must not be mixed: compressed offsets into
 * the section's bytes, and content offsets into the inflated payload.
 */
#include "graph/io/saved_column_section.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "graph/io/container.hpp"
#include "graph/io/mapping_guard.hpp"
#include "graph/io/parallel_sections.hpp"
#include "graph/storage/mapped/access_advice.hpp"
#include "graph/storage/pages/huge_pages.hpp"

namespace tessel::graph::io {

std::shared_ptr<const SavedColumnSection> SavedColumnSection::keep(std::span<const std::uint8_t> compressed,
                                                                   std::uint64_t limit) {
  auto walked = walk_section_frames(compressed, limit);
  if (!walked || !walked->announced_total || walked->frames.size() < 2) return nullptr;
  auto saved = std::make_shared<SavedColumnSection>();
  saved->copy_.resize(compressed.size());
  if (!guarded_copy(saved->copy_.data(), compressed.data(), compressed.size())) return nullptr;
  // The copy has its final size here, so the span stays valid. Frame offsets count from the start
  // of the section and hold for the copy too. Digests and mapping stay empty, which turns off both
  // changed_frame and let_go.
  saved->compressed_ = saved->copy_;
  saved->frames_ = std::move(walked->frames);
  saved->limit_ = limit;
  return saved;
}

namespace {

std::span<const std::uint8_t> frame_bytes(std::span<const std::uint8_t> compressed, const SectionFrame& frame) {
  return compressed.subspan(frame.compressed_offset, frame.compressed_size);
}

}  // namespace

// Nothing is walked or checked here. The frames' offsets must count from the start of
// `compressed`, and the digests must be in the same order as the frames, because changed_frame
// pairs them by position.
std::shared_ptr<const SavedColumnSection> SavedColumnSection::keep_mapped(std::span<const std::uint8_t> compressed,
                                                                          SectionFrameDigests frames,
                                                                          std::shared_ptr<const void> mapping,
                                                                          std::uint64_t limit, std::string name) {
  auto saved = std::make_shared<SavedColumnSection>();
  saved->compressed_ = compressed;
  saved->mapping_ = std::move(mapping);
  saved->frames_ = std::move(frames.walked.frames);
  saved->frame_digests_ = std::move(frames.crcs);
  saved->limit_ = limit;
  saved->name_ = std::move(name);
  return saved;
}

std::optional<IoError> SavedColumnSection::changed_frame(std::span<const SectionFrame> frames) const {
  if (frame_digests_.empty()) return std::nullopt;
  for (const SectionFrame& frame : frames) {
    const auto digest = guarded_crc32(frame_bytes(compressed_, frame));
    if (!digest) return truncated_while_reading();
    // The frame's index is its address minus that of the first stored frame, so `frames` must be a
    // view into frames_. Passing a copied vector, such as the rebased one in payload_range, would
    // give a meaningless index.
    if (*digest != frame_digests_[static_cast<std::size_t>(&frame - frames_.data())]) {
      return invalid_data("the '" + name_ +
                          "' section of this .tsl file changed after the graph was opened from it: its columns are "
                          "read from the file when first needed, and these bytes are no longer the ones the open "
                          "checked. Open the graph again.");
    }
  }
  return std::nullopt;
}

void SavedColumnSection::let_go(std::span<const SectionFrame> frames) const noexcept {
  // A copy has no file from which dropped pages could come back, so only mapped sections go
  // further.
  if (mapping_ == nullptr || frames.empty()) return;
  const std::size_t from = frames.front().compressed_offset;
  // One stretch covers the consecutive frames: frames at compressed offsets 100 (50 bytes) and 150
  // (30 bytes) release [100, 180).
  const std::size_t to = frames.back().compressed_offset + frames.back().compressed_size;
  // Pages shared with a neighbouring frame are mapped again from the page cache by that frame's reader.
  storage::mapped::advise_access(compressed_.data() + from, to - from, storage::mapped::AccessAdvice::drop);
}

namespace {

// Reads the announced size without testing for it, so it is only valid for frames that have one.
std::uint64_t frame_end(const SectionFrame& frame) { return frame.content_offset + *frame.content_size; }

// Copies `bytes`, which begin at `at` of the bytes laid end to end over `parts`, into the parts they fall in.
void copy_across_parts(std::span<const std::uint8_t> bytes, std::uint64_t at,
                       std::span<const std::span<std::uint8_t>> parts) {
  std::uint64_t part_start = 0;
  for (const std::span<std::uint8_t> part : parts) {
    const std::uint64_t part_end = part_start + part.size();
    const std::uint64_t from = std::max(at, part_start);
    const std::uint64_t to = std::min(at + bytes.size(), part_end);
    // With parts of 4 and 6 bytes, 5 bytes placed at 2 split in two: the first 2 go to offset 2 of
    // the first part, the other 3 to the start of the second.
    if (from < to) std::memcpy(part.data() + (from - part_start), bytes.data() + (from - at), to - from);
    part_start = part_end;
  }
}

// The pieces of `parts` (at most one a part) that [from, to) of the bytes laid end to end over them covers.
std::vector<std::span<std::uint8_t>> parts_over(std::span<const std::span<std::uint8_t>> parts, std::uint64_t from,
                                                std::uint64_t to) {
  std::vector<std::span<std::uint8_t>> pieces;
  std::uint64_t part_start = 0;
  for (const std::span<std::uint8_t> part : parts) {
    const std::uint64_t part_end = part_start + part.size();
    const std::uint64_t first = std::max(from, part_start);
    const std::uint64_t last = std::min(to, part_end);
    // Parts the range misses, and empty ones, add no piece. Over parts of 4 and 6 bytes, [3, 8)
    // gives the last byte of the first and the first 4 of the second.
    if (first < last) pieces.push_back(part.subspan(first - part_start, last - first));
    part_start = part_end;
  }
  return pieces;
}

// The part that holds all of [from, to) of the bytes laid end to end over `parts`, and where it begins.
std::optional<std::pair<std::span<std::uint8_t>, std::uint64_t>> part_holding(
    std::span<const std::span<std::uint8_t>> parts, std::uint64_t from, std::uint64_t to) {
  std::uint64_t part_start = 0;
  for (const std::span<std::uint8_t> part : parts) {
    // The whole part is returned rather than the matching piece, so the caller has to subtract the
    // part's start to find its place inside it.
    if (from >= part_start && to <= part_start + part.size()) return std::pair(part, part_start);
    part_start += part.size();
  }
  return std::nullopt;
}

}  // namespace

std::span<const SectionFrame> SavedColumnSection::frames_over(std::uint64_t begin, std::uint64_t end) const {
  // The first frame that ends beyond `begin`, and every one after it that starts before `end`.
  const auto first = std::find_if(frames_.begin(), frames_.end(),
                                  [&](const SectionFrame& frame) { return frame_end(frame) > begin; });
  auto last = first;
  while (last != frames_.end() && last->content_offset < end) ++last;
  // With frames over [0, 100), [100, 200) and [200, 300), the range [100, 150) selects the second
  // alone, since the first ends exactly at 100. A range that begins past the last frame gives an
  // empty span.
  return {first, last};
}

std::expected<storage::column_store::RecordBytes, IoError> SavedColumnSection::payload_range(std::uint64_t begin,
                                                                                            std::uint64_t end) const {
  const std::span<const SectionFrame> over = frames_over(begin, end);
  if (over.empty()) return storage::column_store::RecordBytes{};
  // The digests are compared before any inflation, so changed bytes are reported as a changed file
  // and not as a decoding fault.
  if (auto changed = changed_frame(over)) return std::unexpected(std::move(*changed));
  const std::uint64_t start = over.front().content_offset;
  auto held = std::make_shared<SectionBytes>(static_cast<std::size_t>(frame_end(over.back()) - start));
  storage::prefer_huge_pages(held->data(), held->size());
  // The frames are inflated side by side: a reader waits for its column's frames alone.
  std::vector<SectionFrame> placed(over.begin(), over.end());
  // The buffer begins at the first frame, not at payload offset 0, so the copied frames are
  // rebased. For [150, 250) over frames [100, 200) and [200, 300), start is 100, the frames land
  // at 0 and 100, and the result is the 100 bytes from offset 50.
  for (SectionFrame& frame : placed) frame.content_offset -= start;
  std::atomic<bool> inflated{true};
  for_each_section_parallel_with<FrameInflater>(placed.size(), section_threads(),
                                                [&](FrameInflater& inflater, std::size_t i) {
    if (!inflater.inflate(compressed_, placed[i], *held)) inflated.store(false, std::memory_order_relaxed);
  });
  if (!inflated.load()) {
    // Decompressing the whole section reads all frames, including those outside the range that
    // were not compared above, so the check now covers them all.
    if (auto changed = changed_frame(frames_)) return std::unexpected(std::move(*changed));
    auto whole = decompress_section(compressed_, limit_);
    if (!whole) return std::unexpected(std::move(whole.error()));
    if (end > whole->bytes.size()) return std::unexpected(invalid_data("decompressed section ends before its columns"));
    auto bytes = std::make_shared<SectionBytes>(std::move(whole->bytes));
    // Here the buffer holds the payload from its very beginning, so `begin` is used as it is,
    // without subtracting `start`.
    const std::span<const std::uint8_t> range = std::span<const std::uint8_t>(*bytes).subspan(begin, end - begin);
    return storage::column_store::RecordBytes{std::move(bytes), range};
  }
  let_go(over);
  const std::span<const std::uint8_t> range = std::span<const std::uint8_t>(*held).subspan(begin - start, end - begin);
  // The returned bytes share ownership of the whole buffer, including the parts of the outer
  // frames that lie outside the range. Moving the pointer does not move the buffer, so the span
  // stays valid.
  return storage::column_store::RecordBytes{std::move(held), range};
}

std::expected<void, IoError> SavedColumnSection::payload_into(std::uint64_t begin, std::uint64_t end,
                                                             std::span<const std::span<std::uint8_t>> parts) const {
  const std::span<const SectionFrame> over = frames_over(begin, end);
  if (auto changed = changed_frame(over)) return std::unexpected(std::move(*changed));
  // The frames lie end to end in payload order; those over the range must cover it.
  std::atomic<bool> inflated{!over.empty() && over.front().content_offset <= begin && frame_end(over.back()) >= end};
  if (inflated.load()) for_each_section_parallel_with<FrameInflater>(over.size(), section_threads(),
                                                                    [&](FrameInflater& inflater, std::size_t i) {
    const SectionFrame& frame = over[i];
    // From here on positions count from `begin`, as they do in the parts. For [150, 450) into
    // parts of 100 and 200 bytes, frame [300, 400) becomes 150 to 250, lies in the second part and
    // goes to its offset 50; frame [200, 300) becomes 50 to 150 and straddles both.
    const std::uint64_t from = std::max(frame.content_offset, begin) - begin;
    const std::uint64_t to = std::min(frame_end(frame), end) - begin;
    SectionFrame placed = frame;
    const bool whole = frame.content_offset >= begin && frame_end(frame) <= end;
    if (const auto home = whole ? part_holding(parts, from, to) : std::nullopt) {
      placed.content_offset = from - home->second;
      if (!inflater.inflate(compressed_, placed, home->first)) inflated.store(false, std::memory_order_relaxed);
      // Ends the work on this frame only; the other frames go on.
      return;
    }
    // A frame across parts, or past either end of the range, is streamed into the parts it reaches.
    const std::uint64_t skipped = begin > frame.content_offset ? begin - frame.content_offset : 0;
    // `skipped` drops the frame's bytes before the range, and the pieces bound what is kept at the
    // other end. Frames cover disjoint payload bytes, so threads write to the parts without
    // locking.
    if (!inflater.inflate_part(compressed_, frame, skipped, parts_over(parts, from, to))) {
      inflated.store(false, std::memory_order_relaxed);
    }
  });
  if (inflated.load()) {
    let_go(over);
    return {};
  }
  // A frame that did not decode as announced, or a range the frames miss: the whole section's road, which
  // names its fault.
  auto bytes = payload_range(begin, end);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // When no frame reaches the range, payload_range returns empty bytes without an error; this
  // comparison turns that into one unless the range itself is empty.
  if (bytes->bytes.size() != end - begin) {
    return std::unexpected(invalid_data("decompressed section ends before its columns"));
  }
  // Frames that did inflate have already written to the parts. The copy starts at 0 and covers the
  // full range, so it overwrites them; when an error is returned instead, the parts may be left
  // partly filled.
  copy_across_parts(bytes->bytes, 0, parts);
  return {};
}

storage::column_store::RecordBytesSource SavedColumnSection::range_source(std::shared_ptr<const SavedColumnSection> section,
                                                                          std::uint64_t begin, std::uint64_t end) {
  // The closure shares ownership, so the section and any mapping it holds live as long as the
  // source does. Nothing is inflated until the call, errors surface there, and a second call
  // inflates again because no result is kept.
  return [section = std::move(section), begin, end] { return section->payload_range(begin, end); };
}

storage::column_store::RecordPartsSource SavedColumnSection::parts_source(
    std::shared_ptr<const SavedColumnSection> section, std::uint64_t begin, std::uint64_t end) {
  return [section = std::move(section), begin, end](std::span<const std::span<std::uint8_t>> parts) {
    return section->payload_into(begin, end, parts);
  };
}

}  // namespace tessel::graph::io

