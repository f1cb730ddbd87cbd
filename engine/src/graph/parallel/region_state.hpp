#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// The state one parallel region shares between its workers: the statement's deadline and cancel flag,
// read-only, a stop flag that is set once and never cleared, and the first error behind a mutex. Stop is
// set only together with storing the first error, under the mutex, so a worker that sees stop always finds
// the error that caused it.
namespace tessel::graph::parallel {

inline constexpr std::string_view kRegionFailedText = "parallel region failed";

struct RegionState {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  const std::atomic<std::uint8_t>* cancel_flag = nullptr;
  std::mutex mutex;
  std::optional<std::string> first_error;
  std::atomic<bool> stop{false};
};

// Keeps `message` as the first error unless one is kept already, and sets stop.
void region_record_error(RegionState& state, std::string message);

// A copy of the first error, or "parallel region failed" when none is kept; the slot is left as it is.
std::string region_take_error(RegionState& state);

// The test every region body makes before an item's own work: stop first (the kept error), then at a check
// point the deadline and then the cancel flag, recorded as the first error. None lets the item run.
std::optional<std::string> region_item_guard_slow(RegionState& state, bool check_point, std::string_view timeout_text);
inline std::optional<std::string> region_item_guard(RegionState& state, bool check_point, std::string_view timeout_text) {
  // Most items are neither check points nor stopped: one atomic load, no call.
  if (!check_point && !state.stop.load(std::memory_order_acquire)) return std::nullopt;
  return region_item_guard_slow(state, check_point, timeout_text);
}

}  // namespace tessel::graph::parallel
