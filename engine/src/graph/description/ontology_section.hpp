#pragma once

#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"

// The graph's declared ontology as the description shows it: every class with its parent and declared
// properties, every relationship with its domain, range and flags, each with its enforcement level. With names,
// only the declarations related to them through `is_a`. Reads the graph only.
namespace tessel::graph::description {

inline constexpr std::string_view kOntologyNote =
    "declared semantic layer (annotations, not axioms — SKOS in spirit): no-arg rule procedures and CALL "
    "ontology_audit() read these declarations; distinct from the parent_types ownership tiering";

// Appends nothing when the ontology declares no class and no relationship.
void write_ontology_section(std::string& out, const dir_graph::DirGraph& graph,
                            const std::vector<std::string>* names);

}  // namespace tessel::graph::description
