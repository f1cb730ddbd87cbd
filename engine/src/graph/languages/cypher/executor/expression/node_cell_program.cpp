/*
 * Compiles an expression over a single variable into cell reads on that variable's node, and falls
 * back to `evaluate_expression` where that does not apply. The constructor decides once: no graph,
 * an identity tracker, or a variable count other than one leaves `program_` empty. Per row, a
 * program that reads cells needs a node binding for the variable, while one that reads none runs
 * with an empty handle.
 */
#include "graph/languages/cypher/executor/expression/node_cell_program.hpp"

#include <set>

#include "graph/languages/cypher/parser/expression_variables.hpp"

namespace tessel::graph::languages::cypher::executor::expression {

NodeCellProgram::NodeCellProgram(const CypherExecutor& ex, const Expression& expression)
    : ex_(ex), expression_(expression) {
  if (ex.graph == nullptr || ex.identity_tracker != nullptr) return;
  std::set<std::string> variables;
  collect_variables(expression, variables);
  if (variables.size() != 1) return;
  variable_ = *variables.begin();
  ScanCompiler compiler = make_scan_compiler(ex, variable_);
  ScanExpr program = compile_scan_expr(compiler, expression);
  // Compilation fills `property_names`, so this is asked after it and before the compiler is moved
  // into the slot table.
  reads_cells_ = !compiler.property_names.empty();
  if (!reads_cells_ && std::holds_alternative<scan::ExprFallback>(program.v)) return;
  program_ = std::move(program);
  slots_ = make_scan_slot_table(std::move(compiler));
}

EvalResult NodeCellProgram::evaluate_compiled(const ResultRow& row) {
  if (!reads_cells_) return eval_scan_expr(*program_, ex_, slots_, ScanNodeHandle{}, row);
  // A node binding is read before any value of the same name, as a property access reads it.
  const NodeBinding* binding = find_learning(row.node_bindings, variable_, variable_slot_);
  // The variable may hold something other than a node in this row; the general evaluator then
  // answers for this row alone, and later rows can still use the program.
  if (binding == nullptr) return evaluate_expression(ex_, expression_, row);
  const ScanNodeHandle handle = scan_node_handle(slots_, *ex_.graph, binding->node);
  return eval_scan_expr(*program_, ex_, slots_, handle, row);
}

Value NodeCellProgram::value_for_node(NodeIndex node) {
  ResultRow row;
  const auto* access = expression_.as<expr::PropertyAccess>();
  // A property access compiles to its one cell read, which reads nothing of the row.
  if (access != nullptr && program_) {
    auto v = eval_scan_expr(*program_, ex_, slots_, scan_node_handle(slots_, *ex_.graph, node), row);
    return v ? std::move(*v) : Value::null();
  }
  if (access != nullptr) row.bind_node(access->variable, node);
  else if (const auto* variable = expression_.as<expr::Variable>()) row.bind_node(variable->name, node);
  auto v = evaluate_expression(ex_, expression_, row);
  return v ? std::move(*v) : Value::null();
}

}  // namespace tessel::graph::languages::cypher::executor::expression
