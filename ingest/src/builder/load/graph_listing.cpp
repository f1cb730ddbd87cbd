/*
 * Renders a graph as text that can be compared without regard to storage order. graph_listing
 * walks the nodes, then the edges, and builds each line through the append helpers, which put a
 * tab before a field and escape its text. A node that gives no view is passed over, and so is an
 * edge when either of its ends gives none. The finished lines are sorted at the end, which removes
 * any dependence on the order in which the graph hands them out.
 */
#include "builder/load/graph_listing.hpp"

#include <algorithm>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/graph_reads.hpp"

namespace vantrel::ingest::load {

namespace {

namespace dir_graph = tessel::graph::dir_graph;
namespace storage = tessel::graph::storage;
using tessel::datatypes::Value;

// The backslash is escaped too, so the result stays unambiguous: a real tab becomes \t, while a
// backslash followed by the letter t becomes \\t.
void append_escaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
}

void append_field(std::string& out, std::string_view text) {
  out += '\t';
  append_escaped(out, text);
}

// An absent value becomes an empty field, so the fields after it keep their positions.
std::string plain(const std::optional<Value>& value) {
  return value ? tessel::datatypes::value_to_text(*value) : std::string();
}

// Takes the list by value because it sorts it in place. The leading tab is written even when no
// property is left to list.
void append_properties(std::string& out, std::vector<std::pair<std::string, Value>> properties) {
  std::sort(properties.begin(), properties.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  out += '\t';
  bool first = true;
  for (const auto& [name, value] : properties) {
    // Skipping comes before the separator is written, so a null in first place leaves no stray
    // semicolon.
    if (value.is_null()) continue;
    if (!first) out += ';';
    first = false;
    append_escaped(out, name);
    out += '=';
    append_escaped(out, tessel::datatypes::value_display(value));
  }
}

// A type key without a name shows as "?", so its line is still listed.
std::string type_name(const dir_graph::DirGraph& graph, storage::InternedKey key) {
  return std::string(dir_graph::graph_find_key_name(graph, key).value_or("?"));
}

}  // namespace

std::vector<std::string> graph_listing(const dir_graph::DirGraph& graph) {
  std::vector<std::string> lines;
  auto nodes = dir_graph::graph_node_indices(graph);
  while (const auto node = nodes.next()) {
    const auto view = dir_graph::graph_node_view(graph, *node);
    if (!view) continue;
    std::string line = "node";
    append_field(line, type_name(graph, view->record->node_type));
    append_field(line, plain(storage::node_view_id(*view).into_owned()));
    append_field(line, plain(storage::node_view_title(*view).into_owned()));
    append_properties(line, dir_graph::graph_named_properties(graph, *view));
    lines.push_back(std::move(line));
  }
  auto edges = dir_graph::graph_edge_references(graph);
  while (const auto edge = edges.next()) {
    const auto source = dir_graph::graph_node_view(graph, edge->source);
    const auto target = dir_graph::graph_node_view(graph, edge->target);
    if (!source || !target) continue;
    std::string line = "edge";
    append_field(line, type_name(graph, edge->connection_type));
    append_field(line, type_name(graph, source->record->node_type));
    append_field(line, plain(storage::node_view_id(*source).into_owned()));
    append_field(line, type_name(graph, target->record->node_type));
    append_field(line, plain(storage::node_view_id(*target).into_owned()));
    std::vector<std::pair<std::string, Value>> properties;
    for (const auto& [key, value] : edge->record->properties) {
      // A property whose key has no name is dropped, unlike a nameless type.
      if (const auto name = dir_graph::graph_find_key_name(graph, key)) {
        properties.emplace_back(std::string(*name), value);
      }
    }
    append_properties(line, std::move(properties));
    lines.push_back(std::move(line));
  }
  // Edge lines end up before node lines, since "e" sorts before "n".
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace vantrel::ingest::load
