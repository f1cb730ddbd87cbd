#include "graph/languages/cypher/planner/limit_hints.hpp"

#include <algorithm>
#include <optional>

#include "graph/languages/cypher/parser/grammar.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

// Only literal counts qualify: a parameter's value may change between runs of a cached plan.
std::optional<std::uint64_t> literal_count(const Expression& count, bool allow_zero) {
  const auto* literal = count.as<expr::Literal>();
  if (literal == nullptr || !literal->value.is(datatypes::ValueKind::Int64)) return std::nullopt;
  const std::int64_t n = literal->value.as_int64();
  if (n < 0 || (n == 0 && !allow_zero)) return std::nullopt;
  return static_cast<std::uint64_t>(n);
}

bool projects_rows_one_to_one(const std::vector<ReturnItem>& items) {
  return std::none_of(items.begin(), items.end(), [](const ReturnItem& item) {
    return contains_aggregate(item.expression) || item.expression.as<expr::WindowFunction>() != nullptr;
  });
}

bool is_match(const PlanStep& c) { return c.kept_match().has_value(); }

bool single_node_pattern(const Pattern& p) { return p.elements.size() == 1; }

// One attempt at clause position `c`; true when the clauses were rewritten.
bool try_push_limit_at(std::vector<PlanStep>& clauses, std::size_t c) {
  const KeptMatch match = clauses[c].kept_required_match();
  if (!match || c != 0 || match->patterns.empty()) return false;
  const bool has_where = c + 1 < clauses.size() && clauses[c + 1].keeps<WhereClause>();
  const std::size_t projection = c + (has_where ? 2 : 1);
  if (projection + 1 >= clauses.size()) return false;

  std::size_t limit_at = projection + 1;
  std::uint64_t skip = 0;
  bool is_return = false;
  if (const KeptProjection ret = clauses[projection].kept_return()) {
    if (ret->distinct || !projects_rows_one_to_one(ret->items)) return false;
    is_return = true;
  } else if (const KeptProjection with = clauses[projection].kept_with()) {
    if (with->distinct || with->having != nullptr || clauses[projection].group_limit ||
        !projects_rows_one_to_one(with->items))
      return false;
  } else {
    return false;
  }
  // A SKIP goes into the MATCH with the LIMIT: the MATCH drops the rows it skips as they come, so paging with
  // SKIP S LIMIT K holds K rows, not S + K.
  std::optional<std::size_t> skip_at;
  if (const Expression* s = clauses[limit_at].kept_skip()) {
    skip_at = limit_at;
    const auto count = literal_count(*s, true);
    if (!count) return false;
    skip = *count;
    ++limit_at;
  }
  if (limit_at >= clauses.size()) return false;
  const Expression* limit = clauses[limit_at].kept_limit();
  if (limit == nullptr) return false;
  const auto k = literal_count(*limit, false);
  if (!k) return false;

  const bool later_match = std::any_of(clauses.begin() + static_cast<std::ptrdiff_t>(c) + 1, clauses.end(), is_match);
  if (is_return && later_match) return false;
  // The pipeline applies a WHERE inside the MATCH only for a MATCH without path variables; otherwise the
  // WHERE runs after the capped MATCH and would see too few rows.
  if (has_where && !match->path_assignments.empty()) return false;
  if (match->patterns.size() >= 2 &&
      (has_where || !std::all_of(match->patterns.begin(), match->patterns.end(), single_node_pattern)))
    return false;

  // A cap beyond the largest count reads as no cap rather than wrapping to a small one.
  clauses[c].match_hints.limit = *k > UINT64_MAX - skip ? UINT64_MAX : *k + skip;
  clauses.erase(clauses.begin() + static_cast<std::ptrdiff_t>(limit_at));
  // Taken in only where the MATCH's own run drops what it skips; a shortest-path MATCH keeps its SKIP.
  if (skip_at && match->path_assignments.empty()) {
    clauses[c].match_hints.skip = skip;
    clauses.erase(clauses.begin() + static_cast<std::ptrdiff_t>(*skip_at));
  }
  return true;
}

}  // namespace

void push_limit_into_match(std::vector<PlanStep>& clauses) {
  if (clauses.size() < 3) return;
  for (std::size_t c = 0; c < clauses.size();) {
    if (try_push_limit_at(clauses, c)) {
      c = 0;
      continue;
    }
    ++c;
  }
}

void push_limit_into_aggregate(std::vector<PlanStep>& clauses) {
  for (std::size_t i = 1; i < clauses.size(); ++i) {
    const Expression* limit = clauses[i].kept_limit();
    if (limit == nullptr) continue;
    const auto k = literal_count(*limit, false);
    if (!k) continue;
    const auto grouping = [](const std::vector<ReturnItem>& items) {
      const bool key = std::any_of(items.begin(), items.end(), [](const ReturnItem& it) { return !contains_aggregate(it.expression); });
      const bool aggregate = std::any_of(items.begin(), items.end(), [](const ReturnItem& it) { return contains_aggregate(it.expression); });
      return key && aggregate;
    };
    if (const KeptProjection projection = clauses[i - 1].kept_projection()) {
      if (!projection->distinct && projection->having == nullptr && grouping(projection->items))
        clauses[i - 1].group_limit = *k;
    }
  }
}

}  // namespace tessel::graph::languages::cypher::planner
