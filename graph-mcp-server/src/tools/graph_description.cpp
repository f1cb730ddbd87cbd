#include "tools/graph_description.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <variant>

#include "tools/cypher_text.hpp"

namespace tessel::mcp::tools {

namespace {

using graph::engine::xml_escape;
using graph::engine::QueryResult;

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

std::string cell(const datatypes::Value& value) {
  std::string text;
  append_cell_text(text, value);
  return text;
}

std::uint64_t count_cell(const datatypes::Value& value) {
  return value.is(datatypes::ValueKind::Int64) && value.as_int64() > 0 ? static_cast<std::uint64_t>(value.as_int64())
                                                                       : 0;
}

class Describer {
 public:
  Describer(graph::engine::Engine& engine, const graph::engine::Graph& graph, const graph::engine::QueryOptions& bounds)
      : engine_(engine), graph_(graph), bounds_(bounds) {}

  std::expected<QueryResult, std::string> run(const std::string& statement, const param::QueryParams* params = nullptr) {
    graph::engine::QueryOptions options = bounds_;
    options.params = params;
    auto result = engine_.query(*graph_, statement, std::move(options));
    if (!result) return std::unexpected(result.error().message());
    return std::move(*result);
  }

 private:
  graph::engine::Engine& engine_;
  const graph::engine::Graph& graph_;
  const graph::engine::QueryOptions& bounds_;
};

std::expected<void, std::string> append_connection_map(Describer& describer, const DetailSelection& selection,
                                                       std::string& out) {
  auto pairs = describer.run(
      "MATCH (a)-[r]->(b) RETURN type(r) AS rel, labels(a)[0] AS source, labels(b)[0] AS target, count(*) AS count "
      "ORDER BY rel, count DESC, source, target");
  if (!pairs) return std::unexpected(std::move(pairs.error()));
  const auto wanted = [&selection](const std::string& type) {
    if (selection.names.empty()) return true;
    for (const std::string& name : selection.names) {
      if (name == type) return true;
    }
    return false;
  };
  out += "<connections>\n";
  std::size_t row = 0;
  while (row < pairs->rows.size()) {
    const std::string type = cell(pairs->rows[row][0]);
    std::size_t end = row;
    std::uint64_t total = 0;
    while (end < pairs->rows.size() && cell(pairs->rows[end][0]) == type) total += count_cell(pairs->rows[end++][3]);
    if (wanted(type)) {
      out += "  <connection type=\"" + xml_escape(type) + "\" count=\"" + std::to_string(total) + "\">\n";
      std::uint64_t more_pairs = 0;
      std::uint64_t more_edges = 0;
      for (std::size_t at = row; at < end; ++at) {
        const auto& pair = pairs->rows[at];
        if (at - row < kPairsPerConnection) {
          out += "    <pair from=\"" + xml_escape(cell(pair[1])) + "\" to=\"" + xml_escape(cell(pair[2])) +
                 "\" edges=\"" + std::to_string(count_cell(pair[3])) + "\"/>\n";
        } else {
          ++more_pairs;
          more_edges += count_cell(pair[3]);
        }
      }
      if (more_pairs > 0) {
        out += "    <more pairs=\"" + std::to_string(more_pairs) + "\" edges=\"" + std::to_string(more_edges) + "\"/>\n";
      }
      out += "  </connection>\n";
    }
    row = end;
  }
  out += "</connections>\n";
  return {};
}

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
  if (options.connections.on && options.connections.names.empty()) mapped.connections = graph::engine::SectionAll{};
  mapped.max_value_length = kSampleChars;
  mapped.hint_syntax = graph::engine::HintSyntax::Mcp;
  return mapped;
}

std::expected<std::string, std::string> describe_graph(graph::engine::Engine& engine, const graph::engine::Graph& graph,
                                                       const DescriptionOptions& options,
                                                       const graph::engine::QueryOptions& bounds) {
  const graph::engine::DescribeOptions mapped = describe_options(options);
  const bool named_connections = options.connections.on && !options.connections.names.empty();
  if (!named_connections && !options.cypher.on) return graph::engine::describe(*graph, mapped);
  // The detail of named relationship types and the Cypher reference are still read through statements.
  std::string out;
  if (!std::holds_alternative<graph::engine::SectionOff>(mapped.connections)) {
    auto listing = graph::engine::describe(*graph, mapped);
    if (!listing) return listing;
    out = std::move(*listing);
  }
  Describer describer(engine, graph, bounds);
  if (named_connections) {
    if (auto added = append_connection_map(describer, options.connections, out); !added) {
      return std::unexpected(std::move(added.error()));
    }
  }
  if (options.cypher.on) append_cypher_reference(options.cypher, out);
  return out;
}

}  // namespace tessel::mcp::tools
