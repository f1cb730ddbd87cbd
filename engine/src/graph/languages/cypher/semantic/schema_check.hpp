#pragma once

#include <optional>

#include "error/engine_error.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/semantic/bound_statement.hpp"
#include "graph/languages/cypher/semantic/schema_report.hpp"
#include "param/query_params.hpp"

namespace tessel::graph::dir_graph {
class DirGraph;
}

// The schema check that runs once per statement, after the scope validation and before any rewrite: it
// compares the statement with what the graph records (node types, relationship types with their endpoint
// types, the properties of each node type) and reports what can only be a mistake: a label or type the
// graph does not have, an arrow against every recorded relationship, a property no node of the type holds,
// a variable-length pattern cut by the default ceiling (which the binding found). It reads the statement and
// the graph, never fails.
namespace tessel::graph::languages::cypher::semantic {

SchemaCheckReport check_statement_schema(const CypherQuery& query, const BoundStatement& bound,
                                         const dir_graph::DirGraph& graph, const param::QueryParams& params);

// Under a locked schema: the first property reference that the type's declarations do not name refuses
// the statement.
std::optional<error::EngineError> locked_schema_property_error(const std::vector<PropertyReference>& property_refs,
                                                               const dir_graph::DirGraph& graph);

// Under a locked schema: the first hard declared-type finding refuses the statement.
std::optional<error::EngineError> locked_schema_finding_error(const std::vector<TypeFinding>& findings);

}  // namespace tessel::graph::languages::cypher::semantic
