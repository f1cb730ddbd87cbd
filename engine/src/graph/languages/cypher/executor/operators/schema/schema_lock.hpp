#pragma once

#include <span>
#include <string>
#include <string_view>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/executor/eval_result.hpp"

// What a locked schema admits of index and constraint DDL: only node types and properties the graph has
// recorded, and only relationship types it knows. An index or constraint on anything else would govern data
// the lock refuses to let in.
namespace tessel::graph::languages::cypher::executor::schema_ddl {

enum class LockedSchemaUse : std::uint8_t { Index, Constraint };

// Precondition: the graph's schema is locked. The id and title fields always pass.
Status check_schema_lock_admits(const dir_graph::DirGraph& graph, std::string_view label,
                                std::span<const std::string> properties, LockedSchemaUse use);

// Precondition: the graph's schema is locked.
Status check_locked_relationship_type(const dir_graph::DirGraph& graph, std::string_view rel_type);

}  // namespace tessel::graph::languages::cypher::executor::schema_ddl
