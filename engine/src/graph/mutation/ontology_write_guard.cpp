/*
 * Swaps a snapshot in for the live graph without losing the refusal recorded there.
 */
#include "graph/mutation/ontology_write_guard.hpp"
#include "graph/dir_graph/graph_lifetime.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/schema/constraint_violation.hpp"

namespace tessel::graph::mutation {

void restore_graph(dir_graph::DirGraph& live, dir_graph::DirGraph&& snapshot) {
  // Taken out before the replacement, which overwrites the live record that holds it.
  std::optional<schema::LastViolation> violation = dir_graph::take_graph_last_violation(live);
  dir_graph::replace_graph_record(live, std::move(snapshot));
  dir_graph::restore_graph_last_violation(live, std::move(violation));
}

}  // namespace tessel::graph::mutation
