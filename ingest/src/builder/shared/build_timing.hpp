#pragma once

#include <chrono>
#include <string_view>

namespace vantrel::ingest {

using BuildClock = std::chrono::steady_clock;

// Timing lines are on with `verbose` or when TESSEL_CODE_TREE_VERBOSE is set to any value (the empty one
// included); the variable is looked up afresh at each call.
bool timing_enabled(bool verbose);

// Writes "[timing] <label>: <seconds, three decimals>s<suffix>" and a line break to standard error.
void write_timing(std::string_view label, BuildClock::time_point start, std::string_view suffix = {});

}  // namespace vantrel::ingest
