#pragma once

#include <expected>

#include "error/engine_error.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/semantic/bound_statement.hpp"

// Every variable a statement reads must be bound by an earlier clause (or by a comprehension, a quantifier or
// a subquery pattern around it): `MATCH (a) RETURN b` fails at planning time with "Undefined variable 'b'"
// instead of answering nulls.
namespace tessel::graph::languages::cypher::semantic {

std::expected<void, error::EngineError> validate_projection_scope(const CypherQuery& query);

// The same check, recording into `scopes` every scope of the statement as the walk closes it: a part's
// scope at the WITH or RETURN that ends it, a nested part's before that of the part around it. The scopes
// are recorded up to the first fault.
std::expected<void, error::EngineError> bind_scopes(const CypherQuery& query, std::vector<BoundScope>& scopes);

}  // namespace tessel::graph::languages::cypher::semantic
