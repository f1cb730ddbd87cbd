#pragma once

#include "graph/languages/cypher/executor/operators/schema/schema_ddl.hpp"

namespace tessel::graph::languages::cypher::executor::schema_ddl {

Outcome<SchemaDdlCounts> execute_create_index(dir_graph::DirGraph& graph, const CreateIndex& statement,
                                              const std::optional<dir_graph::WriteScope>& write_scope);
Outcome<SchemaDdlCounts> execute_drop_index(dir_graph::DirGraph& graph, const DropIndex& statement,
                                            const std::optional<dir_graph::WriteScope>& write_scope);
// The refusal of an index kind that is not built through DDL, with what to use instead.
std::string unsupported_index_message(IndexKind kind);

}  // namespace tessel::graph::languages::cypher::executor::schema_ddl
