/*
 * Settles a statement's options by taking each value from the call first and the graph's defaults
 * second; only the timeout has a built-in fallback.
 */
#include "graph/languages/cypher/statement/query_defaults.hpp"

namespace tessel::graph::languages::cypher::statement {

ResolvedQueryOptions resolve_query_defaults(const QueryDefaults& defaults, std::optional<std::uint64_t> timeout_ms,
                                            std::optional<std::uint64_t> second_limit,
                                            std::optional<std::uint64_t> third_limit,
                                            std::chrono::steady_clock::time_point now) {
  ResolvedQueryOptions out;
  const std::uint64_t effective = timeout_ms ? *timeout_ms : defaults.timeout_ms.value_or(kDefaultTimeoutMs);
  // A zero from the defaults also switches the deadline off, leaving all three time fields unset.
  // Otherwise 1500 ms becomes 1 s plus 500,000,000 ns after now.
  if (effective != 0) {
    out.timeout_ms = effective;
    out.started_at = now;
    out.deadline = now + std::chrono::seconds(effective / 1000) + std::chrono::nanoseconds((effective % 1000) * 1'000'000);
  }
  out.second_limit = second_limit ? second_limit : defaults.second_limit;
  out.third_limit = third_limit ? third_limit : defaults.third_limit;
  return out;
}

}  // namespace tessel::graph::languages::cypher::statement
