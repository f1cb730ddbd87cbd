#pragma once

#include <optional>
#include <string_view>

#include "graph/languages/cypher/write/write_context.hpp"

// The entity a write clause acts on, found from a row: a node or relationship binding of the pattern that
// produced the row, or a projected value that holds one (WITH n AS m). Null, or a name the row does not
// bind, holds no entity, and the item does nothing for that row; a value of another kind fails.
namespace tessel::graph::languages::cypher::write {

Outcome<std::optional<NodeIndex>> resolve_clause_node(const WriteClauseContext& ctx, const ResultRow& row,
                                                      std::string_view variable, std::string_view clause);

// Node or relationship, whichever the variable holds.
struct WriteTarget {
  std::optional<NodeIndex> node;
  std::optional<EdgeIndex> edge;
  bool empty() const { return !node && !edge; }
};

Outcome<WriteTarget> resolve_write_target(const WriteClauseContext& ctx, const ResultRow& row,
                                          std::string_view variable, std::string_view clause);

}  // namespace tessel::graph::languages::cypher::write
