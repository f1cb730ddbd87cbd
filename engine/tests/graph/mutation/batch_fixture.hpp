/*
 * Turns literal rows into data frames and a graph into text, so that a test can compare two
 * graphs, or one graph before and after a call, as plain strings. graph_state starts from the type
 * lists, prints the listed nodes through node_text and then appends storage counts, dtypes,
 * indexes and labels. Index entries and label lines are sorted before printing, but nodes keep
 * their order within a type list, so a reordered list counts as a difference. Range indexes are
 * not in the text; a test about them has to compare them itself.
 */
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/data_frame.hpp"
#include "datatypes/value_text.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/id_indices.hpp"
#include "graph/dir_graph/index_layer.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/mutation/node_batch.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/disk/type_index_view.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::mutation {

// The names every batch test reads.
using datatypes::DataFrame;
using datatypes::Value;
using dir_graph::DirGraph;

}  // namespace tessel::graph::mutation

namespace tessel::graph::mutation::testing {

using Row = std::vector<Value>;

// A refused table is thrown as a std::runtime_error with the message from from_rows, so callers
// can use the frame inline as an argument without checking a result.
inline DataFrame frame(std::vector<std::string> names, std::vector<Row> rows) {
  auto built = DataFrame::from_rows(std::move(names), std::move(rows));
  if (!built) throw std::runtime_error(built.error());
  return std::move(*built);
}

// A refusal message that does not depend on the graph, written where the tables expect a function of it.
inline std::string fixed(std::string text) { return text; }

// A node as its readers see it: "id|title|name=value;..." (properties sorted by name, Null cells left out).
inline std::string node_text(const DirGraph& graph, dir_graph::NodeIndex node) {
  const auto view = storage::storage_node_view(graph_backend(graph), node);
  // A listed index without a node behind it prints as "(gone)", so a stale list entry shows up in
  // the text instead of stopping the dump.
  if (!view) return "(gone)";
  // A missing id or title is printed as Null, which keeps the three fields in place for nodes that
  // lack one.
  std::string out = datatypes::value_debug(storage::node_view_id(*view).into_owned().value_or(Value::null())) + "|" +
                    datatypes::value_debug(storage::node_view_title(*view).into_owned().value_or(Value::null())) + "|";
  auto named = storage::node_properties_named(*view, graph_interner(graph));
  // Sorting by name makes the text independent of the order in which a node's storage form yields
  // its properties.
  std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [name, value] : named) {
    // Dropping nulls gives a column row with an empty cell the same text as a property map without
    // that key.
    if (!value.is_null()) out += name + "=" + datatypes::value_debug(value) + ";";
  }
  return out;
}

// The node of a type holding the id, found by walking the type's list (independent of the id index).
inline std::optional<dir_graph::NodeIndex> node_by_id(const DirGraph& graph, std::string_view type, const Value& id) {
  // An unknown type and an id that is not in the list both give nullopt. If two listed nodes share
  // the id, the first in list order is returned.
  const auto view = storage::disk::type_indices_get(graph_type_indices(graph), type);
  if (!view) return std::nullopt;
  for (const std::uint32_t node : storage::disk::type_indices_view_to_vec(*view)) {
    if (storage::storage_node_id(graph_backend(graph), node) == id) return node;
  }
  return std::nullopt;
}

// Counts list entries, not live nodes: a node removed directly from storage still counts until its
// entry is dropped. An unknown type counts as 0.
inline std::uint64_t node_count_of_type_list(const DirGraph& graph, std::string_view type) {
  const auto view = storage::disk::type_indices_get(graph_type_indices(graph), type);
  return view ? storage::disk::type_indices_view_len(*view) : 0;
}

// Everything a node batch may change, as text: the type lists, every live node, the column stores' row
// counts, the recorded dtypes, every equality index, the loaded id indexes and the secondary labels.
inline std::string graph_state(const DirGraph& graph) {
  std::string out;
  std::vector<std::pair<std::string, std::vector<std::uint32_t>>> lists;
  for (const auto& [type, view] : storage::disk::type_indices_entries(graph_type_indices(graph))) {
    lists.emplace_back(std::string(type), storage::disk::type_indices_view_to_vec(view));
  }
  // Orders the types by name; the node vectors themselves are left as the index holds them.
  std::sort(lists.begin(), lists.end());
  for (const auto& [type, nodes] : lists) {
    out += "type " + type + ":";
    for (const std::uint32_t node : nodes) out += " " + std::to_string(node);
    out += "\n";
    for (const std::uint32_t node : nodes) out += "  n" + std::to_string(node) + " " + node_text(graph, node) + "\n";
    // A type without a column store gets no "rows" line, so having no store differs from having an
    // empty one.
    if (const auto store = storage::storage_column_store(graph_backend(graph), storage::InternedKey::from_name(type))) {
      out += "  rows " + std::to_string(store->total_rows()) + "\n";
    }
  }
  // Taken from storage rather than from the lists, so a live node that no list names still changes
  // the text.
  out += "live " + std::to_string(storage::storage_node_count(graph_backend(graph))) + "\n";
  for (const auto& [type, properties] : *graph_node_type_metadata(graph)) {
    out += "dtypes " + type + ":";
    for (const auto& [name, dtype] : properties) out += " " + name + "=" + dtype;
    out += "\n";
  }
  std::vector<std::string> indexes;
  for (const auto& [key, index] : graph.property_indices()) {
    std::vector<std::string> entries;
    index.for_each_entry([&](const Value& value, const dir_graph::NodeList& nodes) {
      // Node order inside an index entry carries no meaning for the comparison, so a sorted copy
      // is printed.
      std::vector<std::uint32_t> sorted(nodes.begin(), nodes.end());
      std::sort(sorted.begin(), sorted.end());
      std::string entry = datatypes::value_debug(value) + "->";
      for (const std::uint32_t node : sorted) entry += std::to_string(node) + ",";
      entries.push_back(std::move(entry));
    });
    std::sort(entries.begin(), entries.end());
    std::string line = "index " + key.node_type + "." + key.property + ":";
    for (const std::string& entry : entries) line += " " + entry;
    indexes.push_back(std::move(line));
  }
  std::sort(indexes.begin(), indexes.end());
  for (const std::string& line : indexes) out += line + "\n";
  for (const auto& [type, nodes] : lists) {
    // Types without a loaded id index are skipped; this check also guards the dereference of
    // get(type) below.
    if (!graph_id_indices(graph).has_type(type)) continue;
    std::vector<std::string> ids;
    graph_id_indices(graph).get(type)->for_each([&](const datatypes::Value& id, dir_graph::NodeIndex node) {
      ids.push_back(datatypes::value_debug(id) + "->" + std::to_string(node));
    });
    // The sort is on text, so "Int64(10)" comes before "Int64(2)"; it only has to be the same for
    // both graphs.
    std::sort(ids.begin(), ids.end());
    out += "ids " + type + ":";
    for (const std::string& id : ids) out += " " + id;
    out += "\n";
  }
  std::vector<std::string> labels;
  for (const auto& [label, nodes] : graph_secondary_labels(graph)) {
    // A label key that the interner cannot resolve prints as "?" and its nodes are still listed.
    std::string line = "label " + std::string(graph_interner(graph).try_resolve(label).value_or("?")) + ":";
    for (const std::uint32_t node : nodes) line += " " + std::to_string(node);
    labels.push_back(std::move(line));
  }
  std::sort(labels.begin(), labels.end());
  for (const std::string& line : labels) out += line + "\n";
  return out;
}

}  // namespace tessel::graph::mutation::testing
