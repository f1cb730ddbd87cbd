#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "graph/features/temporal/valid_time_records.hpp"

namespace tessel::graph::storage {
class GraphBackend;
}

// Valid-time declarations reach the change log beside the row changes of their statement.
namespace tessel::graph::dir_graph {

// A declaration's body in the change log: {"kind", "name"[, "source_type"], "config"} with "config" null for a
// removal, else {"from", "to", "convention"[, "empty_when"][, "abutting_rows"]}; compact, keys in that order.
std::string temporal_declaration_json(const features::temporal::DeclarationTarget& target,
                                      const features::temporal::TemporalConfig* config,
                                      std::optional<std::uint64_t> abutting_rows);

// Records the declaration (or, with no configuration, its removal) on a recording storage whose capture is on;
// any other storage drops it.
void capture_temporal_declaration(storage::GraphBackend& backend, const features::temporal::DeclarationTarget& target,
                                  const features::temporal::TemporalConfig* config,
                                  std::optional<std::uint64_t> abutting_rows);

}  // namespace tessel::graph::dir_graph
