#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/eval_result.hpp"
#include "graph/schema/constraint_declarations.hpp"
#include "graph/schema/property_type.hpp"

// Installing a constraint over data that already exists: the stored nodes or relationships of the type are
// checked first, and a constraint the data breaks is refused with a report of the offending data. A refusal
// leaves every declaration store as it was before the statement, including the entries a multi-property
// declaration had installed for its earlier properties.
namespace tessel::graph::languages::cypher::executor::schema_ddl {

// UNIQUE, NOT NULL, NODE KEY or PROPERTY TYPE (with `typed`) on the nodes of a label. The refusal is the
// rendered violation, also kept as the graph's last violation.
Status declare_node_constraint(dir_graph::DirGraph& graph, schema::ConstraintKind kind,
                               std::optional<schema::PropertyType> typed, std::string_view label,
                               std::span<const std::string> properties);

// NOT NULL (no `typed`) or PROPERTY TYPE on the relationships of a type. The scan tests the statement's
// deadline and cancel flag every 4096 relationships and installs nothing when either fires.
Status declare_relationship_constraint(dir_graph::DirGraph& graph, std::optional<schema::PropertyType> typed,
                                       std::string_view rel_type, std::span<const std::string> properties,
                                       const QueryDeadline& deadline);

}  // namespace tessel::graph::languages::cypher::executor::schema_ddl
