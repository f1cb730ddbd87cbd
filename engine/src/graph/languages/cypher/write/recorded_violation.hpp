#pragma once

#include <optional>
#include <string_view>

#include "error/engine_error.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

// A constraint or ontology refusal ends its statement with a message text and parks the structured violation
// behind it in the graph's last-violation slot; a failed statement turns the text back into that structure.
namespace tessel::graph::languages::cypher::write {

// Empties the slot. The structured error when the parked violation's message equals `message` byte for byte;
// none for an empty slot or another message (the failure then is the text alone).
std::optional<error::EngineError> take_recorded_violation(dir_graph::DirGraph& graph, std::string_view message);

}  // namespace tessel::graph::languages::cypher::write
