#include "graph/languages/cypher/procedures/read_procedure_call.hpp"

#include <string>
#include <utility>

#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/procedures/cluster_procedure.hpp"
#include "graph/languages/cypher/procedures/read_dispatcher.hpp"

namespace tessel::graph::languages::cypher::procedures {

using executor::ResultRow;

executor::Outcome<ProcedureArgs> evaluate_call_arguments(const executor::CypherExecutor& ex,
                                                         const PropertyList& arguments, const ResultRow& row) {
  ProcedureArgs args;
  for (const auto& [key, expression] : arguments) {
    auto value = executor::expression::evaluate_expression(ex, expression, row);
    if (!value) return executor::fail(std::move(value.error()));
    args.insert_or_assign(key, std::move(*value));
  }
  return args;
}

ResultRow merge_yield_row(const ResultRow& input_row, ResultRow&& produced_row) {
  // A statement-opening CALL joins each produced row to one empty row: the produced row is already the join,
  // and a whole-graph procedure answers a row per node.
  if (input_row.node_bindings.empty() && input_row.edge_bindings.empty() && input_row.path_bindings.empty() &&
      input_row.projected.empty())
    return std::move(produced_row);
  ResultRow joined = input_row;
  for (const auto& [name, node] : produced_row.node_bindings.entries()) joined.bind_node(name, node);
  for (const auto& [name, edge] : produced_row.edge_bindings.entries()) joined.bind_edge(name, edge);
  for (const auto& [name, path] : produced_row.path_bindings.entries()) joined.bind_path(name, path);
  for (const auto& [name, value] : produced_row.projected.entries()) joined.bind_value(name, value);
  return joined;
}

namespace {

// cluster() groups the nodes of every incoming row at once: its arguments are read once, with no row bound,
// and its rows replace the incoming ones, holding only the yielded columns.
executor::Outcome<executor::ResultSet> run_cluster(const executor::CypherExecutor& ex, const PropertyList& arguments,
                                                   const std::vector<YieldItem>& items,
                                                   const executor::ResultSet& input) {
  auto args = evaluate_call_arguments(ex, arguments, ResultRow{});
  if (!args) return executor::fail(std::move(args.error()));
  auto rows = call_cluster(ex, *args, items, input.rows);
  if (!rows) return executor::fail(std::move(rows.error()));
  if (auto ok = charge_row_work_units(ex, kClusterProcedureName, rows->size()); !ok)
    return executor::fail(std::move(ok.error()));
  executor::ResultSet out;
  for (const YieldItem& item : items) out.columns.push_back(output_name(item));
  out.rows = std::move(*rows);
  return out;
}

}  // namespace

executor::Outcome<executor::ResultSet> run_read_procedure(const executor::CypherExecutor& ex, std::string_view lookup,
                                                          const ProcedureNames& entry, const PropertyList& arguments,
                                                          const std::vector<YieldItem>& items,
                                                          executor::ResultSet input) {
  if (!read_procedure_is_served(entry.name))
    return executor::fail("Procedure '" + std::string(entry.name) + "' is not available in this engine build");
  if (lookup == kClusterProcedureName) return run_cluster(ex, arguments, items, input);
  executor::ResultSet out;
  out.columns = std::move(input.columns);
  // The pipeline hands a statement-opening CALL one empty row; no rows means an earlier clause matched
  // nothing, and then the procedure runs for no row.
  for (const ResultRow& row : input.rows) {
    auto args = evaluate_call_arguments(ex, arguments, row);
    if (!args) return executor::fail(std::move(args.error()));
    auto produced = call_graph_procedure(ex, lookup, items, *args);
    if (!produced) return executor::fail(std::move(produced.error()));
    // Only the first answer sizes the rows exactly; later ones grow them geometrically.
    if (out.rows.empty()) out.rows.reserve(produced->size());
    for (ResultRow& answer : *produced) out.rows.push_back(merge_yield_row(row, std::move(answer)));
  }
  return out;
}

}  // namespace tessel::graph::languages::cypher::procedures
