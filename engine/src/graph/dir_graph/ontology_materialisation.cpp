#include "graph/dir_graph/ontology_materialisation.hpp"

#include <algorithm>
#include <map>

#include "graph/storage/disk/type_index_view.hpp"

namespace tessel::graph::dir_graph {

std::expected<std::vector<MaterializedLabel>, std::string> materialize_ontology(DirGraph& graph, bool adopt) {
  if (!graph.ontology_state.ontology || !graph.ontology_state.ontology->declares_anything()) {
    return std::unexpected(std::string("no ontology declared \u2014 call define_ontology first"));
  }
  graph.rebuild_ontology_gate_tables();
  const ontology::OntologyStore& store = *graph.ontology_state.ontology;

  // Label name -> the nodes of every declared class below it (unsorted, types mixed).
  std::map<std::string, std::vector<NodeIndex>, std::less<>> plan;
  for (const auto& [name, decl] : store.classes) {
    const std::vector<std::string> ancestors = ontology::ontology_class_ancestors(store.classes, name);
    if (ancestors.empty()) continue;
    const auto view = storage::disk::type_indices_get(graph.store.type_indices, name);
    if (!view) continue;
    const std::vector<NodeIndex> nodes = storage::disk::type_indices_view_to_vec(*view);
    for (const std::string& ancestor : ancestors) {
      auto& planned = plan[ancestor];
      planned.insert(planned.end(), nodes.begin(), nodes.end());
    }
  }

  // Judge every label before changing any.
  std::vector<ManagedLabelMode> modes;
  modes.reserve(plan.size());
  for (const auto& [label, nodes] : plan) {
    std::uint64_t outside = 0;
    if (graph.store.has_secondary_labels) {
      if (const auto members = graph.store.secondary_labels.find(InternedKey::from_name(label));
          members != graph.store.secondary_labels.end()) {
        std::vector<NodeIndex> sorted = nodes;
        std::sort(sorted.begin(), sorted.end());
        outside = static_cast<std::uint64_t>(std::count_if(members->second.begin(), members->second.end(), [&](NodeIndex n) {
          return !std::binary_search(sorted.begin(), sorted.end(), n);
        }));
      }
    }
    if (!adopt && outside > 0) {
      return std::unexpected("label '" + label + "' already has " + std::to_string(outside) +
                             " member(s) outside the declared closure \u2014 materialize with adopt=True to manage it "
                             "Open (correct, but closure-reliant optimizations stay off), or REMOVE the manual labels "
                             "first");
    }
    ManagedLabelMode mode = ManagedLabelMode::Closed;
    if (outside > 0) {
      mode = ManagedLabelMode::Open;
    } else if (const auto managed = graph.ontology_state.managed_labels.find(label);
               managed != graph.ontology_state.managed_labels.end()) {
      mode = managed->second;
    }
    modes.push_back(mode);
  }

  std::vector<MaterializedLabel> result;
  result.reserve(plan.size());
  std::size_t i = 0;
  for (const auto& [label, nodes] : plan) {
    const InternedKey key = graph.store.interner.intern(label);
    const auto [added, skipped] = graph.add_label_to_nodes(nodes, key);
    graph.ontology_state.managed_labels.insert_or_assign(label, modes[i]);
    result.push_back(MaterializedLabel{label, {}, added, modes[i]});
    ++i;
  }
  return result;
}

}  // namespace tessel::graph::dir_graph
