#include "graph/languages/cypher/executor/operators/write/unwind_create_stream.hpp"

#include <span>
#include <string>
#include <vector>

#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/list_args.hpp"
#include "graph/languages/cypher/executor/operators/clause_label.hpp"
#include "graph/languages/cypher/executor/operators/write/create_clause.hpp"
#include "graph/languages/cypher/executor/operators/write/mutation_budget.hpp"
#include "graph/languages/cypher/executor/operators/write/title_style_cache.hpp"

namespace tessel::graph::languages::cypher::write {

namespace {

// One item: a fresh copy of the input row with the item bound, every pattern of the CREATE written from it.
// The copy is made again per item, since CREATE binds its named elements into the row it writes from.
Status create_from_item(const WriteClauseContext& ctx, const CreateClause& create,
                        std::span<const PatternVariables> variables, const UnwindParts& unwind,
                        const ResultRow& input_row, ResultRow& scratch, datatypes::Value item) {
  scratch = input_row;
  scratch.bind_value(unwind.alias, std::move(item));
  for (std::size_t p = 0; p < create.patterns.size(); ++p) {
    if (auto ok = create_pattern_in_row(ctx, create.patterns[p], variables[p], scratch); !ok) return ok;
  }
  return {};
}

}  // namespace

bool streams_unwind_into_create(const std::vector<PlanStep>& clauses, std::size_t unwind_at) {
  return unwind_at + 2 == clauses.size() && clauses[unwind_at].keeps<UnwindClause>() &&
         clauses[unwind_at + 1].as<CreateClause>() != nullptr;
}

Outcome<ResultSet> stream_unwind_into_create(const WriteClauseContext& ctx, const std::vector<PlanStep>& clauses,
                                             std::size_t unwind_at, ResultSet input) {
  const UnwindParts unwind = *clauses[unwind_at].kept_unwind();
  const CreateClause& create = *clauses[unwind_at + 1].as<CreateClause>();
  const std::string create_label = statement::clause_display_label(clauses[unwind_at + 1]);
  // The rows UNWIND would have left, counted against the same ceiling and under the same name as when the
  // UNWIND holds them.
  std::uint64_t produced = 0;
  const auto count_row = [&]() -> executor::Status {
    if (auto ok = executor::check_row_budget(ctx.ex.budget, produced, 1, "rows", "UNWIND"); !ok) return ok;
    ++produced;
    return executor::check_deadline_periodic(ctx.ex, produced);
  };
  TitleStyleCache title_styles;
  WriteClauseContext clause_ctx = ctx;
  clause_ctx.title_styles = &title_styles;
  std::vector<PatternVariables> variables;
  variables.reserve(create.patterns.size());
  for (const CreatePattern& pattern : create.patterns) variables.push_back(pattern_variables(pattern));
  ResultRow scratch;
  for (const ResultRow& row : input.rows) {
    auto value = executor::expression::evaluate_expression(ctx.ex, unwind.expression, row);
    if (!value) return executor::fail(std::move(value.error()));
    if (value->is_null()) continue;
    executor::read_list_text_in_place(*value);
    if (!value->is(datatypes::ValueKind::List)) {
      if (auto ok = count_row(); !ok) return executor::fail(std::move(ok.error()));
      if (auto ok = create_from_item(clause_ctx, create, variables, unwind, row, scratch, std::move(*value)); !ok)
        return executor::fail(std::move(ok.error()));
      continue;
    }
    for (datatypes::Value& item : value->as_list()) {
      if (auto ok = count_row(); !ok) return executor::fail(std::move(ok.error()));
      if (auto ok = create_from_item(clause_ctx, create, variables, unwind, row, scratch, std::move(item)); !ok)
        return executor::fail(std::move(ok.error()));
    }
  }
  // CREATE leaves as many rows as UNWIND gave it.
  if (auto ok = executor::check_row_budget(ctx.ex.budget, produced, 0, "rows", create_label); !ok)
    return executor::fail(std::move(ok.error()));
  if (auto ok = check_mutation_work(ctx.ex.budget, ctx.stats); !ok) return executor::fail(std::move(ok.error()));
  return ResultSet{};
}

}  // namespace tessel::graph::languages::cypher::write
