#pragma once

#include <chrono>
#include <optional>
#include <string_view>

// Stage timing of loads, printed only on request: the timer is on exactly when TESSEL_LOAD_TIMING is present
// in the environment, whatever its value (an empty value counts).
namespace tessel::graph::io {

struct LoadTimer {
  std::optional<std::chrono::steady_clock::time_point> started;
};

LoadTimer load_timer_start();

// When the timer is on, writes "[TIMING] stage=<stage> dur_ms=<ms with one decimal>" and a line feed to
// standard error; the timer keeps its start.
void load_timer_report(std::string_view stage, const LoadTimer& timer);

}  // namespace tessel::graph::io
