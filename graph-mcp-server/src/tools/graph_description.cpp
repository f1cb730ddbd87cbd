#include "tools/graph_description.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <variant>

namespace tessel::mcp::tools {

namespace {

using graph::engine::xml_escape;

struct ReferenceTopic {
  const char* name;
  const char* text;
};

constexpr std::array<ReferenceTopic, 9> kCypherReference{{
    {"MATCH", "MATCH (a:Type {prop: $value})-[:REL]->(b) binds a pattern; labels and relationship types narrow it."},
    {"OPTIONAL MATCH", "OPTIONAL MATCH keeps the row and binds null where the pattern has no match."},
    {"WHERE", "WHERE filters bound rows: comparisons, AND/OR/NOT, IS NULL, IN [..], STARTS WITH, CONTAINS."},
    {"RETURN", "RETURN expr AS name [, ...]; DISTINCT drops repeated rows; count(*), collect(x) aggregate."},
    {"WITH", "WITH passes named values to the next part of the statement; aggregates and LIMIT may follow."},
    {"ORDER BY", "ORDER BY expr [DESC] sorts; SKIP n and LIMIT n page through the rows."},
    {"UNWIND", "UNWIND list AS x turns one row with a list into one row per element."},
    {"PARAMETERS", "$name reads a value passed in params; a value is data and never Cypher syntax."},
    {"FORMAT CSV", "Append FORMAT CSV to a statement to get its rows as CSV."},
}};

void append_cypher_reference(const DetailSelection& selection, std::string& out) {
  out += "<cypher_reference>\n";
  const auto add = [&out](const ReferenceTopic& topic) {
    out += "  <topic name=\"" + xml_escape(topic.name) + "\">" + xml_escape(topic.text) + "</topic>\n";
  };
  if (selection.names.empty()) {
    for (const ReferenceTopic& topic : kCypherReference) add(topic);
  }
  for (const std::string& name : selection.names) {
    const ReferenceTopic* found = nullptr;
    for (const ReferenceTopic& topic : kCypherReference) {
      if (name == topic.name) found = &topic;
    }
    if (found != nullptr) {
      add(*found);
    } else {
      out += "  <topic name=\"" + xml_escape(name) + "\" unknown=\"true\"/>\n";
    }
  }
  out += "</cypher_reference>\n";
}

}  // namespace

graph::engine::DescribeOptions describe_options(const DescriptionOptions& options) {
  graph::engine::DescribeOptions mapped;
  if (!options.types.empty()) mapped.types = options.types;
  if (options.connections.on) {
    if (options.connections.names.empty()) {
      mapped.connections = graph::engine::SectionAll{};
    } else {
      mapped.connections = graph::engine::SectionNames{options.connections.names};
    }
  }
  mapped.max_value_length = kSampleChars;
  mapped.hint_syntax = graph::engine::HintSyntax::Mcp;
  return mapped;
}

std::expected<std::string, std::string> describe_graph(const graph::engine::Graph& graph,
                                                       const DescriptionOptions& options) {
  auto described = graph::engine::describe(*graph, describe_options(options));
  if (!described || !options.cypher.on) return described;
  // The Cypher reference is still the server's own short form.
  append_cypher_reference(options.cypher, *described);
  return described;
}

}  // namespace tessel::mcp::tools
