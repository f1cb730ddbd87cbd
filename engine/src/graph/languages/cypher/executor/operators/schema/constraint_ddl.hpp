/*
 * Entry points that create and drop constraints on a graph: both take the parsed statement and an
 * optional write scope and yield SchemaDdlCounts or a failure, and creation alone also takes a
 * query deadline.
 */
#pragma once

#include "graph/languages/cypher/executor/operators/schema/schema_ddl.hpp"

namespace tessel::graph::languages::cypher::executor::schema_ddl {

Outcome<SchemaDdlCounts> execute_create_constraint(dir_graph::DirGraph& graph, const CreateConstraint& statement,
                                                   const QueryDeadline& deadline,
                                                   const std::optional<dir_graph::WriteScope>& write_scope);
Outcome<SchemaDdlCounts> execute_drop_constraint(dir_graph::DirGraph& graph, const constraint_command::Drop& statement,
                                                 const std::optional<dir_graph::WriteScope>& write_scope);

}  // namespace tessel::graph::languages::cypher::executor::schema_ddl
