#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <vector>

#include "graph/io/section_codec.hpp"

namespace tessel::graph::io {

// Compresses a section's payload handed over run by run, in payload order, into the very frames
// `compress_section_pieces` makes of the whole payload, without ever holding the whole payload: a frame is
// compressed as soon as its bytes are in (once there is a frame for each thread), and the runs it used up
// are freed. A large section's payload then costs a few frames of memory instead of its size.
class SectionFrameSink {
 public:
  // `payload_bound`: at least the payload's size; room for its compressed frames is reserved once (room
  // that is never written is never touched), so that appending frames never moves those made before.
  SectionFrameSink(unsigned threads, std::uint64_t payload_bound);

  // The next run of the payload. Fails with the compressor's error, after which the sink takes nothing more.
  std::expected<void, IoError> add(std::vector<std::uint8_t> run);
  // The payload's bytes handed over so far.
  std::uint64_t payload_size() const noexcept { return passed_ + held_; }
  // The frames of the whole payload.
  std::expected<SectionBytes, IoError> finish() &&;

 private:
  // Compresses the held bytes up to `through` (counted from the first held run's start) and lets go of the
  // runs wholly behind it.
  std::expected<void, IoError> compress_through(std::uint64_t through);

  unsigned threads_;
  SectionBytes out_;
  // Runs not yet wholly compressed; the first `used_` bytes of the first one are.
  std::deque<std::vector<std::uint8_t>> runs_;
  std::uint64_t used_ = 0;
  // Bytes in `runs_`, and bytes of the runs already let go.
  std::uint64_t held_ = 0;
  std::uint64_t passed_ = 0;
  bool framed_ = false;
};

}  // namespace tessel::graph::io
