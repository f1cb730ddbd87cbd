/*
 * Adds a literal SKIP and the literal LIMIT right after it into one row bound, and gives none once
 * a count it meets is not a non-negative Int64 literal.
 */
#include "graph/languages/cypher/plan/literal_row_limit.hpp"

#include <algorithm>

namespace tessel::graph::languages::cypher {

std::optional<std::uint64_t> literal_skip_limit_rows(const std::vector<PlanStep>& steps, std::size_t at,
                                                     std::size_t end) {
  const auto literal = [](const Expression& count) -> std::optional<std::uint64_t> {
    const auto* l = count.as<expr::Literal>();
    if (l == nullptr || !l->value.is(datatypes::ValueKind::Int64) || l->value.as_int64() < 0) return std::nullopt;
    return static_cast<std::uint64_t>(l->value.as_int64());
  };
  // Clamped so that the checks of `i` against `end` also keep `steps[i]` within the list.
  end = std::min(end, steps.size());
  std::size_t i = at;
  std::uint64_t skip = 0;
  if (i < end) {
    if (const Expression* s = steps[i].kept_skip()) {
      const auto n = literal(*s);
      if (!n) return std::nullopt;
      skip = *n;
      ++i;
    }
  }
  if (i >= end) return std::nullopt;
  const Expression* limit = steps[i].kept_limit();
  if (limit == nullptr) return std::nullopt;
  const auto k = literal(*limit);
  if (!k) return std::nullopt;
  // SKIP 5 LIMIT 10 gives 15. Comparing with the difference keeps the test itself from wrapping.
  return *k > UINT64_MAX - skip ? UINT64_MAX : *k + skip;
}

}  // namespace tessel::graph::languages::cypher
