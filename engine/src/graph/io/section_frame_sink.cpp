#include "graph/io/section_frame_sink.hpp"

#include <zstd.h>

#include <algorithm>
#include <span>

#include "graph/io/section_frames.hpp"

namespace tessel::graph::io {

SectionFrameSink::SectionFrameSink(unsigned threads, std::uint64_t payload_bound) : threads_(std::max(threads, 1u)) {
  const std::uint64_t frames = std::max<std::uint64_t>(1, (payload_bound + kSectionFrameInputBytes - 1) / kSectionFrameInputBytes);
  out_.reserve(static_cast<std::size_t>(frames * ZSTD_compressBound(kSectionFrameInputBytes)));
}

std::expected<void, IoError> SectionFrameSink::add(std::vector<std::uint8_t> run) {
  held_ += run.size();
  runs_.push_back(std::move(run));
  // Full frames wait until each thread has one, so that they are compressed side by side.
  const std::uint64_t ready = (held_ - used_) / kSectionFrameInputBytes;
  if (ready < threads_) return {};
  return compress_through(used_ + ready * kSectionFrameInputBytes);
}

std::expected<void, IoError> SectionFrameSink::compress_through(std::uint64_t through) {
  const std::vector<std::span<const std::uint8_t>> pieces(runs_.begin(), runs_.end());
  if (auto made = append_section_frames(pieces, used_, through, threads_, out_); !made) return made;
  framed_ = true;
  used_ = through;
  while (!runs_.empty() && runs_.front().size() <= used_) {
    used_ -= runs_.front().size();
    held_ -= runs_.front().size();
    passed_ += runs_.front().size();
    runs_.pop_front();
  }
  return {};
}

std::expected<SectionBytes, IoError> SectionFrameSink::finish() && {
  // The last frame holds the rest; a payload of no bytes at all is one empty frame.
  if (held_ > used_ || !framed_) {
    if (auto made = compress_through(held_); !made) return std::unexpected(made.error());
  }
  return std::move(out_);
}

}  // namespace tessel::graph::io
