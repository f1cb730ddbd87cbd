#include "tools/graph_description.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "param/query_params.hpp"
#include "tools/text_cut.hpp"
#include "tools/cypher_text.hpp"

namespace tessel::mcp::tools {

namespace {

using graph::engine::QueryResult;

// The properties an example query is best anchored on, most telling first.
constexpr std::array<const char*, 5> kIdentifierProperties{"name", "qualified_name", "id", "title", "path"};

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

// The place of `key` in the preference order of identifiers; past the end for any other property.
std::size_t identifier_rank(std::string_view key) {
  for (std::size_t rank = 0; rank < kIdentifierProperties.size(); ++rank) {
    if (key == kIdentifierProperties[rank]) return rank;
  }
  return kIdentifierProperties.size();
}

std::string xml_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// A label or relationship type inside backticks, so that any name stays one name.
std::string quoted_name(std::string_view name) {
  std::string out = "`";
  for (const char c : name) {
    out += c;
    if (c == '`') out += '`';
  }
  return out + "`";
}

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

std::expected<void, std::string> append_inventory(Describer& describer, std::string& out) {
  auto types = describer.run("MATCH (n) RETURN labels(n)[0] AS type, count(*) AS count ORDER BY type");
  if (!types) return std::unexpected(std::move(types.error()));
  auto relations = describer.run("MATCH ()-[r]->() RETURN type(r) AS type, count(*) AS count ORDER BY type");
  if (!relations) return std::unexpected(std::move(relations.error()));
  out += "<node_types>\n";
  for (const auto& row : types->rows) {
    out += "  <type name=\"" + xml_escaped(cell(row[0])) + "\" count=\"" + std::to_string(count_cell(row[1])) + "\"/>\n";
  }
  out += "</node_types>\n<connection_types>\n";
  for (const auto& row : relations->rows) {
    out += "  <connection type=\"" + xml_escaped(cell(row[0])) + "\" count=\"" + std::to_string(count_cell(row[1])) +
           "\"/>\n";
  }
  out += "</connection_types>\n";
  return {};
}

std::expected<void, std::string> append_type_detail(Describer& describer, const std::string& type, std::string& out) {
  const std::string label = quoted_name(type);
  auto count = describer.run("MATCH (n:" + label + ") RETURN count(*) AS count");
  if (!count) return std::unexpected(std::move(count.error()));
  const std::uint64_t nodes = count->rows.empty() ? 0 : count_cell(count->rows[0][0]);
  if (nodes == 0) {
    out += "<type name=\"" + xml_escaped(type) +
           "\" count=\"0\"><hint>No node has this type; graph_overview() lists the types there are.</hint></type>\n";
    return {};
  }
  out += "<type name=\"" + xml_escaped(type) + "\" count=\"" + std::to_string(nodes) + "\">\n";
  // Properties are read off the first nodes of the type: reading every node's keys of a large type would
  // cost seconds, and a type's nodes share their property set in practice.
  auto keys = describer.run("MATCH (n:" + label + ") WITH n LIMIT " + std::to_string(kPropertySampleNodes) +
                            " UNWIND keys(n) AS key RETURN key, count(*) AS count ORDER BY key");
  if (!keys) return std::unexpected(std::move(keys.error()));
  std::optional<std::string> anchor;
  std::string anchor_sample;
  std::size_t anchor_rank = kIdentifierProperties.size();
  for (const auto& row : keys->rows) {
    const std::string key = cell(row[0]);
    param::QueryParams params;
    params.insert_or_assign("key", datatypes::Value::string(key));
    auto sample = describer.run("MATCH (n:" + label + ") WHERE n[$key] IS NOT NULL RETURN n[$key] AS v LIMIT 1", &params);
    if (!sample) return std::unexpected(std::move(sample.error()));
    const std::string value = sample->rows.empty() ? std::string() : cell(sample->rows[0][0]);
    out += "  <property name=\"" + xml_escaped(key) + "\" in_sample=\"" + std::to_string(count_cell(row[1])) + "/" +
           std::to_string(std::min<std::uint64_t>(nodes, kPropertySampleNodes)) +
           "\" sample=\"" + xml_escaped(shortened_sample(value)) + "\"/>\n";
    // Only a text identifier anchors the example: its sample is then written back as a string literal.
    const bool text_sample = !sample->rows.empty() && sample->rows[0][0].is(datatypes::ValueKind::String);
    const std::size_t rank = identifier_rank(key);
    if (text_sample && rank < anchor_rank) {
      anchor_rank = rank;
      anchor = key;
      anchor_sample = value;
    }
  }
  for (const auto& [direction, statement] :
       {std::pair{"out", "MATCH (n:" + label + ")-[r]->(m) RETURN type(r) AS rel, labels(m)[0] AS other, count(*) "
                         "AS count ORDER BY rel, other"},
        std::pair{"in", "MATCH (n:" + label + ")<-[r]-(m) RETURN type(r) AS rel, labels(m)[0] AS other, count(*) "
                        "AS count ORDER BY rel, other"}}) {
    auto edges = describer.run(statement);
    if (!edges) return std::unexpected(std::move(edges.error()));
    const std::string side = std::string(direction) == "out" ? "to" : "from";
    for (const auto& row : edges->rows) {
      out += std::string("  <") + direction + " type=\"" + xml_escaped(cell(row[0])) + "\" " + side + "=\"" +
             xml_escaped(cell(row[1])) + "\" count=\"" + std::to_string(count_cell(row[2])) + "\"/>\n";
    }
  }
  std::string example = "MATCH (n:" + label + ")";
  if (anchor) {
    std::string literal;
    for (const char c : anchor_sample) {
      if (c == '\'' || c == '\\') literal += '\\';
      literal += c;
    }
    example += " WHERE n." + quoted_name(*anchor) + " = '" + literal + "'";
  }
  example += " RETURN n LIMIT 5";
  out += "  <example_query>" + xml_escaped(example) + "</example_query>\n</type>\n";
  return {};
}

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
      out += "  <connection type=\"" + xml_escaped(type) + "\" count=\"" + std::to_string(total) + "\">\n";
      std::uint64_t more_pairs = 0;
      std::uint64_t more_edges = 0;
      for (std::size_t at = row; at < end; ++at) {
        const auto& pair = pairs->rows[at];
        if (at - row < kPairsPerConnection) {
          out += "    <pair from=\"" + xml_escaped(cell(pair[1])) + "\" to=\"" + xml_escaped(cell(pair[2])) +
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
    out += "  <topic name=\"" + xml_escaped(topic.name) + "\">" + xml_escaped(topic.text) + "</topic>\n";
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
      out += "  <topic name=\"" + xml_escaped(name) + "\" unknown=\"true\"/>\n";
    }
  }
  out += "</cypher_reference>\n";
}

}  // namespace

