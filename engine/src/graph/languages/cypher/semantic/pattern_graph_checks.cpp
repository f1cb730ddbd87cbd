/*
 * Collects findings about the patterns a statement reads without failing: labels the graph does
 * not know, relationship types it has not recorded, and single hops whose arrow contradicts the
 * recorded end types. The shared syntax walk hands each pattern to check_pattern, which first
 * looks at the elements one by one and then at each node, edge, node triple. Findings are appended
 * to the lists of the PatternCheckContext, and its `seen` set, keyed by a prefix per kind, drops
 * repeats across patterns. The context's two flags switch off the node or edge checks, so the
 * caller has to set them before the walk.
 */
#include "graph/languages/cypher/semantic/pattern_graph_checks.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <string_view>
#include <variant>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/languages/cypher/parser/syntax_walk.hpp"
#include "graph/languages/cypher/semantic/pattern_schema_names.hpp"
#include "graph/schema/connection_type_info.hpp"
#include "graph/storage/type_scan.hpp"

namespace tessel::graph::languages::cypher::semantic {

namespace {

// The type names written on a relationship element: its single type, then its alternatives, each once.
std::vector<std::string> written_type_names(const EdgePattern& edge) {
  std::vector<std::string> names;
  hashing::FlatHashSet<std::string_view> seen;  // views of the pattern's own names; there may be thousands
  // The view kept in `seen` must point at the edge's own string and not at the copy in `names`,
  // because short strings move when that vector grows and the view would dangle.
  const auto add = [&](const std::string& name) {
    if (seen.insert(name).second) names.push_back(name);
  };
  // With KNOWS as the single type and KNOWS, LIKES as alternatives, the result is KNOWS, LIKES:
  // the repeat fails the insert and the written order stays.
  if (edge.connection_type) add(*edge.connection_type);
  if (edge.connection_types)
    for (const std::string& name : *edge.connection_types) add(name);
  return names;
}

// Without connection metadata this is false for any name, so check_edge would report all of them;
// check_pattern therefore calls it only when has_edge_types is set.
bool has_recorded_type(const dir_graph::DirGraph& graph, std::string_view name) {
  const auto& metadata = graph_connection_type_metadata(graph);
  return metadata && metadata->contains(name);
}

// The insert doubles as the test for a first sighting, and the "L:" prefix keeps a label apart
// from a relationship type spelled the same.
void report_label(PatternCheckContext& context, const std::string& label) {
  if (context.seen.insert("L:" + label).second) context.unknown_labels.push_back(label);
}

void check_node(PatternCheckContext& context, const NodePattern& node) {
  if (node.alt_labels) {
    // One known alternative is enough for the node to match something, so (n:Person|Persn) is
    // silent when Person is known. If neither is known, both are reported. The early return leaves
    // node_type and extra_labels unread when alternatives are present.
    const bool any_known = std::any_of(node.alt_labels->begin(), node.alt_labels->end(),
                                       [&](const std::string& label) { return is_known_label(context.graph, label); });
    if (!any_known)
      for (const std::string& label : *node.alt_labels) report_label(context, label);
    return;
  }
  // Without alternatives the labels are judged separately, so a known first label does not hide an
  // unknown extra one.
  if (node.node_type && !is_known_label(context.graph, *node.node_type)) report_label(context, *node.node_type);
  for (const std::string& label : node.extra_labels)
    if (!is_known_label(context.graph, label)) report_label(context, label);
}

void check_edge(PatternCheckContext& context, const EdgePattern& edge) {
  const std::vector<std::string> names = written_type_names(edge);
  std::vector<std::string> known;
  for (const std::string& name : names)
    if (has_recorded_type(context.graph, name)) known.push_back(name);
  // Equal sizes mean nothing is unknown. An edge without a type also leaves here, with zero names
  // on both sides.
  if (known.size() == names.size()) return;
  const bool zero_length = edge.var_length && edge.var_length->first == 0;
  for (const std::string& name : names) {
    if (has_recorded_type(context.graph, name)) continue;
    // The key holds only the type name, so a type met again elsewhere keeps the alternatives and
    // the zero_length flag of its first sighting. For KNOWS and LKES with only KNOWS recorded, the
    // finding is LKES with KNOWS as its known alternative.
    if (context.seen.insert("R:" + name).second)
      context.unknown_relationship_types.push_back(UnknownRelationshipType{name, known, zero_length});
  }
}

std::string quoted_names(const std::vector<std::string>& names, std::string_view separator) {
  std::string out;
  for (const std::string& name : names) {
    // Testing `out` for emptiness is enough to spot the first name, since even an empty name adds
    // two quotes. A and B joined by " or " give 'A' or 'B'.
    if (!out.empty()) out += separator;
    out += "'" + name + "'";
  }
  return out;
}

// A single hop whose every type is recorded only from the far end's type to the near end's.
void check_direction(PatternCheckContext& context, const NodePattern& left, const EdgePattern& edge,
                     const NodePattern& right) {
  // The ends of a variable-length path need not be the ends of one relationship, and a hop open to
  // both directions cannot point the wrong way.
  if (edge.var_length || edge.direction == EdgeDirection::Both) return;
  // Source and target follow the arrow, not the reading order: for (a)<-[:T]-(b) the source is b,
  // the right node.
  const NodePattern& source = edge.direction == EdgeDirection::Outgoing ? left : right;
  const NodePattern& target = edge.direction == EdgeDirection::Outgoing ? right : left;
  const auto source_type = endpoint_node_type(source, context.variable_labels, context.graph);
  const auto target_type = endpoint_node_type(target, context.variable_labels, context.graph);
  if (!source_type || !target_type) return;
  const std::vector<std::string> names = written_type_names(edge);
  const auto& metadata = graph_connection_type_metadata(context.graph);
  if (names.empty() || !metadata || metadata->empty()) return;
  // A warning needs all the names to pass this loop; a single one that is unrecorded, lacks
  // recorded ends or could match as written ends the check silently.
  for (const std::string& name : names) {
    const auto found = metadata->find(name);
    if (found == metadata->end()) return;
    const auto& sources = found->second.source_types;
    const auto& targets = found->second.target_types;
    if (sources.empty() || targets.empty()) return;
    if (sources.contains(*source_type) && targets.contains(*target_type)) return;
    // The reverse must be on record too, or the advice to turn the arrow would be wrong. If OWNS
    // has source Person and target Car, then (c:Car)-[:OWNS]->(p:Person) fails the forward test,
    // passes this one and is warned about.
    if (!sources.contains(*target_type) || !targets.contains(*source_type)) return;
  }
  const std::string types = quoted_names(names, " or ");
  if (!context.seen.insert("D:" + types + ":" + *source_type + ":" + *target_type).second) return;
  const std::string every = names.size() == 1 ? "every " + types + " relationship" : "every one of them";
  context.direction_warnings.push_back("MATCH traverses " + types + " as " + *source_type + " \u2192 " + *target_type +
                                       ", but " + every + " runs " + *target_type + " \u2192 " + *source_type +
                                       " \u2014 this pattern matches no edges. Reverse the arrow?");
}

void check_pattern(PatternCheckContext& context, const Pattern& pattern) {
  const auto& elements = pattern.elements;
  for (const PatternElement& element : elements) {
    if (const auto* node = std::get_if<NodePattern>(&element.v)) {
      if (context.has_node_types) check_node(context, *node);
    } else if (context.has_edge_types) {
      check_edge(context, std::get<EdgePattern>(element.v));
    }
  }
  if (!context.has_edge_types || elements.size() <= 2) return;
  // The window moves by one element, so in a node, edge, node, edge, node list the window at index
  // 1 starts with an edge and is dropped by the null tests. Adding 2 to `i` avoids an unsigned
  // subtraction from the size.
  for (std::size_t i = 0; i + 2 < elements.size(); ++i) {
    const auto* left = std::get_if<NodePattern>(&elements[i].v);
    const auto* edge = std::get_if<EdgePattern>(&elements[i + 1].v);
    const auto* right = std::get_if<NodePattern>(&elements[i + 2].v);
    if (left != nullptr && edge != nullptr && right != nullptr) check_direction(context, *left, *edge, *right);
  }
}

// Hands the checks every pattern the statement matches, wherever it is written: MATCH's, and those of EXISTS,
// COUNT { } and pattern comprehensions in any expression, set-operation arms and CALL { } bodies included. The
// records are walked by the shared walk (syntax_walk.hpp); this is its hook.
class PatternChecks {
 public:
  static constexpr bool kGuardsStack = true;

