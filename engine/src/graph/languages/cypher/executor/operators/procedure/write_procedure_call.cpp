/*
 * Runs a write procedure once per input row and joins its answers to that row. Scope, procedure
 * name, YIELD list and output names are all settled before the first run, so a call refused on
 * those grounds changes nothing. The procedure gets a context through which it reaches the
 * statement's property write, identity tracker, warnings and deadline. Each run's answers are then
 * held to the budget before they are added to the output.
 */
#include "graph/languages/cypher/executor/operators/procedure/write_procedure_call.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/procedure_catalogue.hpp"
#include "graph/languages/cypher/procedures/read_procedure_call.hpp"
#include "graph/languages/cypher/procedures/write_dispatcher.hpp"
#include "graph/languages/cypher/executor/operators/procedure/call_clause.hpp"
#include "graph/languages/cypher/executor/operators/write/property_writes.hpp"

namespace tessel::graph::languages::cypher::write {

namespace {

// The input columns followed by the yielded names not already among them.
std::vector<std::string> yielded_columns(std::vector<std::string> columns, const std::vector<YieldItem>& items) {
  for (const YieldItem& item : items) {
    const std::string& name = procedures::output_name(item);
    // The search covers names added by earlier items too, so a name yielded twice gives one
    // column: input [a] with yields [node, node] becomes [a, node].
    if (std::find(columns.begin(), columns.end(), name) == columns.end()) columns.push_back(name);
  }
  return columns;
}

}  // namespace

Outcome<ResultSet> execute_write_procedure_call(const WriteClauseContext& ctx, const CallParts& call, ResultSet input) {
  const std::string lookup = statement::procedure_lookup_name(call.procedure_name);
  // Table writers change one node's property through the statement's own property write, which asks the
  // scope per node; every other write procedure changes the graph's setup as a whole.
  if (!lookup.starts_with("table.")) {
    if (auto refused = dir_graph::check_graph_wide_write_scope(ctx.write_scope, call.procedure_name))
      return executor::fail(std::move(*refused));
  }
  // The YIELD list is settled before the procedure runs for any row.
  auto items = statement::resolve_procedure_yield_columns(lookup, call.procedure_name, call.yield_items);
  if (!items) return executor::fail(std::move(items.error()));
  if (auto ok = statement::check_yield_conflicts(*items, input); !ok) return executor::fail(std::move(ok.error()));

  procedures::WriteProcedureContext procedure_context;
  // The callback ignores the graph it is handed and writes through `ctx`. It holds `ctx` by
  // reference, and the context's pointers are borrowed as well, so the context must not outlive
  // this call.
  procedure_context.set_node_property = [&ctx](dir_graph::DirGraph&, std::uint32_t node, std::string_view property,
                                               datatypes::Value value) {
    return set_node_property(ctx, node, property, value);
  };
  procedure_context.identity_tracker = ctx.ex.identity_tracker;
  procedure_context.embedder = ctx.embedder;
  procedure_context.warnings = ctx.ex.warnings.get();
  procedure_context.deadline = &ctx.ex.deadline;
  procedure_context.duplicate_ids = ctx.ex.duplicate_ids;
  const std::string call_label = "CALL " + call.procedure_name;
  const std::string join_label = call_label + " row join";
  const executor::WorkBudget& budget = ctx.ex.budget;

  ResultSet out;
  // Columns are set before the loop, so an input without rows still gives a result with the right
  // columns, though the procedure never runs. Only the columns are moved out of `input`; its rows
  // are still read below.
  out.columns = yielded_columns(std::move(input.columns), *items);
  for (const ResultRow& row : input.rows) {
    // Checked ahead of every run, so a long input stops between two rows once the deadline has
    // passed.
    if (auto ok = executor::check_deadline_now(ctx.ex.deadline); !ok) return executor::fail(std::move(ok.error()));
    // Arguments are evaluated afresh for each row, so they may refer to that row's bindings.
    auto args = procedures::evaluate_call_arguments(ctx.ex, call.arguments, row);
    if (!args) return executor::fail(std::move(args.error()));
    auto produced = procedures::call_admin_procedure(ctx.graph, lookup, *args, *items, procedure_context);
    if (!produced) return executor::fail(std::move(produced.error()));
    if (budget.max_work_units) {
      // The count starts from 0 here, so this checks one run's answers by themselves, whereas the
      // row check below also counts the rows already gathered.
      if (auto ok = executor::check_row_budget(budget, 0, produced->size(), "work units", call_label); !ok)
        return executor::fail(std::move(ok.error()));
    }
    // Tested before merging: with 90 rows gathered and 20 produced, the check is handed both
    // numbers before any of the 20 is joined.
    if (auto ok = executor::check_row_budget(budget, out.rows.size(), produced->size(), "rows", join_label); !ok)
      return executor::fail(std::move(ok.error()));
    // A run that answers nothing drops its input row: two input rows answered by 3 and 0 rows give
    // 3 output rows.
    for (ResultRow& answer : *produced) out.rows.push_back(procedures::merge_yield_row(row, std::move(answer)));
  }
  return out;
}

}  // namespace tessel::graph::languages::cypher::write
