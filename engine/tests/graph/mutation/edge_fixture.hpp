/*
 * Renders the edges of a graph as sorted text and builds expected text in the same format, so
 * tests can compare relationships as plain strings. `edge_lines` reads the live edges through the
 * storage backend, while `edge` composes one line from given values; the two formats must stay
 * alike character for character. `graph_state_with_edges` joins the edge lines to the node state
 * and the recorded connection types for whole-graph comparisons.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "batch_fixture.hpp"
#include "graph/dir_graph/node_resolution.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/schema/connection_type_info.hpp"
#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::mutation::testing {

// Short cell makers for the edge tables.
inline Value i(std::int64_t v) { return Value::int64(v); }
inline Value s(const char* v) { return Value::string(v); }

// "Type:id" of a node, read from storage.
inline std::string endpoint_text(const DirGraph& graph, dir_graph::NodeIndex node) {
  // A type or id that cannot be read shows as `?`, so a broken endpoint turns into a mismatch in
  // the compared text instead of an invalid dereference.
  const auto type = dir_graph::node_type_key(graph_backend(graph), node);
  const auto id = storage::storage_node_id(graph_backend(graph), node);
  return std::string(type ? graph_interner(graph).try_resolve(*type).value_or("?") : "?") + ":" +
         (id ? datatypes::value_debug(*id) : std::string("?"));
}

// Every live edge as "TYPE Source:id->Target:id {name=value;...}" (properties sorted by name, Null left out),
// the list sorted: what a reader of the graph sees of its relationships, whatever their storage order.
inline std::vector<std::string> edge_lines(const DirGraph& graph) {
  std::vector<std::string> out;
  auto edges = storage::storage_edge_references(graph_backend(graph));
  while (const auto edge = edges.next()) {
    std::vector<std::pair<std::string, std::string>> properties;
    for (const auto& [key, value] : edge->record->properties) {
      if (value.is_null()) continue;
      properties.emplace_back(std::string(graph_interner(graph).try_resolve(key).value_or("?")),
                              datatypes::value_debug(value));
    }
    // Sorting works on the resolved names, so the line does not depend on the order in which the
    // record yields its properties.
    std::sort(properties.begin(), properties.end());
    std::string line = std::string(graph_interner(graph).try_resolve(edge->connection_type).value_or("?")) + " " +
                       endpoint_text(graph, edge->source) + "->" + endpoint_text(graph, edge->target) + " {";
    for (const auto& [name, value] : properties) line += name + "=" + value + ";";
    out.push_back(line + "}");
  }
  // Parallel edges with equal content stay as equal neighbouring lines; nothing is merged, so the
  // size of the list is the edge count.
  std::sort(out.begin(), out.end());
  return out;
}

// The node state of `graph_state`, then the edges and the recorded connection types.
inline std::string graph_state_with_edges(const DirGraph& graph) {
  std::string out = graph_state(graph);
  for (const std::string& line : edge_lines(graph)) out += "edge " + line + "\n";
  for (const auto& [type, info] : *graph_connection_type_metadata(graph)) {
    // The prefixes keep a type recorded as source distinct from the same type recorded as target,
    // and the sort frees the text from the order in which the parts were collected.
    std::vector<std::string> parts;
    for (const auto& s : info.source_types) parts.push_back("from " + s);
    for (const auto& t : info.target_types) parts.push_back("to " + t);
    for (const auto& [p, dtype] : info.property_types) parts.push_back(p + "=" + dtype);
    std::sort(parts.begin(), parts.end());
    out += "connection " + type + ":";
    for (const std::string& part : parts) out += " " + part;
    out += "\n";
  }
  return out;
}

}  // namespace tessel::graph::mutation::testing

namespace tessel::graph::mutation::testing {

using Props = std::vector<std::pair<std::string, Value>>;

// An expected line of `edge_lines`.
inline std::string edge(std::string_view type, std::string_view source_type, const Value& source,
                        std::string_view target_type, const Value& target, Props properties = {}) {
  // `edge_lines` puts properties in name order, so the same order is needed here; the by-value
  // parameter leaves the caller's list alone. Null properties must not be passed, since
  // `edge_lines` drops them while this function would print them.
  std::sort(properties.begin(), properties.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string line = std::string(type) + " " + std::string(source_type) + ":" + datatypes::value_debug(source) + "->" +
                     std::string(target_type) + ":" + datatypes::value_debug(target) + " {";
  for (const auto& [name, value] : properties) line += name + "=" + datatypes::value_debug(value) + ";";
  return line + "}";
}

}  // namespace tessel::graph::mutation::testing
