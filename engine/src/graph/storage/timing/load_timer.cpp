/*
 * Times stages on a steady clock; an empty `started` means off, so the environment is read only at
 * the start.
 */
#include "graph/storage/timing/load_timer.hpp"

#include <cstdio>
#include <cstdlib>

namespace tessel::graph::storage::timing {

LoadTimer load_timer_start() {
  if (std::getenv("TESSEL_LOAD_TIMING") == nullptr) return {};
  return LoadTimer{std::chrono::steady_clock::now()};
}

void load_timer_report(std::string_view stage, const LoadTimer& timer) {
  if (!timer.started) return;
  const auto elapsed = std::chrono::steady_clock::now() - *timer.started;
  const double ms = std::chrono::duration<double, std::milli>(elapsed).count();
  // The precision bounds the read, as a string_view need not end in a null character.
  std::fprintf(stderr, "[TIMING] stage=%.*s dur_ms=%.1f\n", static_cast<int>(stage.size()), stage.data(),
               ms < 0 ? 0.0 : ms);
}

void load_timer_mark(std::string_view stage, LoadTimer& timer) {
  if (!timer.started) return;
  load_timer_report(stage, timer);
  // The clock is read anew, so time spent printing counts towards neither stage.
  timer.started = std::chrono::steady_clock::now();
}

}  // namespace tessel::graph::storage::timing
