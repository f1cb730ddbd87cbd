#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "graph/io/container.hpp"
#include "graph/io/section_frames.hpp"

// A section's digest check and its frames' checksums in one read of its bytes. A column section left in the
// file's mapping checks each frame again before it is inflated, against the CRC-32 the frame had at the open;
// the frames lie end to end over the section, so the section's own CRC-32 is joined from the frames' and its
// bytes are read once, not once for the section and again for its frames.
namespace tessel::graph::io {

// The frames of a section of at least two frames that each announce their size, with the CRC-32 of each
// frame's compressed bytes, by frame.
struct SectionFrameDigests {
  SectionFrames walked;
  std::vector<std::uint32_t> crcs;
};

struct FramedSectionCheck {
  // What `section_digest_error` gives for the section.
  std::optional<IoError> corrupt;
  // None when the section is not of at least two frames that each announce their size (such a section is
  // checked whole), or when it is corrupt.
  std::optional<SectionFrameDigests> frames;
};

// Checks `section` against its recorded digest (if it has one) and takes its frames' CRC-32s, reading each
// byte once. The frames are walked within `limit`; a section whose walk fails is checked whole, and the fault
// is left to its decoder.
FramedSectionCheck check_section_by_frames(const StoredSection& section, std::uint64_t limit);

}  // namespace tessel::graph::io
