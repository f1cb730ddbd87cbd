#pragma once

#include <chrono>
#include <optional>
#include <string_view>

// Stage timing of loads, opens and saves, printed only on request: the timer is on exactly when
// TESSEL_LOAD_TIMING is present in the environment when it starts, whatever its value (an empty value counts).
namespace tessel::graph::storage::timing {

struct LoadTimer {
  std::optional<std::chrono::steady_clock::time_point> started;
};

LoadTimer load_timer_start();

// When the timer is on, writes "[TIMING] stage=<stage> dur_ms=<ms with one decimal>" and a line feed to
// standard error; the timer keeps its start.
void load_timer_report(std::string_view stage, const LoadTimer& timer);

// As `load_timer_report`, then restarts the timer at the current instant, so that a sequence of marks
// times each stage since the one before.
void load_timer_mark(std::string_view stage, LoadTimer& timer);

}  // namespace tessel::graph::storage::timing
