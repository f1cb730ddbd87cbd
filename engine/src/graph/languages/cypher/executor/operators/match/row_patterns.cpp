/*
 * Answers an expression's question about patterns as seen from one row: how many ways they match,
 * or the rows they make. `count` first tries to count a single pattern without building rows, and
 * falls back to the join when it gets no number; `rows` goes straight to the join. The join feeds
 * the row through one `execute_match` per group of patterns, each extending the rows the group
 * before it left.
 */
#include "graph/languages/cypher/executor/operators/match/row_patterns.hpp"

#include "graph/languages/cypher/executor/record_release.hpp"
#include "graph/languages/cypher/plan/pathless_var_length.hpp"
#include "graph/languages/cypher/pattern/one_hop_count.hpp"
#include "graph/languages/cypher/executor/operators/match/match_clause.hpp"

namespace tessel::graph::languages::cypher::statement {

using executor::Outcome;
using executor::ResultRow;
using executor::RowPatternQuery;

namespace {

// The joined rows, one MATCH per group of patterns; only the last group's join may stop at `limit`, since an
// earlier row may still fail a later group.
Outcome<std::vector<ResultRow>> join_groups(const executor::CypherExecutor& ex, const RowPatternQuery& query,
                                            const ResultRow& row, std::optional<std::uint64_t> limit) {
  // The expression that asked may hold a reference into a record while the MATCH below runs.
  const executor::RecordRelease::Hold held(ex.record_release);
  executor::ResultSet working;
  working.rows.push_back(row);
  // An existence test's qualifying variable-length relationships need no path info, found over all its
  // patterns as for one MATCH.
  std::vector<PatternElementPlace> pathless;
  if (query.existence) append_pathless_var_length_places(query.patterns, pathless);
  std::size_t begin = 0;
  while (begin < query.patterns.size()) {
    // A pattern past the end of `groups` is in group 0. Only neighbours are joined together:
    // groups {0, 0, 1} over three patterns give the ranges [0, 2) and [2, 3).
    const auto group_of = [&](std::size_t k) { return k < query.groups.size() ? query.groups[k] : 0; };
    std::size_t end = begin + 1;
    while (end < query.patterns.size() && group_of(end) == group_of(begin)) ++end;
    const bool last = end == query.patterns.size();
    MatchClause clause;
    clause.patterns.assign(query.patterns.begin() + static_cast<std::ptrdiff_t>(begin),
                           query.patterns.begin() + static_cast<std::ptrdiff_t>(end));
    if (query.path_variable != nullptr && *query.path_variable && begin == 0) {
      PathAssignment path;
      path.variable = **query.path_variable;
      clause.path_assignments.push_back(std::move(path));
    }
    MatchHints hints;
    if (last) hints.limit = limit;
    // The places count patterns over the whole query, the hints within this clause: with `begin`
    // 2, pattern 3 becomes 1.
    for (const PatternElementPlace& place : pathless)
      if (place.pattern >= begin && place.pattern < end)
        hints.no_path_info.push_back({place.pattern - begin, place.element});
    // The condition waits for the last group, as it may read names that any of the groups binds.
    const executor::expression::StepWhere where =
        last && query.where != nullptr ? executor::expression::StepWhere(*query.where) : executor::expression::StepWhere();
    auto joined = execute_match(ex, clause, hints, std::move(working), where);
    if (!joined) return executor::fail(std::move(joined.error()));
    working = std::move(*joined);
    // Stopping here matters beyond speed: `execute_shortest_path_match`, for one, takes an input
    // without rows as a single empty row, so a later group could make rows out of a failed join.
    if (working.rows.empty()) break;
    begin = end;
  }
  return std::move(working.rows);
}

}  // namespace

Outcome<std::uint64_t> StatementRowPatterns::count(const executor::CypherExecutor& ex, const RowPatternQuery& query,
                                                   const ResultRow& row, std::optional<std::uint64_t> enough) const {
  std::uint64_t n = 0;
  std::optional<std::uint64_t> counted;
  // A WHERE condition or a second pattern needs joined rows to be judged, so either rules the
  // shortcut out.
  if (query.patterns.size() == 1 && query.where == nullptr &&
      pattern::pattern_anchored_in_row(query.patterns.front().elements, row)) {
    // `enough` is not passed on, so this count may exceed it.
    auto one_hop = pattern::count_one_hop_for_row(ex, query.patterns.front().elements, row, false);
    if (!one_hop) return executor::fail(std::move(one_hop.error()));
    counted = *one_hop;
  }
  if (counted) {
    n = *counted;
  } else {
    auto joined = join_groups(ex, query, row, enough);
    if (!joined) return executor::fail(std::move(joined.error()));
    n = joined->size();
  }
  // The count is held against the row budget even when no row was built for it.
  if (auto ok = executor::check_row_budget(ex.budget, 0, n, "rows", "COUNT subquery"); !ok)
    return executor::fail(std::move(ok.error()));
  return n;
}

Outcome<std::vector<ResultRow>> StatementRowPatterns::rows(const executor::CypherExecutor& ex,
                                                           const RowPatternQuery& query, const ResultRow& row) const {
  return join_groups(ex, query, row, std::nullopt);
}

const StatementRowPatterns& statement_row_patterns() {
  static const StatementRowPatterns service;
  return service;
}

}  // namespace tessel::graph::languages::cypher::statement
