#pragma once

#include <string>
#include <utility>
#include <vector>

#include "graph/languages/cypher/parser/records.hpp"

// The properties a statement reads from nodes whose type its patterns name: `v.p` in a WHERE, RETURN, WITH or
// ORDER BY of the statement's own clauses, and the inline properties of a typed node pattern, as (node type,
// property) pairs. The statement driver decodes those columns side by side before the statement runs, where
// each would otherwise be decoded at its first read, one after another. Only a guide: a pair missed costs the
// decode at the first read, a pair the statement never reaches costs one decode.
namespace tessel::graph::languages::cypher::semantic {

using NodePropertyRead = std::pair<std::string, std::string>;

// In the order first met, each once. Variables of untyped nodes, nested parts (CALL { } bodies, set-operation
// arms, EXISTS patterns) and dynamic labels not yet resolved give none.
std::vector<NodePropertyRead> node_property_reads(const CypherQuery& query);

}  // namespace tessel::graph::languages::cypher::semantic
