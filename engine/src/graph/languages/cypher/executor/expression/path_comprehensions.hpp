#pragma once

#include <optional>

#include "graph/languages/cypher/executor/expression/evaluate.hpp"

// `[x IN nodes(p) WHERE ... | ...]` and the same over `relationships(p)` (or `rels(p)`) for a path the row
// binds: the comprehension walks the path binding's node and relationship indexes directly, so neither the
// Path value nor the list of every node or relationship value is built first.
namespace tessel::graph::languages::cypher::executor::expression {

// The comprehension's value when its list is nodes, relationships or rels of a path variable of the row;
// none when it is not (the general comprehension then runs). Fails only when the filter or mapping fails.
std::optional<EvalResult> path_comprehension(const CypherExecutor& ex, const expr::ListComprehension& c,
                                             const ResultRow& row);

}  // namespace tessel::graph::languages::cypher::executor::expression