std::string shortened_sample(const std::string& text) {
  if (first_chars(text, kSampleChars).size() == text.size()) return text;
  return std::string(first_chars(text, kSampleChars - 3)) + "...";
}

std::expected<std::string, std::string> describe_graph(graph::engine::Engine& engine, const graph::engine::Graph& graph,
                                                       const DescriptionOptions& options,
                                                       const graph::engine::QueryOptions& bounds) {
  Describer describer(engine, graph, bounds);
  std::string out = "<graph>\n";
  if (auto added = append_inventory(describer, out); !added) return std::unexpected(std::move(added.error()));
  for (const std::string& type : options.types) {
    if (auto added = append_type_detail(describer, type, out); !added) return std::unexpected(std::move(added.error()));
  }
  if (options.connections.on) {
    if (auto added = append_connection_map(describer, options.connections, out); !added) {
      return std::unexpected(std::move(added.error()));
    }
  }
  if (options.cypher.on) append_cypher_reference(options.cypher, out);
  out += "<hint>graph_overview(types=['TypeName']) details a type: properties with samples, connections and an "
         "example query; graph_overview(connections=True) maps who connects to whom; graph_overview(cypher=True) "
         "gives the Cypher reference.</hint>\n</graph>";
  return out;
}

}  // namespace tessel::mcp::tools
