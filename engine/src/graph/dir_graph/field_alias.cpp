/*
 * Lookups that turn the names a statement uses into the built-in fields of a node type, reading
 * the graph's two alias maps and changing nothing.
 */
#include "graph/dir_graph/field_alias.hpp"

#include "graph/dir_graph/store_reads.hpp"

namespace tessel::graph::dir_graph {

std::string_view resolve_field_alias(const DirGraph& graph, std::string_view node_type, std::string_view name) {
  const TypeNameMapping& ids = *graph_id_field_aliases(graph);
  const TypeNameMapping& titles = *graph_title_field_aliases(graph);
  if (ids.empty() && titles.empty()) return name;
  // The id alias is tested before the title alias, so a name registered as both resolves to id.
  if (auto found = ids.find(node_type); found != ids.end() && found->second != "title" && found->second == name) {
    return "id";
  }
  if (auto found = titles.find(node_type); found != titles.end() && found->second == name) return "title";
  return name;
}

bool names_node_type(std::string_view name) noexcept {
  return name == "type" || name == "node_type" || name == "label";
}

}  // namespace tessel::graph::dir_graph
