/*
 * Draws the schema as one row holding a list of virtual nodes and a list of virtual relationships.
 * Sorted label positions serve as node ids, so the label list has to be sorted before either list
 * is built. Nodes take their index and constraint names from the graph's listings, and
 * relationships take their endpoints from the connection summaries. The nodes and relationships
 * are plain values made for the answer, and nothing is written to the graph.
 */
#include "graph/languages/cypher/procedures/schema_visualization.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "graph/dir_graph/schema_listing.hpp"
#include "graph/languages/cypher/procedures/schema_overview.hpp"
#include "graph/languages/cypher/procedures/type_names.hpp"

namespace tessel::graph::languages::cypher::procedures {
namespace {

using datatypes::NodeValue;
using datatypes::PropMap;
using datatypes::RelValue;
using datatypes::Value;

// Exact, case-sensitive search. It scans linearly, as the listed names are not assumed to be
// sorted.
bool covers(const std::vector<std::string>& labels_or_types, const std::string& label) {
  return std::find(labels_or_types.begin(), labels_or_types.end(), label) != labels_or_types.end();
}

// The names of the listed items (in listing order) whose labels-or-types include `label`.
template <typename Listed>
Value names_covering(const std::vector<Listed>& listed, const std::string& label) {
  Value::List names;
  for (const Listed& item : listed)
    if (covers(item.labels_or_types, label)) names.push_back(Value::string(item.name));
  return Value::list(std::move(names));
}

// The position of `name` in the sorted labels, or none when it is not a label.
std::optional<std::uint32_t> label_id(const std::vector<std::string>& labels, const std::string& name) {
  // The binary search needs sorted labels. With Author, Book, City, the name Book gives 1, while
  // Bird also lands on Book, fails the equality test and gives none.
  const auto found = std::lower_bound(labels.begin(), labels.end(), name);
  if (found == labels.end() || *found != name) return std::nullopt;
  return static_cast<std::uint32_t>(found - labels.begin());
}

}  // namespace

std::vector<executor::ResultRow> schema_visualization_rows(const dir_graph::DirGraph& graph,
                                                           const std::vector<YieldItem>& items) {
  std::vector<std::string> labels = visible_node_type_names(graph);
  // This order fixes the node ids and is what label_id relies on; without the sort, lookups could
  // miss labels and relationships would be dropped.
  std::sort(labels.begin(), labels.end());
  const std::vector<dir_graph::ListedIndex> indexes = dir_graph::list_indexes(graph);
  const std::vector<dir_graph::ListedConstraint> constraints = dir_graph::list_constraints(graph);

  Value::List nodes;
  nodes.reserve(labels.size());
  for (std::uint32_t id = 0; id < labels.size(); ++id) {
    const std::string& label = labels[id];
    PropMap properties = PropMap::from_entries({{"name", Value::string(label)},
                                                {"indexes", names_covering(indexes, label)},
                                                {"constraints", names_covering(constraints, label)}});
    nodes.push_back(Value::node(NodeValue{id, {label}, std::move(properties)}));
  }

  Value::List relationships;
  // Relationship ids count from 0 separately from the node ids, so a node and a relationship can
  // share a number.
  std::uint32_t next_id = 0;
  // Pairs each source type with each target type of the connection: two sources and three targets
  // give up to six relationships of the same type.
  for (const ConnectionTypeSummary& connection : schema_overview_connection_types(graph))
    for (const std::string& source : connection.source_types)
      for (const std::string& target : connection.target_types) {
        const auto start = label_id(labels, source);
        const auto end = label_id(labels, target);
        // Skipping before next_id is raised keeps the relationship ids consecutive. Without both
        // ids there would be no node in the list for the relationship to attach to.
        if (!start || !end) continue;
        relationships.push_back(Value::relationship(RelValue{next_id++, *start, *end, connection.name, {}, {}}));
      }

  // The row is made even when there are no labels, and then both lists are empty.
  std::vector<executor::ResultRow> rows(1);
  bind_yielded(rows[0], items, "nodes", Value::list(std::move(nodes)));
  bind_yielded(rows[0], items, "relationships", Value::list(std::move(relationships)));
  return rows;
}

}  // namespace tessel::graph::languages::cypher::procedures
