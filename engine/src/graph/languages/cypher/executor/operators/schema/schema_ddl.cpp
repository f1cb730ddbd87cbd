/*
 * Routes a parsed schema command to the function that carries it out, by asking the command for
 * one type after another. Index and constraint changes return their counts or refusal unaltered,
 * and an unsupported index kind becomes a refusal with advice.
 */
#include "graph/languages/cypher/executor/operators/schema/schema_ddl.hpp"

#include "graph/languages/cypher/executor/operators/schema/constraint_ddl.hpp"
#include "graph/languages/cypher/executor/operators/schema/index_ddl.hpp"

namespace tessel::graph::languages::cypher::executor::schema_ddl {

Outcome<SchemaDdlCounts> execute_schema_ddl(dir_graph::DirGraph& graph, const SchemaCommand& command,
                                            const QueryDeadline& deadline,
                                            const std::optional<dir_graph::WriteScope>& write_scope) {
  if (const auto* create = command.as<CreateIndex>()) return execute_create_index(graph, *create, write_scope);
  if (const auto* drop = command.as<DropIndex>()) return execute_drop_index(graph, *drop, write_scope);
  if (const auto* unsupported = command.as<UnsupportedIndexType>())
    return fail(unsupported_index_message(unsupported->index_type));
  // Constraint commands are a variant of their own, so a second test picks create or drop. One
  // that is neither leaves this block and ends in the internal error below, as does any command
  // not matched above.
  if (const auto* constraint = command.as<ConstraintCommand>()) {
    if (const auto* create = std::get_if<CreateConstraint>(&constraint->v))
      return execute_create_constraint(graph, *create, deadline, write_scope);
    if (const auto* drop = std::get_if<constraint_command::Drop>(&constraint->v))
      return execute_drop_constraint(graph, *drop, write_scope);
  }
  return fail(
      "internal: SHOW INDEXES / SHOW PROCEDURES / SHOW FUNCTIONS / SHOW CONSTRAINTS are reads and must not reach the "
      "mutation engine");
}

}  // namespace tessel::graph::languages::cypher::executor::schema_ddl
