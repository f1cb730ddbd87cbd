#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace ferrule::watch {

// Gathers changed paths and hands them over as one batch once no change has arrived for the interval, so a
// burst (a checkout, a formatter run) becomes one batch. A tree that never goes quiet is still handed over
// every `max_delay`, so its changes are not held back for ever. Each path appears once per batch, in the order
// of its first change. Pure logic: the caller supplies the time.
class Debouncer {
 public:
  using Clock = std::chrono::steady_clock;
  Debouncer(std::chrono::milliseconds interval, std::chrono::milliseconds max_delay)
      : interval_(interval), max_delay_(max_delay) {}

  void add(std::string path, Clock::time_point now);
  // The batch when it is due at `now`.
  std::optional<std::vector<std::string>> take_ready(Clock::time_point now);
  // When the pending batch falls due; none while nothing is pending.
  std::optional<Clock::time_point> deadline() const;

 private:
  std::chrono::milliseconds interval_, max_delay_;
  std::vector<std::string> pending_;
  std::unordered_set<std::string> seen_;
  Clock::time_point first_{}, last_{};
};

}  // namespace ferrule::watch
