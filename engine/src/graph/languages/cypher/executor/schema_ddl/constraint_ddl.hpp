/*
 * Declares the entry points that create and drop a constraint on a graph, each giving schema
 * counts or an error; only creation takes a deadline.
 */
#pragma once

#include "graph/languages/cypher/executor/schema_ddl/schema_ddl.hpp"

namespace tessel::graph::languages::cypher::executor::schema_ddl {

Outcome<SchemaDdlCounts> execute_create_constraint(dir_graph::DirGraph& graph, const CreateConstraint& statement,
                                                   const QueryDeadline& deadline);
Outcome<SchemaDdlCounts> execute_drop_constraint(dir_graph::DirGraph& graph, const constraint_command::Drop& statement);

}  // namespace tessel::graph::languages::cypher::executor::schema_ddl
