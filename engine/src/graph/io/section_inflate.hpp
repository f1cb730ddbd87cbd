#pragma once

#include <zstd.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>

#include "graph/io/section_codec.hpp"

// The decompression of one section, step by step: what the whole-section decompression and the streamed
// one share, so that both give the same bytes and the same errors for the same input.
namespace tessel::graph::io {

class SectionInflater {
 public:
  // `compressed` may be a file mapping: every zstd call that reads it runs under the truncation guard.
  explicit SectionInflater(std::span<const std::uint8_t> compressed);

  // "zstd decompressor could not be created" when the context could not be made.
  std::expected<void, IoError> ready() const;

  // How much of an announced size may be reserved before the bytes exist: a frame header is not data, and
  // real sections rarely expand beyond kTrustedRatio times their compressed length (zstd's own bound,
  // 32,768 times, would let a few hostile bytes claim gigabytes up front).
  static constexpr std::uint64_t kTrustedRatio = 256;
  static constexpr std::uint64_t kTrustedFloorBytes = std::uint64_t{1} << 20;
  std::uint64_t trusted_size() const noexcept;

  // From here on every step writes straight into one output buffer that never moves or changes size, with
  // no copy through a window of the decompressor's own; false when the decompressor refuses it.
  bool write_in_place() noexcept;

  // One decompression step into `sink`, reading at most `input_budget` more compressed bytes; answers
  // zstd's hint (0 once a frame is complete) or the error.
  std::expected<std::size_t, IoError> step(ZSTD_outBuffer& sink, std::size_t input_budget = SIZE_MAX);

  // The last step failed because the output buffer could not hold the frame: in place, a frame larger than
  // the room left (a second frame, say).
  bool out_of_room() const noexcept;

  bool input_consumed() const noexcept { return in_.pos == in_.size; }

  // The judgement at the end: the produced length over `limit`, or the input ending inside a frame.
  std::optional<IoError> end_error(std::uint64_t produced, std::uint64_t limit) const;

 private:
  struct DCtxFree {
    void operator()(ZSTD_DCtx* d) const noexcept { ZSTD_freeDCtx(d); }
  };
  std::unique_ptr<ZSTD_DCtx, DCtxFree> dctx_;
  std::span<const std::uint8_t> compressed_;
  ZSTD_inBuffer in_;
  std::size_t last_ = 0;
};

}  // namespace tessel::graph::io
