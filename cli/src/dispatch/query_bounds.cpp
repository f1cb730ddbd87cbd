/*
 * Turns the command line's timeout into bounds for the statement and for the freshness check made
 * before it. The options carry a start and a deadline, and the check's bounds are derived from
 * those, so the options must be built first. An advisory check gets tighter ceilings, while a
 * required one has only the statement's deadline.
 */
#include "dispatch/query_bounds.hpp"

#include <cmath>
#include <string>

#include "command_line/value_parsers.hpp"
#include "graph/engine/engine.hpp"

namespace vantrel::cli {

namespace engine = tessel::graph::engine;

static_assert(engine::kDefaultQueryTimeoutMs == 180'000,
              "the --timeout help text and the timeout advice state the default as 180 seconds");
static_assert(engine::kDefaultIntermediateBytes == 201'326'592,
              "the --max-intermediate-bytes help texts state the default as 201326592 bytes");

namespace {

// An absent --timeout gives 180000 / 1000.0 = 180 seconds. Both functions below read it here, so
// the deadline and the text that reports it agree.
double timeout_seconds(const QueryArgs& args) {
  return args.timeout ? *args.timeout : static_cast<double>(engine::kDefaultQueryTimeoutMs) / 1000.0;
}

}  // namespace

std::expected<engine::QueryOptions, CliError> execution_options(const QueryArgs& args, QueryClock::time_point now) {
  engine::QueryOptions options;
  options.parallel = args.parallel;
  options.max_materialised_bytes = args.max_intermediate_bytes;
  const double seconds = timeout_seconds(args);
  // The range check must precede the conversion: llround on a NaN or an oversized product has no
  // defined result.
  if (!command_line::timeout_in_range(seconds)) {
    return std::unexpected(CliError(command_line::timeout_range_message(seconds)));
  }
  options.started_at = now;
  options.deadline = now + std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(seconds * 1e9)));
  return options;
}

freshness::CheckBounds freshness_bounds(const QueryArgs& args, const engine::QueryOptions& options) {
  freshness::CheckBounds bounds;
  const std::string deadline_text = "the check ran past the query's deadline of " +
                                    command_line::plain_decimal(timeout_seconds(args)) +
                                    " s; give a larger --timeout";
  bounds.deadline = options.deadline;
  bounds.deadline_text = deadline_text;
  // The time ceiling counts from the start, so options without one keep just their own deadline,
  // if any.
  if (args.require_fresh || !options.started_at) return bounds;
  // Without --require-fresh the verdict is advice: a tree too large to check quickly is reported as unchecked.
  constexpr std::string_view kInFull = "; pass --require-fresh to check it in full";
  bounds.max_entries = kFreshnessMaxEntries;
  bounds.entries_text = "the source tree holds more than " + std::to_string(kFreshnessMaxEntries) +
                        " entries, more than a query walks to check it" + std::string(kInFull);
  const QueryClock::time_point limit = *options.started_at + kFreshnessTimeLimit;
  // The earlier limit wins and brings its own text: --timeout 3 keeps the 3 s deadline, the
  // default 180 s gives way to 5 s.
  if (!bounds.deadline || limit < *bounds.deadline) {
    bounds.deadline = limit;
    bounds.deadline_text = "the check took longer than " + std::to_string(kFreshnessTimeLimit.count()) + " s" +
                           std::string(kInFull);
  }
  return bounds;
}

}  // namespace vantrel::cli
