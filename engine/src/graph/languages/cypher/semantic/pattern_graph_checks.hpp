#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hashing/flat_hash.hpp"

#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/semantic/schema_report.hpp"

namespace tessel::graph::dir_graph {
class DirGraph;
}

// The pattern half of the schema check: node labels no node carries, relationship types the graph never
// recorded, and arrows written against every recorded relationship of their types. Reads the patterns of
// MATCH, OPTIONAL MATCH and EXISTS (in WHERE, under AND, OR, XOR and NOT), also in UNION parts and CALL
// bodies; never the patterns a statement writes or those inside expressions.
namespace tessel::graph::languages::cypher::semantic {

struct UnknownRelationshipType {
  std::string name;
  std::vector<std::string> known_alternatives;  // the element's other types that the graph knows
  bool zero_length = false;                     // variable-length with a minimum of 0 hops
  bool operator==(const UnknownRelationshipType&) const = default;
};

struct PatternCheckContext {
  bool has_node_types = false;
  bool has_edge_types = false;
  const dir_graph::DirGraph& graph;
  // "L:label", "R:type" and "D:types:source:target": each finding is given once per statement.
  hashing::FlatHashSet<std::string>& seen;
  const VariableLabels& variable_labels;
  std::vector<std::string> unknown_labels;
  std::vector<UnknownRelationshipType> unknown_relationship_types;
  std::vector<std::string> direction_warnings;
};

void walk_clause_patterns(const CypherQuery& query, PatternCheckContext& context);

// The node type an endpoint stands for: its one label when the graph knows it, or the type its variable
// was given by an earlier MATCH; none with several or alternative labels.
std::optional<std::string> endpoint_node_type(const NodePattern& node, const VariableLabels& variable_labels,
                                              const dir_graph::DirGraph& graph);

}  // namespace tessel::graph::languages::cypher::semantic
