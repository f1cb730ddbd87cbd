#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/features/temporal/temporal_caches.hpp"

// What retrieval ranks under whatever the instant: the declarations of every node label and of the ranked
// relationship type, read from the graph's declarations once and kept in its temporal caches until the graph
// or its declarations change, so that a retrieval run only applies its instant.
namespace tessel::graph::languages::cypher::pattern {

// The retrieval guard of nodes alone (no type) or of nodes and `relationship_type`, each declaration under its
// registered configuration; the refusal of a ranked type with several unsourced declarations, word for word
// as a statement reaching it meets it.
std::shared_ptr<const features::temporal::RetrievalGuard> retrieval_guard_targets(
    const dir_graph::DirGraph& graph, std::optional<std::string_view> relationship_type);

}  // namespace tessel::graph::languages::cypher::pattern
