/*
 * Describes a pattern as a query that borrows from the expression, passes it with the current row
 * to the executor's matcher, and converts the reply. Existence and counting need only a number
 * back, while a comprehension receives the matching rows and evaluates its mapping on them under
 * the statement's deadline and budget. A missing matcher or graph is an error, not an empty
 * answer, and errors from the matcher are passed on unchanged.
 */
#include "graph/languages/cypher/executor/expression/pattern_subqueries.hpp"

#include "graph/languages/cypher/executor/row_patterns.hpp"

namespace tessel::graph::languages::cypher::executor::expression {

namespace {

constexpr std::string_view kNoMatcherForSubqueries =
    "COUNT subqueries and pattern comprehensions need the pattern matcher, which is not part of this engine build";
constexpr std::string_view kNoMatcherForExists =
    "EXISTS patterns need the pattern matcher, which is not part of this engine build";

// The pointer is borrowed from the expression, which must outlive the query; null means there is
// no WHERE.
const Predicate* where_of(const std::optional<Owned<Predicate>>& where) {
  return where ? &**where : nullptr;
}

}  // namespace

Outcome<Truth> pattern_exists(const CypherExecutor& ex, const pred::Exists& exists, const ResultRow& row) {
  if (ex.row_patterns == nullptr || ex.graph == nullptr) return fail(std::string(kNoMatcherForExists));
  RowPatternQuery query;
  query.patterns = exists.patterns;
  query.groups = exists.pattern_groups;
  query.where = where_of(exists.where_clause);
  query.existence = true;
  // One match settles the question, hence the limit of 1. The answer is true or false, never
  // unknown.
  auto n = ex.row_patterns->count(ex, query, row, 1);
  if (!n) return fail(std::move(n.error()));
  return Truth(*n > 0);
}

EvalResult count_subquery_value(const CypherExecutor& ex, const expr::CountSubquery& count, const ResultRow& row) {
  if (ex.row_patterns == nullptr || ex.graph == nullptr) return fail(std::string(kNoMatcherForSubqueries));
  RowPatternQuery query;
  query.patterns = count.patterns;
  query.groups = count.pattern_groups;
  query.where = where_of(count.where_clause);
  // No limit is given because the full number is needed; no match gives 0, not Null.
  auto n = ex.row_patterns->count(ex, query, row, std::nullopt);
  if (!n) return fail(std::move(n.error()));
  // The count is bounded by the row budget's ceiling of 10,000,000, far inside the integer range.
  return Value::int64(static_cast<std::int64_t>(*n));
}

EvalResult pattern_comprehension_value(const CypherExecutor& ex, const expr::PatternComprehension& comprehension,
                                       const ResultRow& row) {
  if (ex.row_patterns == nullptr || ex.graph == nullptr) return fail(std::string(kNoMatcherForSubqueries));
  RowPatternQuery query;
  // Views the single pattern as a span of length one, without copying it.
  query.patterns = std::span<const Pattern>(&*comprehension.pattern, 1);
  query.where = where_of(comprehension.where_clause);
  query.path_variable = &comprehension.path_variable;
  auto joined = ex.row_patterns->rows(ex, query, row);
  if (!joined) return fail(std::move(joined.error()));
  Value::List out;
  out.reserve(joined->size());
  std::uint64_t bytes = 0;
  std::uint64_t step = 0;
  for (const ResultRow& match : *joined) {
    // The matches are already collected here, so this loop checks the deadline and charges work
    // itself for the cost of the mapping.
    if (auto ok = check_deadline_periodic(ex, step++); !ok) return fail(std::move(ok.error()));
    if (auto ok = charge_work_units(ex.budget, 1, "pattern comprehension"); !ok) return fail(std::move(ok.error()));
    auto v = evaluate_expression(ex, *comprehension.map_expr, match);
    if (!v) return v;
    bytes += estimated_value_bytes(*v);
    // Checked on the running total before the value is appended: values of 40, 40 and 50 bytes are
    // tested as 40, 80 and 130.
    if (auto ok = check_materialised_bytes(ex.budget, bytes, "pattern comprehension"); !ok)
      return fail(std::move(ok.error()));
    // A mapping that gives Null is kept, so the list has one element per match.
    out.push_back(std::move(*v));
  }
  return Value::list(std::move(out));
}

}  // namespace tessel::graph::languages::cypher::executor::expression
