#pragma once

#include <chrono>
#include <memory>
#include <stop_token>

namespace tessel::mcp {

// The monotonic clock an embedder's idle time is measured on: the holder reads it for each use, its sweeper
// sleeps on it between looks. A server runs on the steady clock; a test passes one it moves by hand, so that
// the cooldown passes at a reading it chooses rather than after real time.
class IdleClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~IdleClock() = default;
  virtual TimePoint now() const = 0;
  // Returns once the clock reads `wake_at` or later, or as soon as `stop` is requested; true when it was not
  // stopped. A wake-up before `wake_at` goes back to sleep for the time left.
  virtual bool sleep_until(TimePoint wake_at, std::stop_token stop) = 0;
};

// The steady clock; each call makes a new one, as it holds no state.
std::shared_ptr<IdleClock> steady_idle_clock();

}  // namespace tessel::mcp
