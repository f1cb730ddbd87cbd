/*
 * Maps a call to its aggregate kind by exact, case-sensitive name; further arguments are not
 * looked at, so callers that need exactly one must check.
 */
#include "graph/languages/cypher/plan/aggregate_kind.hpp"

#include <string>

namespace tessel::graph::languages::cypher {

std::optional<AggregateKind> plain_aggregate_kind(const expr::FunctionCall& call) {
  // Also protects the read of args[0] for count below.
  if (call.args.empty()) return std::nullopt;
  const std::string& n = call.name;
  if (n == "count") return call.args[0].as<expr::Star>() ? AggregateKind::CountStar : AggregateKind::Count;
  if (n == "sum") return AggregateKind::Sum;
  if (n == "avg" || n == "mean" || n == "average") return AggregateKind::Avg;
  if (n == "min") return AggregateKind::Min;
  if (n == "max") return AggregateKind::Max;
  return std::nullopt;
}

}  // namespace tessel::graph::languages::cypher
