/*
 * Turns a label or relationship type and its configuration into a declaration target and hands
 * both to the container's declaration write. The two functions differ in the target's kind and in
 * its source type, which a node declaration leaves empty.
 */
#include "support/valid_time_declarations.hpp"

#include <string>
#include <utility>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/valid_time_declaration_writes.hpp"

namespace tessel::testing {

using graph::features::temporal::DeclarationKind;
using graph::features::temporal::DeclarationTarget;
using graph::features::temporal::TemporalConfig;

void declare_node_valid_time(graph::dir_graph::DirGraph& graph, std::string_view label, TemporalConfig config,
                             std::optional<std::uint64_t> abutting_rows) {
  graph::dir_graph::insert_valid_time_declaration(
      graph, DeclarationTarget{DeclarationKind::Node, std::string(label), std::nullopt}, std::move(config),
      abutting_rows);
}

void declare_relationship_valid_time(graph::dir_graph::DirGraph& graph, std::string_view type, TemporalConfig config,
                                     std::optional<std::uint64_t> abutting_rows) {
  // Built in its own statement because it reads `config.source_type`: argument evaluation order is
  // unspecified, so inside the call the read could come after the move.
  DeclarationTarget target{DeclarationKind::Relationship, std::string(type), config.source_type};
  graph::dir_graph::insert_valid_time_declaration(graph, target, std::move(config), abutting_rows);
}

}  // namespace tessel::testing
