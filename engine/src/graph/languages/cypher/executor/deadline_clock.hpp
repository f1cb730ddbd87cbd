#pragma once

#include <chrono>
#include <functional>
#include <utility>

namespace tessel::graph::languages::cypher::executor {

// The monotonic clock a statement's deadline is read on: whether it has passed, between clauses and in the
// matcher's walks, and how long the statement ran when it did. That is the steady clock, unless a test has put
// another clock in place on the calling thread with ScopedDeadlineClock, so that a deadline passes at a reading
// the test chooses rather than after real time. The workers of a parallel region and the storage layer's own
// walks read the steady clock.
inline std::chrono::steady_clock::time_point deadline_clock_now();

class ScopedDeadlineClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Clock = std::function<TimePoint()>;

  explicit ScopedDeadlineClock(Clock clock) : clock_(std::move(clock)), previous_(installed_) { installed_ = &clock_; }
  ~ScopedDeadlineClock() { installed_ = previous_; }
  ScopedDeadlineClock(const ScopedDeadlineClock&) = delete;
  ScopedDeadlineClock& operator=(const ScopedDeadlineClock&) = delete;

 private:
  friend TimePoint deadline_clock_now();
  static inline thread_local const Clock* installed_ = nullptr;
  Clock clock_;
  const Clock* previous_;
};

// A reading of the statement's deadline clock on the calling thread.
inline ScopedDeadlineClock::TimePoint deadline_clock_now() {
  const ScopedDeadlineClock::Clock* installed = ScopedDeadlineClock::installed_;
  return installed != nullptr ? (*installed)() : std::chrono::steady_clock::now();
}

}  // namespace tessel::graph::languages::cypher::executor
