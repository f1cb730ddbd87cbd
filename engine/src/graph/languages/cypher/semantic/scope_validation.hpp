#pragma once

#include <expected>

#include "error/engine_error.hpp"
#include "graph/languages/cypher/parser/records.hpp"

// Every variable a statement reads must be bound by an earlier clause (or by a comprehension, a quantifier or
// a subquery pattern around it): `MATCH (a) RETURN b` fails at planning time with "Undefined variable 'b'"
// instead of answering nulls.
namespace tessel::graph::languages::cypher::semantic {

std::expected<void, error::EngineError> validate_projection_scope(const CypherQuery& query);

}  // namespace tessel::graph::languages::cypher::semantic
