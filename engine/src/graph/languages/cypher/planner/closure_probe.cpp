/*
 * Checks whether the nodes of an ontology label can be found type by type through indexes. The
 * exported function first turns away calls that a cheap look at the keys and the label's mode can
 * settle, and only then walks the declared classes. closure_members gathers the candidate types,
 * and member_answers_key tests each of them against each key until one fails.
 */
#include "graph/languages/cypher/planner/closure_probe.hpp"

#include <algorithm>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/field_alias.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/ontology_declarations.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/ontology/ontology_store.hpp"
#include "graph/storage/type_scan.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

bool type_has_nodes(const dir_graph::DirGraph& graph, std::string_view node_type) {
  return storage::type_node_count(graph_type_indices(graph), node_type) > 0;
}

std::vector<std::string> closure_members(const dir_graph::DirGraph& graph, std::string_view label) {
  std::vector<std::string> members;
  // Without an ontology the label itself is the only candidate.
  if (const auto& store = dir_graph::graph_ontology(graph)) {
    for (const auto& [name, decl] : store->classes) {
      const std::vector<std::string> ancestors = ontology::ontology_class_ancestors(store->classes, name);
      if (std::find(ancestors.begin(), ancestors.end(), label) != ancestors.end()) members.push_back(name);
    }
  }
  members.emplace_back(label);
  // Empty types go before the index test, so a class with no nodes and no index cannot veto the
  // probe.
  std::erase_if(members, [&](const std::string& member) { return !type_has_nodes(graph, member); });
  return members;
}

bool member_answers_key(const dir_graph::DirGraph& graph, std::string_view member, std::string_view key) {
  if (dir_graph::resolve_field_alias(graph, member, key) == "id") return true;
  return dir_graph::resolve_indexed_property_name(graph, member, key).has_value();
}

}  // namespace

std::optional<std::vector<std::string>> closure_probe_member_types(const dir_graph::DirGraph& graph,
                                                                   std::string_view label,
                                                                   const std::vector<std::string>& keys) {
  if (keys.empty()) return std::nullopt;
  const auto& managed = dir_graph::graph_managed_labels(graph);
  const auto found = managed.find(std::string(label));
  if (found == managed.end() || found->second == dir_graph::ManagedLabelMode::Open) return std::nullopt;
  std::vector<std::string> members = closure_members(graph, label);
  for (const std::string& member : members) {
    for (const std::string& key : keys) {
      // One gap refuses the whole probe: nodes of that member would be missing from the result.
      if (!member_answers_key(graph, member, key)) return std::nullopt;
    }
  }
  // The list is empty when no member holds nodes; that is still an answer, unlike nullopt.
  return members;
}

}  // namespace tessel::graph::languages::cypher::planner
