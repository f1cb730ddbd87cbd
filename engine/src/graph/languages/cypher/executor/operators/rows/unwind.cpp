#include "graph/languages/cypher/executor/operators/rows/unwind.hpp"

#include "graph/languages/cypher/executor/expression/bound_node_value.hpp"
#include "graph/languages/cypher/executor/expression/bound_reads.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/list_args.hpp"

namespace tessel::graph::languages::cypher::statement {

using datatypes::Value;
using executor::Outcome;
using executor::ResultRow;
using executor::ResultSet;

namespace {

void bind_unwound(const executor::CypherExecutor& ex, ResultRow& row, const std::string& alias, Value item) {
  row.bind_value(alias, std::move(item));
  executor::expression::bind_node_of_value(ex, row, alias);
}

}  // namespace

Outcome<ResultSet> execute_unwind(const executor::CypherExecutor& ex, const Expression& expression,
                                  const std::string& alias, ResultSet input, std::optional<std::uint64_t> row_cap) {
  ResultSet out;
  out.columns = input.columns;
  std::uint64_t step = 0;
  // Every output row copies its input row, so the new set is held by its estimated bytes as well as by its
  // count: a few doublings of wide rows pass memory long before the row ceiling.
  std::uint64_t bytes = 0;
  const auto keep = [&](ResultRow r) -> executor::Status {
    bytes += executor::estimated_row_bytes(r);
    if (auto ok = executor::check_materialised_bytes(ex.budget, bytes, "UNWIND"); !ok) return ok;
    out.rows.push_back(std::move(r));
    return {};
  };
  const auto full = [&] { return row_cap && out.rows.size() >= *row_cap; };
  const auto bound = executor::expression::bind_for_rows(ex, expression, input.rows.size());
  const executor::expression::BoundReadScope scope(&bound);
  for (ResultRow& row : input.rows) {
    if (full()) break;
    auto v = executor::expression::evaluate_expression(ex, expression, row);
    if (!v) return executor::fail(std::move(v.error()));
    if (v->is_null()) continue;
    // A list held as text (a list property stored as a string) is unwound as the list it spells, as every
    // other operation that takes a list reads it.
    executor::read_list_text_in_place(*v);
    if (!v->is(datatypes::ValueKind::List)) {
      ResultRow r = row;
      bind_unwound(ex, r, alias, std::move(*v));
      if (auto ok = keep(std::move(r)); !ok) return executor::fail(std::move(ok.error()));
      continue;
    }
    for (const Value& item : v->as_list()) {
      if (full()) break;
      if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
      if (auto ok = executor::check_row_budget(ex.budget, out.rows.size(), 1, "rows", "UNWIND"); !ok)
        return executor::fail(std::move(ok.error()));
      ResultRow r = row;
      bind_unwound(ex, r, alias, item);
      if (auto ok = keep(std::move(r)); !ok) return executor::fail(std::move(ok.error()));
    }
  }
  return out;
}

}  // namespace tessel::graph::languages::cypher::statement
