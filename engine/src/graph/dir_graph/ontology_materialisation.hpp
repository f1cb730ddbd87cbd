#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/ontology_declarations.hpp"

namespace tessel::graph::dir_graph {

// One label that materialisation manages, with what this run did to it.
struct MaterializedLabel {
  std::string label;
  std::vector<std::string> warnings;  // empty or one text
  std::uint64_t added = 0;
  ManagedLabelMode mode = ManagedLabelMode::Closed;
};

// Gives every node whose type is a declared class the classes above it as managed secondary labels, in
// label-name order. Every refusal is found before the first label is added. `adopt` lets a label that
// already has members outside its declared closure be taken over as `Open`.
std::expected<std::vector<MaterializedLabel>, std::string> materialize_ontology(DirGraph& graph, bool adopt);

}  // namespace tessel::graph::dir_graph
