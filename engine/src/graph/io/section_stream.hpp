#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "graph/io/section_codec.hpp"
#include "graph/io/section_frames.hpp"
#include "graph/parallel/thread_start.hpp"

// A section decompressed on a thread of its own while its reader already reads the bytes that have
// arrived. Only frames that announce their sizes within the payload limits are streamed: the output buffer
// is allocated at their total once and never moves, so arrived bytes stay where they are. A section of
// several frames is inflated frame by frame side by side, and bytes arrive as the frames before them are
// all in place. A frame that turns out larger than it announced (or, of several, any that does not decode
// to what it announced) stops the stream (`overflowed`), and the caller decompresses the section whole
// instead; the bytes and the errors are otherwise those of `decompress_section`.
//
// A stream may be given a held budget: frames of several are then inflated only as far ahead as its readers
// have come. A frame starts once it ends within the budget past the furthest byte a reader has waited for or
// given back (`release`), or once a reader waits for a byte in it. However fast the inflating threads run,
// the bytes inflated beyond the readers stay within the budget (and the frame a reader waits for), so that
// readers that give back what they have read hold little more than the budget at once; a reader that keeps
// what it reads still gets every byte.
//
// A stream may also be given `input_done`: each frame of several, once it lies in place, hands its compressed
// bytes to it (on the inflating thread, frames side by side), as the stream reads them no more. A caller whose
// section is a file mapping lets their pages go there instead of holding the whole compressed section beside
// the payload until the end; a caller that decompresses the section whole after an overflow reads them again.
namespace tessel::graph::io {

class SectionStream {
 public:
  using InputDone = std::function<void(std::span<const std::uint8_t>)>;

  // None when the frames announce no usable size, or less than `min_size` bytes in all (a small section
  // gains nothing from a thread of its own), or when the walk of the frames finds a fault, or when no thread
  // can start; the caller then decompresses whole, which reports any fault.
  static std::unique_ptr<SectionStream> start(std::span<const std::uint8_t> compressed, std::uint64_t min_size,
                                              std::uint64_t limit = kSectionDecompressionLimit,
                                              std::optional<std::uint64_t> held_budget = std::nullopt,
                                              InputDone input_done = {});
  SectionStream(const SectionStream&) = delete;
  SectionStream& operator=(const SectionStream&) = delete;
  ~SectionStream();

  // The size the frames announced: what the payload will be unless the stream overflows or fails.
  std::uint64_t announced_size() const noexcept { return announced_; }
  std::uint64_t compressed_size() const noexcept { return compressed_.size(); }
  // The whole output buffer: readers may hold spans into it; only the arrived prefix is written.
  std::span<const std::uint8_t> storage() const noexcept { return {buffer_.data(), buffer_.size()}; }
  // The bytes decompressed so far, a prefix of `storage()` that only grows.
  std::span<const std::uint8_t> arrived() const noexcept;
  // Waits until more than `seen` bytes have arrived or the stream has ended; answers the arrived bytes. The
  // frame that holds byte `seen` may then start whatever the budget.
  std::span<const std::uint8_t> wait_beyond(std::size_t seen);
  // Gives back the memory of `bytes`, arrived bytes of `storage()` that their reader has read for the last
  // time: the whole 2 MiB pages inside them that the decompression will not read again either (anywhere in
  // the arrived prefix of a stream of several frames, as no frame reads another's output; nowhere in a
  // stream of one frame, whose window may still reach them, until it has ended). Those bytes read as zero
  // afterwards. Readers of disjoint parts may call it side by side. Answers the offset in `storage()` up to
  // which the pages inside `bytes` went back (where they begin when none did), where a reader that goes on
  // from there loses no page to the alignment.
  std::size_t release(std::span<const std::uint8_t> bytes) noexcept;

  // How many frames of several have begun to inflate so far.
  std::size_t frames_started() const noexcept { return frames_started_.load(std::memory_order_relaxed); }

  // Where a stream ended: the payload's length and the storage reserved for it, as `decompress_section`
  // would give them for the same frame.
  struct Extent {
    std::uint64_t length = 0;
    std::uint64_t reserved = 0;
  };
  // Waits for the end. The extent of the payload (its bytes stay in `storage()`), the error
  // `decompress_section` gives, or, with `overflowed()` set, an empty extent that asks for the whole
  // decompression. A fault of the decompressing thread (a refused allocation) is raised here. The frames
  // not yet started then start without waiting for the readers.
  std::expected<Extent, IoError> finish();
  bool overflowed() const noexcept { return overflowed_; }

 private:
  SectionStream(std::span<const std::uint8_t> compressed, std::uint64_t announced, std::uint64_t limit,
                std::optional<std::uint64_t> held_budget, std::vector<SectionFrame> frames, InputDone input_done);
  void run() noexcept;
  void run_whole();
  void run_frames();
  void publish(std::size_t arrived, bool ended) noexcept;
  // Holds the thread that took frame i until the frame may start (see the class comment).
  void wait_turn(std::size_t i);
  // A reader's call that may let a waiting frame start: the turn's state changed.
  void turn_changed() noexcept;
  // Every frame may start: the stream is being finished or destroyed.
  void open_turns() noexcept;

  static constexpr std::uint64_t kEnded = std::uint64_t{1} << 63;

  std::span<const std::uint8_t> compressed_;
  std::uint64_t announced_;
  std::uint64_t limit_;
  // The frames of a section of several, each announcing its size; empty for a section of one frame.
  std::vector<SectionFrame> frames_;
  SectionBytes buffer_;
  // The arrived length, with kEnded once the decompression has stopped.
  std::atomic<std::uint64_t> state_{0};
  // Written by the decompressing thread before it publishes the end.
  std::optional<IoError> error_;
  // A fault on the decompressing thread (a refused allocation), raised again by `finish`.
  std::exception_ptr fault_;
  bool overflowed_ = false;
  std::optional<std::uint64_t> held_budget_;
  InputDone input_done_;
  // Where the furthest pages given back by `release` end, the highest byte a reader waited for (kEnded when
  // every frame may start), and a count bumped whenever either grows, on which the inflating threads wait for
  // their turn.
  std::atomic<std::uint64_t> given_back_to_{0};
  std::atomic<std::uint64_t> wanted_{0};
  std::atomic<std::uint32_t> turns_{0};
  std::atomic<std::size_t> frames_started_{0};
  parallel::Thread worker_;
};

}  // namespace tessel::graph::io
