#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/eval_result.hpp"
#include "graph/languages/cypher/executor/expression/bound_reads.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/scan_eval.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"

// An expression evaluated row after row over the node its one variable binds, compiled once against that
// node's stored cells (scan_eval.hpp): a row binding the variable to a node reads the cells in place; any
// other row goes through the general evaluator. An expression that reads no cell of the node runs its
// compiled tree when that holds a scalar call whose function was found once (type(r) over a relationship),
// and the general evaluator otherwise. The answers are the general evaluator's. Only a statement that reads compiles: its graph holds still while the
// rows arrive, so the stores the slots resolved stay the nodes'. The expression must outlive the program.
namespace tessel::graph::languages::cypher::executor::expression {

class NodeCellProgram {
 public:
  NodeCellProgram(const CypherExecutor& ex, const Expression& expression);

  EvalResult evaluate(const ResultRow& row) {
    // Here in the header: an expression that compiled to nothing costs the general evaluator's call alone.
    if (!program_) return evaluate_expression(ex_, expression_, row);
    return evaluate_compiled(row);
  }

  // The expression over a row that binds `node` under the variable of a property access, or under the
  // variable that is the whole expression, and nothing else (any other expression over an empty row); an
  // evaluation error gives Null.
  Value value_for_node(NodeIndex node);

 private:
  EvalResult evaluate_compiled(const ResultRow& row);

  const CypherExecutor& ex_;
  const Expression& expression_;
  std::string variable_;
  std::uint32_t variable_slot_ = UINT32_MAX;  // where the last row holding `variable_` held it among its nodes
  std::optional<ScanExpr> program_;
  // False for a program that reads no cell: it runs for every row, without a node handle.
  bool reads_cells_ = false;
  ScanSlotTable slots_;
};

}  // namespace tessel::graph::languages::cypher::executor::expression
