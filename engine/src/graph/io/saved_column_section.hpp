#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "graph/io/section_codec.hpp"
#include "graph/io/section_frame_digests.hpp"
#include "graph/io/section_frames.hpp"
#include "graph/storage/column_store/packed_codec.hpp"

// A column section's compressed bytes, kept after the open for the columns that have not been read yet. Each
// such column inflates only the frames that hold its record, at its first read. The bytes are a copy, or the
// file's own mapping: then nothing is copied, and each frame's compressed bytes are checked at every read
// against the CRC-32 they had at the open, since the file may be written in place (or cut short) while the
// graph stays open; a frame that changed is refused, never inflated.
namespace tessel::graph::io {

class SavedColumnSection {
 public:
  SavedColumnSection() = default;
  // The bytes may be a span into the section's own copy.
  SavedColumnSection(const SavedColumnSection&) = delete;
  SavedColumnSection& operator=(const SavedColumnSection&) = delete;

  // A copy of `compressed` (which may be a file mapping, read under the truncation guard), kept when it is
  // made of several frames that each announce their size within `limit`; none otherwise (a section of one
  // frame would be inflated whole for every column read), and none when the mapping lost its pages.
  static std::shared_ptr<const SavedColumnSection> keep(std::span<const std::uint8_t> compressed, std::uint64_t limit);
  // The same without the copy: `compressed` lies in the mapping `mapping` shares, which the kept section holds
  // on to. `frames` are its frames with their CRC-32s, taken when the open checked the section's digest.
  // `name` is the section's, for the error of a frame that changed.
  static std::shared_ptr<const SavedColumnSection> keep_mapped(std::span<const std::uint8_t> compressed,
                                                               SectionFrameDigests frames,
                                                               std::shared_ptr<const void> mapping,
                                                               std::uint64_t limit, std::string name);

  // The payload bytes [begin, end), inflated from the frames that hold them. A frame that does not decode as
  // it announced gives the error of decompressing the section whole (that of the open), as the open's own
  // stream would.
  std::expected<storage::column_store::RecordBytes, IoError> payload_range(std::uint64_t begin, std::uint64_t end) const;

  // The payload bytes [begin, end) written laid end to end over `parts` (their lengths add up to end - begin):
  // a frame lying whole in one part is inflated straight into it, one across parts or past the range's ends
  // is streamed into the parts it reaches. Each thread inflates its frames through one decompressor. The
  // error is `payload_range`'s.
  std::expected<void, IoError> payload_into(std::uint64_t begin, std::uint64_t end,
                                            std::span<const std::span<std::uint8_t>> parts) const;

  // The record bytes of [begin, end) of the payload, read from `section` at the first read.
  static storage::column_store::RecordBytesSource range_source(std::shared_ptr<const SavedColumnSection> section,
                                                               std::uint64_t begin, std::uint64_t end);
  // The same bytes written into a reader's own arrays.
  static storage::column_store::RecordPartsSource parts_source(std::shared_ptr<const SavedColumnSection> section,
                                                               std::uint64_t begin, std::uint64_t end);

 private:
  // The frames that hold payload bytes of [begin, end), in payload order.
  std::span<const SectionFrame> frames_over(std::uint64_t begin, std::uint64_t end) const;
  // None when every one of `frames` (of `frames_`) holds the compressed bytes it held at the open; the error of a
  // changed or vanished frame otherwise. Bytes of a copy are never checked: nothing else writes them.
  std::optional<IoError> changed_frame(std::span<const SectionFrame> frames) const;
  // A mapped section's `frames` (consecutive, of `frames_`) have been read: their pages leave this process's
  // memory for the page cache, from which a later read maps them again. A copy keeps its bytes.
  void let_go(std::span<const SectionFrame> frames) const noexcept;

  // The compressed bytes: those of `copy_` or of the mapping `mapping_` shares.
  std::span<const std::uint8_t> compressed_;
  SectionBytes copy_;
  std::shared_ptr<const void> mapping_;
  // For a mapped section, the CRC-32 of each frame's compressed bytes at the open, by frame; empty for a copy.
  std::vector<std::uint32_t> frame_digests_;
  std::string name_;
  // In payload order; every one announces its size.
  std::vector<SectionFrame> frames_;
  std::uint64_t limit_ = 0;
};

}  // namespace tessel::graph::io
