#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "../cypher_test_support.hpp"
#include "datatypes/value_text.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/eval_result.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/executor/stream/aggregate.hpp"
#include "graph/languages/cypher/parser/statement.hpp"
#include "graph/languages/cypher/planner/streaming_aggregate.hpp"

namespace tessel::graph::languages::cypher::executor::testing {

using cypher::testing::case_name;

// The rows of a result set pulled one by one, as a MATCH would hand them to a streaming operator.
inline stream::RowSource pull_rows(const ResultSet& input) {
  auto next = std::make_shared<std::size_t>(0);
  return [&input, next]() -> Outcome<const ResultRow*> {
    if (*next == input.rows.size()) return static_cast<const ResultRow*>(nullptr);
    return &input.rows[(*next)++];
  };
}

// The streaming aggregation of the clauses as the planner decides it and the executor fills it in; none when the
// first clause does not stream.
inline std::optional<stream::StreamingAggregateRun> streaming_run_of(const std::vector<Clause>& clauses) {
  const std::vector<PlanStep> steps = steps_of_clauses(clauses);
  const auto shape = planner::streaming_aggregate_of(steps);
  if (!shape) return std::nullopt;
  auto run = stream::streaming_aggregate_run(*shape, steps);
  if (!run) {
    ADD_FAILURE() << run.error();
    return std::nullopt;
  }
  return std::move(*run);
}

// The parsed statement; a statement that does not parse fails the test that wrote it.
inline CypherQuery query_of(std::string_view text) {
  auto parsed = parse_statement(text);
  if (!parsed) {
    ADD_FAILURE() << "does not parse: " << text << "\n" << parsed.error().message();
    return {};
  }
  return std::move(*parsed);
}

// The expression of `RETURN <text>`.
inline Expression expr_of(std::string_view text) {
  CypherQuery q = query_of("RETURN " + std::string(text));
  if (q.clauses.empty() || !q.clauses.back().as<ReturnClause>()) return Expression{expr::Literal{}};
  return q.clauses.back().as<ReturnClause>()->items.front().expression;
}

// The WHERE predicate of `WITH 1 AS zz WHERE <text> RETURN zz`.
inline Predicate predicate_of(std::string_view text) {
  CypherQuery q = query_of("WITH 1 AS zz WHERE " + std::string(text) + " RETURN zz");
  const auto* with = q.clauses.empty() ? nullptr : q.clauses.front().as<WithClause>();
  if (with == nullptr || !with->where_clause) {
    ADD_FAILURE() << "no WHERE in: " << text;
    return Predicate{pred::IsNull{Expression{expr::Literal{}}}};
  }
  return with->where_clause->predicate;
}

// A result as its kind and payload ("Int64(3)", "List([...])"), or "error: <message>".
inline std::string shown(const EvalResult& r) {
  return r ? datatypes::value_debug(*r) : "error: " + r.error();
}

inline std::string shown_truth(const Outcome<std::optional<bool>>& r) {
  if (!r) return "error: " + r.error();
  if (!r->has_value()) return "null";
  return **r ? "true" : "false";
}

// The projected values of each row under the columns, as one line per row ("a=Int64(1) b=Null").
inline std::vector<std::string> shown_rows(const ResultSet& rs) {
  std::vector<std::string> out;
  for (const ResultRow& row : rs.rows) {
    std::string line;
    for (const std::string& c : rs.columns) {
      if (!line.empty()) line += ' ';
      const Value* v = row.value(c);
      line += c + "=" + (v ? datatypes::value_debug(*v) : std::string("<absent>"));
    }
    out.push_back(std::move(line));
  }
  return out;
}

}  // namespace tessel::graph::languages::cypher::executor::testing
