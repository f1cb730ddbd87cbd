/*
 * Names a managed label's mode: "open" for Open, "closed" for anything else.
 */
#include "graph/dir_graph/ontology_tables.hpp"

namespace tessel::graph::dir_graph {

const char* managed_label_mode_name(ManagedLabelMode mode) noexcept {
  return mode == ManagedLabelMode::Open ? "open" : "closed";
}

}  // namespace tessel::graph::dir_graph
