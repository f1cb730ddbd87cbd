#pragma once

#include <string_view>

#include "graph/languages/cypher/parser/records.hpp"

// A variable-length relationship written without a maximum (`*`, `*2..`) stops at the parser's default ceiling
// of 10 hops: rows past it are silently missing, so the plan carries a warning that says so.
namespace tessel::graph::languages::cypher::semantic {

inline constexpr std::string_view kUnboundedVarLengthWarning =
    "Variable-length pattern without an upper bound (`*` or `*N..`) stops at the default ceiling of 10 hops, so "
    "longer paths are not returned. Write an explicit maximum (`*1..N`) to search deeper.";

// Whether a MATCH or OPTIONAL MATCH (or a clause of a nested body, at any depth) has such a relationship
// outside a shortest-path pattern, whose search is not cut by the ceiling.
bool clause_has_unbounded_var_length(const Clause& clause);

bool statement_has_unbounded_var_length(const CypherQuery& query);

}  // namespace tessel::graph::languages::cypher::semantic
