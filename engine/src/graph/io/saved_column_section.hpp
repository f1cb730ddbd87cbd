#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "graph/io/section_codec.hpp"
#include "graph/io/section_frames.hpp"
#include "graph/storage/column_store/packed_codec.hpp"

// A column section's compressed bytes, kept after the open for the columns that have not been read yet. Each
// such column inflates only the frames that hold its record, at its first read.
namespace tessel::graph::io {

class SavedColumnSection {
 public:
  // A copy of `compressed` (which may be a file mapping, read under the truncation guard), kept when it is
  // made of several frames that each announce their size within `limit`; none otherwise (a section of one
  // frame would be inflated whole for every column read), and none when the mapping lost its pages.
  static std::shared_ptr<const SavedColumnSection> keep(std::span<const std::uint8_t> compressed, std::uint64_t limit);

  // The payload bytes [begin, end), inflated from the frames that hold them. A frame that does not decode as
  // it announced gives the error of decompressing the section whole (that of the open), as the open's own
  // stream would.
  std::expected<storage::column_store::RecordBytes, IoError> payload_range(std::uint64_t begin, std::uint64_t end) const;

  // The payload bytes [begin, end) written laid end to end over `parts` (their lengths add up to end - begin):
  // a frame lying whole in one part is inflated straight into it, one across parts or the range's ends into a
  // buffer of its own that is copied out. The error is `payload_range`'s.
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

  SectionBytes compressed_;
  // In payload order; every one announces its size.
  std::vector<SectionFrame> frames_;
  std::uint64_t limit_ = 0;
};

}  // namespace tessel::graph::io
