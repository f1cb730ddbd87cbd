// The valid-time declarations written through the container: the catalogue's registry changes, and the
// valid-time caches hear of it in the same step.
#include <optional>
#include <utility>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/catalog.hpp"
#include "graph/dir_graph/graph_caches.hpp"
#include "graph/features/temporal/declaration_audit.hpp"

namespace tessel::graph::dir_graph {

bool DirGraph::remove_valid_time_declaration(const features::temporal::DeclarationTarget& target) {
  if (!features::temporal::temporal_registry_remove(catalog_record().valid_time_registry, target)) return false;
  caches->temporal.declarations_changed();
  return true;
}

void DirGraph::insert_valid_time_declaration(const features::temporal::DeclarationTarget& target,
                                             features::temporal::TemporalConfig config,
                                             std::optional<std::uint64_t> abutting_rows) {
  features::temporal::temporal_registry_insert(catalog_record().valid_time_registry, target, std::move(config),
                                               abutting_rows);
  caches->temporal.declarations_changed();
}

}  // namespace tessel::graph::dir_graph
