#pragma once

#include <cstdint>
#include <optional>

#include "graph/languages/cypher/parser/records.hpp"

// The plain aggregates a plan can run as running accumulators: the planner reads them off a call to decide a
// streaming aggregation, the accumulators count, sum and rank by them.
namespace tessel::graph::languages::cypher {

enum class AggregateKind : std::uint8_t { CountStar, Count, Sum, Avg, Min, Max };

// The kind of a call with at least one argument named exactly count (count(*) when the argument is `*`),
// sum, avg, mean, average, min or max; none for every other call.
std::optional<AggregateKind> plain_aggregate_kind(const expr::FunctionCall& call);

}  // namespace tessel::graph::languages::cypher
