#pragma once

#include <cstdint>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/write_scope.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/eval_result.hpp"
#include "graph/languages/cypher/parser/schema_records.hpp"

// The standalone schema statements that change a graph: CREATE / DROP INDEX and CREATE / DROP CONSTRAINT.
// Each either changes the graph's index or constraint stores and says how many it added and removed, or
// fails with one message before it has changed anything.
namespace tessel::graph::languages::cypher::executor::schema_ddl {

struct SchemaDdlCounts {
  std::uint64_t indexes_added = 0;
  std::uint64_t indexes_removed = 0;
  std::uint64_t constraints_added = 0;
  std::uint64_t constraints_removed = 0;
  bool operator==(const SchemaDdlCounts&) const = default;
};

// The deadline bounds only the relationship scans of a constraint declaration. A SHOW command here is a
// fault of the caller: the read path serves those. Under a write scope a node index or constraint may be
// changed only on a type of the scope, a relationship one only on a type with an endpoint type in it.
Outcome<SchemaDdlCounts> execute_schema_ddl(dir_graph::DirGraph& graph, const SchemaCommand& command,
                                            const QueryDeadline& deadline,
                                            const std::optional<dir_graph::WriteScope>& write_scope);

}  // namespace tessel::graph::languages::cypher::executor::schema_ddl
