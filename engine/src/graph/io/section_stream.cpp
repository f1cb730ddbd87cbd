#include "graph/io/section_stream.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "graph/io/parallel_sections.hpp"
#include "graph/io/section_inflate.hpp"
#include "graph/storage/pages/huge_pages.hpp"

namespace tessel::graph::io {
namespace {

// Compressed bytes read between two publications (about a mebibyte decompressed): small enough that a
// reader rarely waits long, large enough that the publication costs nothing next to the work.
constexpr std::size_t kStepInputBytes = 256 << 10;

// Raises `mark` to `value` when it is lower; whether it was raised.
bool raise_to(std::atomic<std::uint64_t>& mark, std::uint64_t value) noexcept {
  std::uint64_t current = mark.load(std::memory_order_relaxed);
  while (current < value && !mark.compare_exchange_weak(current, value, std::memory_order_relaxed)) {
  }
  return current < value;
}

}  // namespace

std::unique_ptr<SectionStream> SectionStream::start(std::span<const std::uint8_t> compressed, std::uint64_t min_size,
                                                    std::uint64_t limit, std::optional<std::uint64_t> held_budget,
                                                    InputDone input_done) {
  SectionInflater probe(compressed);
  if (!probe.ready()) return nullptr;
  auto walked = walk_section_frames(compressed, limit);
  if (!walked || !walked->announced_total || *walked->announced_total < min_size) return nullptr;
  const std::uint64_t announced = *walked->announced_total;
  // The buffer is made at the announced size before any byte arrives; a size beyond what the compressed
  // length makes plausible goes to the whole decompression, which grows its buffer as bytes arrive.
  if (announced > probe.trusted_size()) return nullptr;
  // The whole decompression's first buffer, which such a frame never outgrows; beyond the payload limits
  // the whole decompression gives the refusal.
  const std::uint64_t size = std::max<std::uint64_t>(announced + 1, 64);
  if (size > limit || size > kPayloadAllocationLimit || announced > kPayloadLengthLimit) return nullptr;
  std::vector<SectionFrame> frames;
  if (walked->frames.size() > 1) frames = std::move(walked->frames);
  std::unique_ptr<SectionStream> stream(
      new SectionStream(compressed, announced, limit, held_budget, std::move(frames), std::move(input_done)));
  stream->worker_ = parallel::Thread::start([raw = stream.get()] { raw->run(); });
  if (!stream->worker_.started()) return nullptr;
  return stream;
}

SectionStream::SectionStream(std::span<const std::uint8_t> compressed, std::uint64_t announced, std::uint64_t limit,
                             std::optional<std::uint64_t> held_budget, std::vector<SectionFrame> frames,
                             InputDone input_done)
    : compressed_(compressed),
      announced_(announced),
      limit_(limit),
      frames_(std::move(frames)),
      held_budget_(held_budget),
      input_done_(std::move(input_done)) {
  buffer_.resize(static_cast<std::size_t>(std::max<std::uint64_t>(announced + 1, 64)));
  storage::prefer_huge_pages(buffer_.data(), buffer_.size());
}

// The inflating thread may be waiting for a reader that has stopped reading: it is let go before it is
// joined.
SectionStream::~SectionStream() { open_turns(); }

void SectionStream::publish(std::size_t arrived, bool ended) noexcept {
  state_.store(arrived | (ended ? kEnded : 0), std::memory_order_release);
  state_.notify_all();
}

void SectionStream::run() noexcept {
  // Nothing may leave the thread: a fault ends the stream, so that its readers stop waiting, and `finish`
  // raises it on the reader's thread.
  try {
    if (frames_.empty()) {
      run_whole();
    } else {
      run_frames();
    }
  } catch (...) {
    fault_ = std::current_exception();
    publish(arrived().size(), true);
  }
}

void SectionStream::run_whole() {
  SectionInflater inflater(compressed_);
  // The frames are decompressed straight into the buffer, which holds the announced size and a byte more;
  // what it holds so far is sink.pos.
  ZSTD_outBuffer sink{buffer_.data(), buffer_.size(), 0};
  const auto end = [&](std::optional<IoError> error) {
    error_ = std::move(error);
    publish(sink.pos, true);
  };
  // Larger than announced: the whole decompression, which grows its buffer, takes over.
  const auto overflow = [&] {
    overflowed_ = true;
    end(std::nullopt);
  };
  if (auto ready = inflater.ready(); !ready) return end(ready.error());
  // The input is fed a step at a time so that the bytes arrive in steps too.
  if (!inflater.write_in_place()) return overflow();
  while (true) {
    if (sink.pos == sink.size) return overflow();
    const std::size_t before = sink.pos;
    auto stepped = inflater.step(sink, kStepInputBytes);
    if (!stepped) return inflater.out_of_room() ? overflow() : end(stepped.error());
    // A frame decoded with no input left is the end; so is a step on no input left that wrote nothing.
    if (inflater.input_consumed() && (sink.pos == before || *stepped == 0)) break;
    publish(sink.pos, false);
  }
  end(inflater.end_error(sink.pos, limit_));
}

void SectionStream::run_frames() {
  // Frames are taken lowest first and finish in any order; the arrived prefix grows over the frames that
  // are all in place from the first on. The walk has held their total to the limit.
  std::mutex order;
  std::vector<bool> in_place(frames_.size(), false);
  std::size_t prefix_frames = 0;
  std::size_t prefix_bytes = 0;
  const bool inflated = inflate_frames_parallel(
      compressed_, frames_, std::span(buffer_.data(), buffer_.size()), section_threads(), [&](std::size_t i) {
        if (input_done_) input_done_(compressed_.subspan(frames_[i].compressed_offset, frames_[i].compressed_size));
        const std::lock_guard lock(order);
        in_place[i] = true;
        const std::size_t before = prefix_frames;
        while (prefix_frames < frames_.size() && in_place[prefix_frames]) ++prefix_frames;
        if (prefix_frames == before) return;
        const SectionFrame& last = frames_[prefix_frames - 1];
        prefix_bytes = static_cast<std::size_t>(last.content_offset + *last.content_size);
        publish(prefix_bytes, false);
      },
      [this](std::size_t i) { wait_turn(i); },
      // The frames after a failed one are skipped: those waiting for their turn need not wait for readers
      // that will never see the bytes before them.
      [this](std::size_t) { open_turns(); });
  // A frame that does not hold what it announced: the whole decompression names the fault.
  if (!inflated) overflowed_ = true;
  publish(prefix_bytes, true);
}

std::span<const std::uint8_t> SectionStream::arrived() const noexcept {
  const std::uint64_t state = state_.load(std::memory_order_acquire);
  return {buffer_.data(), static_cast<std::size_t>(state & ~kEnded)};
}

std::span<const std::uint8_t> SectionStream::wait_beyond(std::size_t seen) {
  // The frame holding byte `seen` may start now, whatever is held.
  if (raise_to(wanted_, seen)) turn_changed();
  for (;;) {
    const std::uint64_t state = state_.load(std::memory_order_acquire);
    const std::size_t arrived = static_cast<std::size_t>(state & ~kEnded);
    if (arrived > seen || (state & kEnded) != 0) return {buffer_.data(), arrived};
    state_.wait(state, std::memory_order_acquire);
  }
}

std::size_t SectionStream::release(std::span<const std::uint8_t> bytes) noexcept {
  const std::uint64_t state = state_.load(std::memory_order_acquire);
  const auto* base = buffer_.data();
  if (bytes.empty() || bytes.data() < base || bytes.data() >= base + buffer_.size()) return 0;
  const std::size_t offset = static_cast<std::size_t>(bytes.data() - base);
  const std::size_t arrived = static_cast<std::size_t>(state & ~kEnded);
  if ((frames_.empty() && (state & kEnded) == 0) || offset >= arrived) return offset;
  // Whole huge pages only, so that a buffer backed by them is not split into small pages. Advice: a kernel
  // that refuses it changes nothing.
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(base + offset);
  const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = (begin + std::min(bytes.size(), arrived - offset)) & ~(kHuge - 1);
  if (last <= first) return offset;
  ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
  const std::uint64_t given_back = last - reinterpret_cast<std::uintptr_t>(base);
  if (raise_to(given_back_to_, given_back)) turn_changed();
  return static_cast<std::size_t>(last - reinterpret_cast<std::uintptr_t>(base));
}

void SectionStream::wait_turn(std::size_t i) {
  const SectionFrame& frame = frames_[i];
  const std::uint64_t end = frame.content_offset + *frame.content_size;
  for (;;) {
    const std::uint32_t turns = turns_.load(std::memory_order_acquire);
    const std::uint64_t wanted = wanted_.load(std::memory_order_relaxed);
    // A reader that waits for a byte of this frame, or one beyond it, needs the frame whatever its size; all
    // frames before it have started already, as frames are taken lowest first. Otherwise the frame starts
    // once it ends within the budget past where the readers are.
    const std::uint64_t readers_at = std::max(wanted, given_back_to_.load(std::memory_order_relaxed));
    if (!held_budget_ || frame.content_offset <= wanted || end <= readers_at + *held_budget_) {
      frames_started_.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    turns_.wait(turns, std::memory_order_acquire);
  }
}

void SectionStream::turn_changed() noexcept {
  turns_.fetch_add(1, std::memory_order_release);
  turns_.notify_all();
}

void SectionStream::open_turns() noexcept {
  wanted_.store(kEnded, std::memory_order_relaxed);
  turn_changed();
}

std::expected<SectionStream::Extent, IoError> SectionStream::finish() {
  open_turns();
  worker_.join();
  if (fault_) std::rethrow_exception(fault_);
  if (error_) return std::unexpected(*error_);
  if (overflowed_) return Extent{};
  return Extent{arrived().size(), buffer_.capacity()};
}

}  // namespace tessel::graph::io
