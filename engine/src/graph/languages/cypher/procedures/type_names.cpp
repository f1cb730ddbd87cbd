/*
 * Collects the names of a graph's node types and relationship types by merging what its metadata
 * declares with what its stored data shows. Node types are joined through a hash set that drops
 * repeats as they arrive, and the list shown to users is that same list with two internal record
 * types filtered out. Relationship types are gathered with repeats and then sorted and made
 * unique.
 */
#include "graph/languages/cypher/procedures/type_names.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <string_view>

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/schema/connection_type_info.hpp"
#include "graph/storage/type_scan.hpp"

namespace tessel::graph::languages::cypher::procedures {

namespace {

// The node types under which a graph stores its recipes and skills: records of the graph, not user data.
constexpr std::string_view kRecipeRecordType = "TesselRecipe";
constexpr std::string_view kSkillRecordType = "TesselSkill";

}  // namespace

std::vector<std::string> node_type_names(const dir_graph::DirGraph& graph) {
  // The set holds views rather than copies, so the names it sees must stay alive until both loops
  // have run. It must not view the strings in `out`, which can move when that vector grows.
  hashing::FlatHashSet<std::string_view> seen;
  std::vector<std::string> out;
  const auto add = [&](std::string_view name) {
    if (seen.insert(name).second) out.emplace_back(name);
  };
  for (const std::string_view name : storage::known_type_names(graph_type_indices(graph))) add(name);
  if (graph_node_type_metadata(graph))
    for (const auto& [name, properties] : *graph_node_type_metadata(graph)) add(name);
  return out;
}

std::vector<std::string> visible_node_type_names(const dir_graph::DirGraph& graph) {
  std::vector<std::string> names = node_type_names(graph);
  // The comparison is exact, so a user type whose name merely begins with one of these words stays
  // listed.
  std::erase_if(names, [](const std::string& name) { return name == kRecipeRecordType || name == kSkillRecordType; });
  return names;
}

std::vector<std::string> relationship_type_names(const dir_graph::DirGraph& graph) {
  std::vector<std::string> out;
  if (graph_connection_type_metadata(graph))
    for (const auto& [name, info] : *graph_connection_type_metadata(graph)) out.push_back(name);
  // The count itself is not looked at: an entry in the table is enough to list the type.
  for (const auto& [name, count] : *dir_graph::edge_type_counts(graph)) out.push_back(name);
  // Sorting has to come first because `unique` only drops neighbours: metadata KNOWS, LIKES and
  // counts KNOWS sort to KNOWS, KNOWS, LIKES and end as KNOWS, LIKES.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace tessel::graph::languages::cypher::procedures
