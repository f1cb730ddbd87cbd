#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"

// SHOW ONTOLOGY: the ontology's own setting as a store row when it has one, then one row per declared class and
// per declared relationship, each in name order.
namespace tessel::graph::languages::cypher::executor::schema_ddl {

// "closed_labels=true" and "enforcement=warn" / "enforcement=error" joined by "; "; none when neither applies.
// `level` is 0 advisory, 1 warn, 2 error.
std::optional<std::string> ontology_enforcement_text(std::uint8_t level, bool closed_labels);

ResultSet show_ontology(const dir_graph::DirGraph& graph);

}  // namespace tessel::graph::languages::cypher::executor::schema_ddl
