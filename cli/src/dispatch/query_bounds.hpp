#pragma once

#include <chrono>
#include <cstdint>
#include <expected>

#include "cli_error.hpp"
#include "command_line/cli_records.hpp"
#include "freshness/fingerprint.hpp"
#include "graph/engine/engine.hpp"

// The bounds a `query` runs under: one deadline for the whole command (freshness check and statement alike),
// taken from --timeout or the default every front end shares, and the ceilings of the freshness check.
namespace vantrel::cli {

using QueryClock = std::chrono::steady_clock;

// The most directory entries the freshness check of a query walks and the longest it spends, unless
// --require-fresh asks for the proof: the check is only a warning then, and the source a sidecar records may be
// a tree of any size. A checkout of a few tens of thousands of files is checked well within both.
inline constexpr std::uint64_t kFreshnessMaxEntries = 100'000;
inline constexpr std::chrono::seconds kFreshnessTimeLimit{5};

// The statement's options: the parallel permission and the deadline, which starts at `now` and lasts --timeout
// seconds (rounded to the nearest nanosecond) or, without it, the statement default every front end shares.
std::expected<tessel::graph::engine::QueryOptions, CliError> execution_options(const QueryArgs& args,
                                                                               QueryClock::time_point now);

// The bounds of the freshness check a query makes before it runs, ending no later than the statement's deadline.
freshness::CheckBounds freshness_bounds(const QueryArgs& args, const tessel::graph::engine::QueryOptions& options);

}  // namespace vantrel::cli
