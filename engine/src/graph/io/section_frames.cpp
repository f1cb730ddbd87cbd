#include "graph/io/section_frames.hpp"

#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <memory>
#include <string>

#include "graph/io/mapping_guard.hpp"

namespace tessel::graph::io {
namespace {

// What the header of the frame at the start of `rest` announces, and how far the frame reaches.
struct FrameProbe {
  const std::uint8_t* rest;
  std::size_t rest_size;
  unsigned long long content;
  std::size_t extent;
};

void probe_frame(void* p) {
  auto* args = static_cast<FrameProbe*>(p);
  args->content = ZSTD_getFrameContentSize(args->rest, args->rest_size);
  args->extent = ZSTD_findFrameCompressedSize(args->rest, args->rest_size);
}

IoError frame_fault(std::size_t code) {
  // The walk stops on a block or a header that runs past the input: the stream decoder's "incomplete frame".
  if (ZSTD_getErrorCode(code) == ZSTD_error_srcSize_wrong) return invalid_data("invalid zstd section: incomplete frame");
  return zstd_failure(code, IoErrorKind::InvalidData, "invalid zstd section: ");
}

struct FrameInflation {
  ZSTD_DCtx* dctx;
  std::uint8_t* destination;
  std::size_t capacity;
  const std::uint8_t* source;
  std::size_t source_size;
  std::size_t result;
};

void inflate_whole_frame(void* p) {
  auto* args = static_cast<FrameInflation*>(p);
  args->result = ZSTD_decompressDCtx(args->dctx, args->destination, args->capacity, args->source, args->source_size);
}

struct FrameStep {
  ZSTD_DCtx* dctx;
  ZSTD_outBuffer* out;
  ZSTD_inBuffer* in;
  std::size_t result;
};

void inflate_frame_step(void* p) {
  auto* args = static_cast<FrameStep*>(p);
  args->result = ZSTD_decompressStream(args->dctx, args->out, args->in);
}

// Where the bytes dropped by `inflate_frame_part` go: small enough to stay in cache.
constexpr std::size_t kDroppedBytesRoom = 64 << 10;

}  // namespace

std::expected<SectionFrames, IoError> walk_section_frames(std::span<const std::uint8_t> compressed, std::uint64_t limit) {
  // An empty input holds no frame at all, as the stream decoder finds too.
  if (compressed.empty()) return std::unexpected(invalid_data("invalid zstd section: incomplete frame"));
  SectionFrames walked;
  std::uint64_t total = 0;
  bool every_size_known = true;
  for (std::size_t at = 0; at < compressed.size();) {
    // Each frame recorded so far is followed by another, so none of them is the last: each should have
    // announced at least the smallest frame size (or be one of the few spare frames).
    if (walked.frames.size() > total / kSmallestSectionFrameBytes + kSpareSectionFrames) {
      return std::unexpected(invalid_data("invalid zstd section: too many frames"));
    }
    FrameProbe probe{compressed.data() + at, compressed.size() - at, 0, 0};
    if (!run_mapping_guarded(probe_frame, &probe)) return std::unexpected(truncated_while_reading());
    SectionFrame frame{at, 0, total, std::nullopt};
    if (probe.content == ZSTD_CONTENTSIZE_UNKNOWN) {
      every_size_known = false;
    } else if (probe.content != ZSTD_CONTENTSIZE_ERROR) {
      // A valid frame decodes to exactly what it announces: sizes past the limit are refused before the
      // rest is looked at, let alone reserved.
      if (probe.content > limit - total) return std::unexpected(decompressed_size_error(limit));
      frame.content_size = probe.content;
      total += probe.content;
    }
    if (ZSTD_isError(probe.extent)) return std::unexpected(frame_fault(probe.extent));
    frame.compressed_size = probe.extent;
    walked.frames.push_back(frame);
    at += probe.extent;
  }
  if (every_size_known) walked.announced_total = total;
  return walked;
}

FrameInflater::FrameInflater() noexcept = default;

FrameInflater::~FrameInflater() = default;

void FrameInflater::DecompressorFree::operator()(ZSTD_DCtx* decompressor) const noexcept { ZSTD_freeDCtx(decompressor); }

ZSTD_DCtx* FrameInflater::decompressor() {
  if (!decompressor_) decompressor_.reset(ZSTD_createDCtx());
  return decompressor_.get();
}

bool FrameInflater::inflate(std::span<const std::uint8_t> compressed, const SectionFrame& frame,
                            std::span<std::uint8_t> payload) {
  if (!frame.content_size || frame.content_offset + *frame.content_size > payload.size()) return false;
  ZSTD_DCtx* const dctx = decompressor();
  if (dctx == nullptr) return false;
  // A whole-frame decompression begins the frame afresh itself, whatever a stream left in the context.
  FrameInflation call{dctx, payload.data() + frame.content_offset, static_cast<std::size_t>(*frame.content_size),
                      compressed.data() + frame.compressed_offset, frame.compressed_size, 0};
  if (!run_mapping_guarded(inflate_whole_frame, &call)) return false;
  return !ZSTD_isError(call.result) && call.result == *frame.content_size;
}

bool FrameInflater::inflate_part(std::span<const std::uint8_t> compressed, const SectionFrame& frame,
                                 std::uint64_t skip, std::span<const std::span<std::uint8_t>> targets) {
  if (!frame.content_size || frame.compressed_offset + frame.compressed_size > compressed.size()) return false;
  std::uint64_t wanted_end = skip;
  for (const std::span<std::uint8_t> target : targets) wanted_end += target.size();
  if (wanted_end > *frame.content_size) return false;
  ZSTD_DCtx* const dctx = decompressor();
  if (dctx == nullptr) return false;
  // The stream of the last frame may have stopped inside it; this frame's header must be read as a header.
  if (ZSTD_isError(ZSTD_DCtx_reset(dctx, ZSTD_reset_session_only))) return false;
  if (!dropped_) dropped_ = std::make_unique_for_overwrite<std::uint8_t[]>(kDroppedBytesRoom);
  std::uint8_t* const dropped = dropped_.get();
  ZSTD_inBuffer in{compressed.data() + frame.compressed_offset, frame.compressed_size, 0};
  // Frame bytes produced so far, and the target and place in it that the next wanted byte goes to.
  std::uint64_t produced = 0;
  std::size_t target = 0;
  std::size_t at = 0;
  for (;;) {
    while (target < targets.size() && at == targets[target].size()) {
      ++target;
      at = 0;
    }
    const bool wanted = produced >= skip && target < targets.size();
    // Bytes before `skip` fill the dropped room no further than `skip`, so that the first wanted byte lands
    // in its target; bytes past the targets fill it whole, so that a frame longer than it announced shows.
    ZSTD_outBuffer out = wanted ? ZSTD_outBuffer{targets[target].data() + at, targets[target].size() - at, 0}
                                : ZSTD_outBuffer{dropped,
                                                 produced < skip ? static_cast<std::size_t>(std::min<std::uint64_t>(
                                                                       kDroppedBytesRoom, skip - produced))
                                                                 : kDroppedBytesRoom,
                                                 0};
    FrameStep step{dctx, &out, &in, 0};
    if (!run_mapping_guarded(inflate_frame_step, &step) || ZSTD_isError(step.result)) return false;
    produced += out.pos;
    if (wanted) at += out.pos;
    if (produced > *frame.content_size) return false;
    if (step.result == 0) break;
    // Neither input left nor output made: the frame ends inside the input given.
    if (out.pos == 0 && in.pos == in.size) return false;
  }
  return produced == *frame.content_size && in.pos == in.size;
}

}  // namespace tessel::graph::io
