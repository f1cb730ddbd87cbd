#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

// The deadline of one statement from the call's timeout and the graph's query defaults: the call's value when
// it gives one (0 meaning no deadline), else the default, else three minutes.
namespace tessel::graph::languages::cypher::statement {

struct QueryDefaults {
  std::optional<std::uint64_t> timeout_ms;
  std::optional<std::uint64_t> second_limit;
  std::optional<std::uint64_t> third_limit;
};

struct ResolvedQueryOptions {
  std::optional<std::uint64_t> timeout_ms;
  std::optional<std::uint64_t> second_limit;
  std::optional<std::uint64_t> third_limit;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  std::optional<std::chrono::steady_clock::time_point> started_at;
};

inline constexpr std::uint64_t kDefaultTimeoutMs = 180'000;

// `now` is read once by the caller's clock (injected so tests can fix it).
ResolvedQueryOptions resolve_query_defaults(const QueryDefaults& defaults, std::optional<std::uint64_t> timeout_ms,
                                            std::optional<std::uint64_t> second_limit,
                                            std::optional<std::uint64_t> third_limit,
                                            std::chrono::steady_clock::time_point now);

}  // namespace tessel::graph::languages::cypher::statement
