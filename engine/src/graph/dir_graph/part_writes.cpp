// The valid-time declarations written through the container: the catalogue's registry changes, and the
// valid-time caches hear of it in the same step.
#include <optional>
#include <utility>

#include "graph/dir_graph/valid_time_declaration_writes.hpp"

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/features/temporal/declaration_audit.hpp"

namespace tessel::graph::dir_graph {

bool remove_valid_time_declaration(DirGraph& graph, const features::temporal::DeclarationTarget& target) {
  if (!features::temporal::temporal_registry_remove(DirGraphBuilder::catalog(graph).valid_time_registry, target))
    return false;
  DirGraphBuilder::caches(graph).temporal.declarations_changed();
  return true;
}

void insert_valid_time_declaration(DirGraph& graph, const features::temporal::DeclarationTarget& target,
                                   features::temporal::TemporalConfig config,
                                   std::optional<std::uint64_t> abutting_rows) {
  features::temporal::temporal_registry_insert(DirGraphBuilder::catalog(graph).valid_time_registry, target,
                                               std::move(config), abutting_rows);
  DirGraphBuilder::caches(graph).temporal.declarations_changed();
}

}  // namespace tessel::graph::dir_graph
