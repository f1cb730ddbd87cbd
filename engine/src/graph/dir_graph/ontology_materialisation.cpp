/*
 * Puts the nodes of declared classes under the labels of their ancestor classes, in three passes.
 * The first collects the nodes for each ancestor label, the second judges every label and settles
 * its mode, and the third adds the labels and records the modes. The last two walk the same
 * ordered map, so a judgement is matched to its label by position. A refusal while judging returns
 * before any label is added, although the gate tables have already been rebuilt by then.
 */
#include "graph/dir_graph/ontology_materialisation.hpp"

#include <algorithm>
#include <map>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/ontology_change_checks.hpp"
#include "graph/dir_graph/ontology_gates.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/features/temporal/declaration_audit.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/disk/type_index_view.hpp"

namespace tessel::graph::dir_graph {
namespace {

// A label that declares valid time may only be given to nodes whose bounds make a sound interval under its
// declaration. Nodes that carry the label already (as their type or a secondary label) were judged when they
// were written. The warning counts the nodes that hold an empty interval; the refusal names the first node
// whose interval is refused.
std::expected<std::optional<std::string>, std::string> label_interval_check(const DirGraph& graph,
                                                                           const std::vector<NodeIndex>& nodes,
                                                                           const std::string& label) {
  const auto declared = DirGraphBuilder::catalog(graph).valid_time_registry.nodes.find(label);
  if (declared == DirGraphBuilder::catalog(graph).valid_time_registry.nodes.end()) return std::nullopt;
  const features::temporal::TemporalConfig& config = declared->second;
  const InternedKey label_key = InternedKey::from_name(label);
  // A missing property is read as null, so the interval check sees an absent bound and a stored
  // null alike.
  const auto read = [&](NodeIndex node, const std::string& name) {
    return ontology_node_property_value(graph, node, name, InternedKey::from_name(name)).value_or(datatypes::Value::null());
  };
  const auto describe = [&](NodeIndex node) {
    const datatypes::Value id = read(node, "id");
    return "node '" + (id.is_null() ? std::string("?") : datatypes::value_to_text(id)) + "'";
  };
  std::uint64_t checked = 0;
  std::uint64_t empty = 0;
  std::string first;
  features::temporal::EmptyKind first_kind{};
  for (const NodeIndex node : nodes) {
    if (node_has_label(graph, node, label_key)) continue;
    auto interval = features::temporal::check_valid_time_interval(read(node, config.valid_from),
                                                                  read(node, config.valid_to), config);
    if (!interval) return std::unexpected(describe(node) + ", " + interval.error());
    // Counts only the nodes that would newly receive the label and whose interval was accepted,
    // empty ones included.
    ++checked;
    // The increment both counts and tests: the first empty interval finds 0 and goes on to be
    // remembered, later ones are only counted. For nodes that are empty, sound and empty in turn,
    // `checked` ends at 3 and `empty` at 2, and the text names the first node.
    if (!interval->empty || empty++ != 0) continue;
    first = describe(node);
    first_kind = *interval->empty;
  }
  if (empty == 0) return std::nullopt;
  return std::to_string(empty) + " of " + std::to_string(checked) + " rows written have an empty interval " +
         std::string(features::temporal::empty_kind_explanation(first_kind)) +
         " and are valid at no instant; the first is " + first +
         ". They are stored and counted in db.temporal.declarations() as empty_rows.";
}

}  // namespace

std::expected<std::vector<MaterializedLabel>, std::string> materialize_ontology(DirGraph& graph, bool adopt) {
  if (!DirGraphBuilder::ontology_declarations(graph).ontology ||
      !DirGraphBuilder::ontology_declarations(graph).ontology->declares_anything()) {
    return std::unexpected(std::string("no ontology declared \u2014 call db.ontology.declare first"));
  }
  rebuild_ontology_gate_tables(graph);
  const ontology::OntologyStore& store = *DirGraphBuilder::ontology_declarations(graph).ontology;

  // Label name -> the nodes of every declared class below it (unsorted, types mixed).
  std::map<std::string, std::vector<NodeIndex>, std::less<>> plan;
  for (const auto& [name, decl] : store.classes) {
    const std::vector<std::string> ancestors = ontology::ontology_class_ancestors(store.classes, name);
    if (ancestors.empty()) continue;
    const auto view = storage::disk::type_indices_get(graph_type_indices(graph), name);
    // A class whose type has no index entry contributes nothing. An ancestor reached only through
    // such classes never enters the plan and is missing from the result.
    if (!view) continue;
    const std::vector<NodeIndex> nodes = storage::disk::type_indices_view_to_vec(*view);
    // With Dog below Mammal below Animal, the nodes of Dog go to both Mammal and Animal and those
    // of Mammal to Animal only; nodes of type Animal are not listed for their own label.
    for (const std::string& ancestor : ancestors) {
      auto& planned = plan[ancestor];
      planned.insert(planned.end(), nodes.begin(), nodes.end());
    }
  }

  // Judge every label before changing any.
  std::vector<ManagedLabelMode> modes;
  modes.reserve(plan.size());
  std::vector<std::optional<std::string>> interval_warnings;
  for (const auto& [label, nodes] : plan) {
    std::uint64_t outside = 0;
    if (graph_has_secondary_labels(graph)) {
      if (const auto members = graph_secondary_labels(graph).find(InternedKey::from_name(label));
          members != graph_secondary_labels(graph).end()) {
        // The binary search needs sorted input, and the planned list is in class order, so a copy
        // is sorted. With members 2, 5 and 9 and planned nodes 9, 2 and 4, only 5 lies outside.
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
    // Outside members, which get this far only with `adopt`, make the label Open. Otherwise a
    // label that is already managed keeps its recorded mode, so an Open one stays Open even after
    // its outside members are gone, and a new label starts as Closed.
    ManagedLabelMode mode = ManagedLabelMode::Closed;
    if (outside > 0) {
      mode = ManagedLabelMode::Open;
    } else if (const auto managed = DirGraphBuilder::ontology_declarations(graph).managed_labels.find(label);
               managed != DirGraphBuilder::ontology_declarations(graph).managed_labels.end()) {
      mode = managed->second;
    }
    modes.push_back(mode);
    auto interval = label_interval_check(graph, nodes, label);
    if (!interval) return std::unexpected("materializing label '" + label + "': " + interval.error());
    // Pushed even when there is no warning, so that this list and `modes` keep one entry per
    // planned label for the indexing below.
    interval_warnings.push_back(std::move(*interval));
  }

  std::vector<MaterializedLabel> result;
  result.reserve(plan.size());
  std::size_t i = 0;
  for (const auto& [label, nodes] : plan) {
    const InternedKey key = graph_intern(graph, label);
    const auto [added, skipped] = graph.add_label_to_nodes(nodes, key);
    // Overwrites the mode of a label managed before, for instance from Closed to Open after an
    // adoption. Managed labels that are not in this plan keep their entries.
    DirGraphBuilder::ontology_declarations(graph).managed_labels.insert_or_assign(label, modes[i]);
    MaterializedLabel done{label, {}, added, modes[i]};
    if (interval_warnings[i]) done.warnings.push_back(std::move(*interval_warnings[i]));
    result.push_back(std::move(done));
    ++i;
  }
  return result;
}

}  // namespace tessel::graph::dir_graph
