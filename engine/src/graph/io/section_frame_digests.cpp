#include "graph/io/section_frame_digests.hpp"

#include <utility>

#include "codec/crc32.hpp"

namespace tessel::graph::io {

FramedSectionCheck check_section_by_frames(const StoredSection& section, std::uint64_t limit) {
  auto walked = walk_section_frames(section.bytes, limit);
  if (!walked || !walked->announced_total || walked->frames.size() < 2) return {section_digest_error(section), {}};
  SectionFrameDigests digests{std::move(*walked), {}};
  digests.crcs.reserve(digests.walked.frames.size());
  // The walk lays each frame where the one before it ends, the first at the section's first byte and the last
  // ending at its last: joined in order, the frames' CRC-32s are the section's.
  std::uint32_t whole = 0;
  for (const SectionFrame& frame : digests.walked.frames) {
    const auto crc = guarded_crc32(section.bytes.subspan(frame.compressed_offset, frame.compressed_size));
    if (!crc) return {truncated_while_reading(), {}};
    digests.crcs.push_back(*crc);
    whole = codec::crc32_join(whole, *crc, frame.compressed_size);
  }
  if (auto corrupt = section_digest_error(section, whole)) return {std::move(corrupt), {}};
  return {std::nullopt, std::move(digests)};
}

}  // namespace tessel::graph::io
