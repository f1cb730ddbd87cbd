#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "graph/features/temporal/valid_interval.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/languages/cypher/parser/guard_records.hpp"

namespace tessel::graph::dir_graph {
struct DirGraph;
}

// What a statement's valid-time targets hide at one instant, for the statement's diagnostics: the rows each
// declared target it reaches hides, read from the endpoint indexes, and the relationships valid under their
// own declaration that are hidden only because an end node is not.
namespace tessel::graph::languages::cypher::pattern {

struct StatementValidTimeSummary {
  // Per target whose endpoint index answers at the instant, its display text ("(:Label)", "[:TYPE]" or
  // "[:TYPE from :Source]") and the rows it hides, in bytewise order of the texts.
  std::vector<std::pair<std::string, std::uint64_t>> hidden;
  // Whether every target's declaration is still registered with the bounds the statement was planned with
  // and has an index that answers at the instant.
  bool all_covered = true;
  // Counted only when every target is covered; 0 otherwise.
  std::uint64_t endpoint_invalid = 0;
};

// The declaration registered now for a target the statement was planned with; none when it was removed or
// declared again with other bounds.
const features::temporal::TemporalConfig* registered_node_declaration(
    const features::temporal::ValidTimeRegistry& registry, const cypher::NodeGuard& guard);
const features::temporal::TemporalConfig* registered_edge_declaration(
    const features::temporal::ValidTimeRegistry& registry, const cypher::EdgeGuard& guard);

StatementValidTimeSummary statement_valid_time_summary(const dir_graph::DirGraph& graph, const GuardTemplate& targets,
                                                       const features::temporal::ValidInstant& instant);

}  // namespace tessel::graph::languages::cypher::pattern
