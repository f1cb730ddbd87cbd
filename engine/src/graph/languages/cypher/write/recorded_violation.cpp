/*
 * Converts the violation recorded on the graph into an engine error, by whichever of its two kinds
 * it holds, provided it belongs to the given message.
 */
#include "graph/languages/cypher/write/recorded_violation.hpp"

#include <utility>
#include <variant>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/ontology/ontology_violation_error.hpp"
#include "graph/schema/constraint_violation.hpp"

namespace tessel::graph::languages::cypher::write {

std::optional<error::EngineError> take_recorded_violation(dir_graph::DirGraph& graph, std::string_view message) {
  std::optional<schema::LastViolation> recorded = dir_graph::take_graph_last_violation(graph);
  // The text is the only link between failure and record; without this comparison an unrelated
  // violation could be reported as the cause.
  if (!recorded || recorded->message != message) return std::nullopt;
  if (auto* constraint = std::get_if<schema::ConstraintViolationRecord>(&recorded->violation))
    return std::move(*constraint).into_engine_error();
  return ontology::ontology_violation_error(std::get<ontology::OntologyViolation>(std::move(recorded->violation)));
}

}  // namespace tessel::graph::languages::cypher::write
