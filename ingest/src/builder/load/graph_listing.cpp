#include "builder/load/graph_listing.hpp"

#include <algorithm>

#include "datatypes/value_text.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/node_view.hpp"

namespace vantrel::ingest::load {

namespace {

namespace storage = tessel::graph::storage;
using tessel::datatypes::Value;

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

std::string plain(const std::optional<Value>& value) {
  return value ? tessel::datatypes::value_to_text(*value) : std::string();
}

void append_properties(std::string& out, std::vector<std::pair<std::string, Value>> properties) {
  std::sort(properties.begin(), properties.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  out += '\t';
  bool first = true;
  for (const auto& [name, value] : properties) {
    if (value.is_null()) continue;
    if (!first) out += ';';
    first = false;
    append_escaped(out, name);
    out += '=';
    append_escaped(out, tessel::datatypes::value_display(value));
  }
}

std::string type_name(const tessel::graph::dir_graph::DirGraph& graph, storage::InternedKey key) {
  return std::string(graph.store.interner.try_resolve(key).value_or("?"));
}

}  // namespace

std::vector<std::string> graph_listing(const tessel::graph::dir_graph::DirGraph& graph) {
  std::vector<std::string> lines;
  auto nodes = storage::storage_node_indices(graph.store.backend);
  while (const auto node = storage::storage_node_indices_next(nodes)) {
    const auto view = storage::storage_node_view(graph.store.backend, *node);
    if (!view) continue;
    std::string line = "node";
    append_field(line, type_name(graph, view->record->node_type));
    append_field(line, plain(storage::node_view_id(*view).into_owned()));
    append_field(line, plain(storage::node_view_title(*view).into_owned()));
    append_properties(line, storage::node_properties_named(*view, graph.store.interner));
    lines.push_back(std::move(line));
  }
  auto edges = storage::storage_edge_references(graph.store.backend);
  while (const auto edge = edges.next()) {
    const auto source = storage::storage_node_view(graph.store.backend, edge->source);
    const auto target = storage::storage_node_view(graph.store.backend, edge->target);
    if (!source || !target) continue;
    std::string line = "edge";
    append_field(line, type_name(graph, edge->connection_type));
    append_field(line, type_name(graph, source->record->node_type));
    append_field(line, plain(storage::node_view_id(*source).into_owned()));
    append_field(line, type_name(graph, target->record->node_type));
    append_field(line, plain(storage::node_view_id(*target).into_owned()));
    std::vector<std::pair<std::string, Value>> properties;
    for (const auto& [key, value] : edge->record->properties) {
      if (const auto name = graph.store.interner.try_resolve(key)) properties.emplace_back(std::string(*name), value);
    }
    append_properties(line, std::move(properties));
    lines.push_back(std::move(line));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace vantrel::ingest::load
