#pragma once

#include <string>
#include <utility>
#include <vector>

#include "hashing/flat_hash.hpp"

#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/semantic/schema_report.hpp"

namespace tessel::graph::dir_graph {
class DirGraph;
}

// Property reads v.p of a node variable with one known type, where the graph records properties for that
// type but not p: each becomes a `PropertyReference` whose context says how the read is used, so that the
// warning can say what the missing property does to the statement (a comparison filters every row out, a
// null test lets every row through, a projection gives nulls). A property the statement itself writes is
// not reported, nor one read twice.
namespace tessel::graph::languages::cypher::semantic {

using NamePair = std::pair<std::string, std::string>;

// What the statement writes, so that a property it creates is not reported as unknown.
struct WrittenProperties {
  hashing::FlatHashSet<NamePair> typed_writes;        // (node type, property)
  hashing::FlatHashSet<std::string> untyped_writes;   // properties written on nodes of unknown type
  hashing::FlatHashSet<std::string> map_written_types;
  bool untyped_map_write = false;
  // The SET walk's own findings: (variable, property) pairs and variables given a whole map.
  hashing::FlatHashSet<NamePair> set_pairs;
  hashing::FlatHashSet<std::string> map_written_variables;
};

struct PropertyReadContext {
  const dir_graph::DirGraph& graph;
  const VariableLabels& variable_labels;
  const WrittenProperties& written;
  std::vector<PropertyReference>& out;
  hashing::FlatHashSet<NamePair> recorded{};
};

// Whether the graph records properties for the type and `property` is not among them. The engine-owned
// names, the type's spatial names and properties the type's nodes already hold are never undeclared.
bool property_is_undeclared(const dir_graph::DirGraph& graph, std::string_view node_type, std::string_view property);

void check_expression_reads(PropertyReadContext& context, const Expression& expression, ReferenceContext code);

// The top-level state: not negated, and both conjunctive and disjunctive.
void check_predicate_reads(PropertyReadContext& context, const Predicate& predicate, ReferenceContext code);

}  // namespace tessel::graph::languages::cypher::semantic