  explicit PatternChecks(PatternCheckContext& context) : context_(context) {}

  void pattern(const Pattern& p) { check_pattern(context_, p); }

 private:
  PatternCheckContext& context_;
};

}  // namespace

std::optional<std::string> endpoint_node_type(const NodePattern& node, const VariableLabels& variable_labels,
                                              const dir_graph::DirGraph& graph) {
  // Several or alternative labels leave no single type to compare with the recorded ends, so the
  // endpoint stays undecided.
  if (!node.extra_labels.empty() || node.alt_labels) return std::nullopt;
  if (node.node_type) {
    const auto& metadata = graph_node_type_metadata(graph);
    if ((metadata && !metadata->empty() && metadata->contains(*node.node_type)) ||
        storage::type_is_known(graph_type_indices(graph), *node.node_type))
      return *node.node_type;
    // A label that is written but unknown ends the search; the type an earlier clause gave the
    // variable is not used in its place.
    return std::nullopt;
  }
  if (!node.variable || variable_labels.empty()) return std::nullopt;
  const auto found = variable_labels.find(std::string_view(*node.variable));
  if (found == variable_labels.end()) return std::nullopt;
  return std::string(found->second);
}

// Findings are added to whatever the context already holds, in the order the walk reaches the
// patterns.
void walk_clause_patterns(const CypherQuery& query, PatternCheckContext& context) {
  PatternChecks checks(context);
  SyntaxWalk(checks).clauses(query.clauses);
}

}  // namespace tessel::graph::languages::cypher::semantic
