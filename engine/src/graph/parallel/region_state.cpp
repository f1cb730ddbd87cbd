/*
 * Keeps a region's first failure and hands it to each later item guard as the reason not to run.
 */
#include "graph/parallel/region_state.hpp"

namespace tessel::graph::parallel {

void region_record_error(RegionState& state, std::string message) {
  const std::lock_guard lock(state.mutex);
  // The exchange lets only the first failure through. Readers that see stop before the message is
  // stored wait for it on the mutex held here.
  if (state.stop.exchange(true)) return;
  state.first_error = std::move(message);
}

std::string region_take_error(RegionState& state) {
  const std::lock_guard lock(state.mutex);
  return state.first_error ? *state.first_error : std::string(kRegionFailedText);
}

std::optional<std::string> region_item_guard_slow(RegionState& state, bool check_point, std::string_view timeout_text) {
  if (state.stop.load(std::memory_order_acquire)) return region_take_error(state);
  if (!check_point) return std::nullopt;
  std::optional<std::string> failure;
  if (state.deadline && std::chrono::steady_clock::now() > *state.deadline) {
    failure = std::string(timeout_text);
  } else if (state.cancel_flag != nullptr && state.cancel_flag->load(std::memory_order_relaxed) != 0) {
    failure = "Query cancelled";
  }
  if (failure) region_record_error(state, *failure);
  // The caller gets its own failure even when another worker's was recorded first.
  return failure;
}

}  // namespace tessel::graph::parallel
