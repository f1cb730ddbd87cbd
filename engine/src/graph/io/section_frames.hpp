#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "graph/io/parallel_sections.hpp"
#include "graph/io/section_codec.hpp"

struct ZSTD_DCtx_s;

// The zstd frames a section is stored in, found without decompressing them, and their inflation side by
// side. A large section is saved as consecutive frames of kSectionFrameInputBytes of payload each (the
// frames laid end to end are still one zstd stream); a frame that records its content size can then be
// inflated on any thread straight to its place in the payload.
namespace tessel::graph::io {

// The payload bytes one frame of a section holds at most; a section no larger is one frame.
inline constexpr std::size_t kSectionFrameInputBytes = std::size_t{4} << 20;
// How many frames a section may have: every frame but the last holds kSectionFrameInputBytes when this
// engine writes it (a section saved before framing is one frame), so a section may have one frame per
// kSmallestSectionFrameBytes its frames announce, a sixty-fourth of the input size to admit writers that cut
// smaller frames, plus kSpareSectionFrames for frames that announce no size. The frames' records then stay a
// small fraction of the payload they let through, however small the frames of a hostile file are.
inline constexpr std::size_t kSmallestSectionFrameBytes = kSectionFrameInputBytes / 64;
inline constexpr std::size_t kSpareSectionFrames = 8;

struct SectionFrame {
  std::size_t compressed_offset = 0;
  std::size_t compressed_size = 0;
  // Where the frame's bytes begin in the payload; meaningful while every frame before it announces its size.
  std::uint64_t content_offset = 0;
  // What the frame header announces; none when it records no content size.
  std::optional<std::uint64_t> content_size;
};

struct SectionFrames {
  std::vector<SectionFrame> frames;
  // The payload's length when every frame announces its size.
  std::optional<std::uint64_t> announced_total;
};

// Walks the frame headers and block headers of `compressed`, which may be a file mapping (read under the
// truncation guard). The frames found lie end to end over all of `compressed`, the first at its first byte,
// each where the one before it ends, the last ending at its last byte. Faults, each of the invalid-data kind: announced sizes that add up beyond `limit`
// ("decompressed section exceeds the <limit> byte load limit", before the rest is walked), input that ends
// inside a frame or holds no frame at all ("invalid zstd section: incomplete frame"), more frames than the
// sizes announced before them allow ("invalid zstd section: too many frames", before another frame is
// recorded), bytes that are not a frame ("invalid zstd section: " and the decoder's text).
std::expected<SectionFrames, IoError> walk_section_frames(std::span<const std::uint8_t> compressed,
                                                          std::uint64_t limit = kSectionDecompressionLimit);

// Inflates frames one at a time through one decompressor, which a part read also gives a room for the bytes
// it drops; both are made at their first use and kept for the next frame, so that a thread inflating many
// frames allocates them once. Every frame starts on a decompressor cleared of what the frame before it left
// (a stream stopped halfway by a fault, say). One thread's own: never shared between threads.
class FrameInflater {
 public:
  FrameInflater() noexcept;
  FrameInflater(const FrameInflater&) = delete;
  FrameInflater& operator=(const FrameInflater&) = delete;
  ~FrameInflater();

  // Inflates one frame whose content size is known into `payload` at the frame's content offset (`payload`
  // holds at least the frame's end). False when the frame does not decode to exactly the size it announces
  // or its checksum fails: the caller then decompresses the section as one stream, whose error names the
  // fault.
  bool inflate(std::span<const std::uint8_t> compressed, const SectionFrame& frame, std::span<std::uint8_t> payload);

  // The same check of one frame, for a caller that wants only some of its bytes, or wants them in several
  // places: the frame is inflated as a stream, its bytes from `skip` on written into `targets` laid end to
  // end, the bytes before `skip` and past the targets read and dropped. Only the decompressor's window is
  // held beside the targets, never a buffer of the frame's size. False as for `inflate`, and when the
  // targets reach past the frame's end.
  bool inflate_part(std::span<const std::uint8_t> compressed, const SectionFrame& frame, std::uint64_t skip,
                    std::span<const std::span<std::uint8_t>> targets);

 private:
  struct DecompressorFree {
    void operator()(ZSTD_DCtx_s* decompressor) const noexcept;
  };
  // The decompressor, made at the first call; null when it cannot be made.
  ZSTD_DCtx_s* decompressor();

  std::unique_ptr<ZSTD_DCtx_s, DecompressorFree> decompressor_;
  std::unique_ptr<std::uint8_t[]> dropped_;
};

// Inflates every frame (each with a known content size) on up to `threads` threads, lowest index first, and
// calls arrived(i) on the inflating thread once frame i is in place. A thread that has taken frame i calls
// wait_turn(i) first, which may hold it until frame i may be inflated; failed(i) is called once frame i has
// failed, so that such a hold ends. False when some frame failed: every frame before the first that failed is
// still inflated (its bytes arrive as they would from one stream), frames after it that were not yet started
// are skipped.
template <class Arrived, class WaitTurn, class Failed>
bool inflate_frames_parallel(std::span<const std::uint8_t> compressed, std::span<const SectionFrame> frames,
                             std::span<std::uint8_t> payload, unsigned threads, Arrived&& arrived, WaitTurn&& wait_turn,
                             Failed&& failed) {
  std::atomic<std::size_t> first_failed{frames.size()};
  for_each_section_parallel_with<FrameInflater>(frames.size(), threads, [&](FrameInflater& inflater, std::size_t i) {
    if (i > first_failed.load(std::memory_order_relaxed)) return;
    wait_turn(i);
    if (i > first_failed.load(std::memory_order_relaxed)) return;
    if (!inflater.inflate(compressed, frames[i], payload)) {
      std::size_t seen = first_failed.load(std::memory_order_relaxed);
      while (i < seen && !first_failed.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
      }
      failed(i);
      return;
    }
    arrived(i);
  });
  return first_failed.load() == frames.size();
}

template <class Arrived>
bool inflate_frames_parallel(std::span<const std::uint8_t> compressed, std::span<const SectionFrame> frames,
                             std::span<std::uint8_t> payload, unsigned threads, Arrived&& arrived) {
  const auto none = [](std::size_t) {};
  return inflate_frames_parallel(compressed, frames, payload, threads, std::forward<Arrived>(arrived), none, none);
}

}  // namespace tessel::graph::io
