#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tessel::graph::storage {

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// A long storage walk that passed its deadline; the caller turns it into the engine's timeout error.
struct QueryTimedOut {
  static constexpr std::string_view kText = "Query timed out";
  std::string_view text() const noexcept { return kText; }
};

// Checks a deadline during a walk: the clock is read at the first item and then every 2^20 items, so that
// a walk costs one clock read per million items at most.
class DeadlineCheck {
 public:
  static constexpr std::uint64_t kStride = std::uint64_t{1} << 20;

  explicit DeadlineCheck(Deadline deadline) noexcept : deadline_(deadline) {}

  // Counts one item; true when the deadline has passed.
  bool expired_at_next_item() noexcept {
    const std::uint64_t seen = seen_++;
    return deadline_ && seen % kStride == 0 && std::chrono::steady_clock::now() > *deadline_;
  }

 private:
  Deadline deadline_;
  std::uint64_t seen_ = 0;
};

}  // namespace tessel::graph::storage
