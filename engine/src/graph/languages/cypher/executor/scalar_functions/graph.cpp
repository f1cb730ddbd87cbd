/*
 * Answers labels() and type() here and ties the names of the graph family to their bodies, most of
 * which are defined in sibling sources. A call reaches a body with its unevaluated arguments and
 * the current row. Both bodies try what the row binds first and evaluate the expression only when
 * that gives nothing. The table must stay sorted by name, because functions are found in it by
 * binary search.
 */
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/expression/bound_reads.hpp"
#include "graph/languages/cypher/executor/scalar_functions/families.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "graph/dir_graph/labels.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/relationship_access.hpp"
#include "graph/languages/cypher/executor/scalar_functions/graph_bodies.hpp"
#include "graph/languages/cypher/executor/scalar_functions/graph_node_argument.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {

namespace {

using expression::bound_edge_type;
using expression::evaluate_expression;
using expression::relationship_value_type;
using expression::ScalarCall;
using expression::ScalarFunction;

// labels(n): the node's labels, its primary type first; a Node value answers with its own list, null with null.
EvalResult labels_body(const ScalarCall& call) {
  const auto& [ex, name, args, row] = call;
  if (args.empty()) return Value::null();
  auto argument = node_argument(call, args[0]);
  if (!argument) return fail(std::move(argument.error()));
  if (ex.graph != nullptr && argument->node) {
    const std::vector<storage::InternedKey> keys = dir_graph::node_labels(*ex.graph, *argument->node);
    // A node that no longer exists has no labels to read: the value itself decides, as for any other value.
    if (!keys.empty()) {
      Value::List names;
      names.reserve(keys.size());
      for (const storage::InternedKey key : keys) {
        // A key the interner cannot resolve becomes an empty string, so the list keeps one entry
        // per key and the primary type stays first: three keys with the second unresolved still
        // give three entries.
        const auto name = graph_interner(*ex.graph).try_resolve(key);
        names.push_back(Value::string(name ? std::string(*name) : std::string()));
      }
      return Value::list(std::move(names));
    }
  }
  // A value of another kind has no labels to show: asking for them is a mistake in the statement.
  const ValueKind kind = argument->value.kind();
  // A node that was named but yielded no labels arrives here with a Null value, passes this check
  // and answers null below, while labels(42) is a type error.
  if (kind != ValueKind::Node && kind != ValueKind::NodeRef && kind != ValueKind::Null)
    return type_error("labels() expects a node, got " + std::string(datatypes::value_kind_name(kind)));
  if (kind != ValueKind::Node) return Value::null();
  Value::List names;
  for (const std::string& label : argument->value.as_node().labels) names.push_back(Value::string(label));
  return Value::list(std::move(names));
}

// type(r): the relationship's type name.
EvalResult type_body(const ScalarCall& call) {
  const auto& [ex, name, args, row] = call;
  if (args.empty()) return Value::null();
  if (const auto* variable = args[0].as<expr::Variable>()) {
    // No edge binding under this name is not an error: the variable is then evaluated like any
    // other expression.
    if (const EdgeBinding* binding = expression::edge_binding_read(args[0], variable->name, row)) {
      const auto type = bound_edge_type(ex, *binding);
      return type ? Value::string(std::string(*type)) : Value::null();
    }
  }
  auto value = evaluate_expression(ex, args[0], row);
  if (!value) return value;
  // Unlike labels(), a wrong kind is not refused here: type(42) is null, as is type(null).
  if (!value->is(ValueKind::Relationship)) return Value::null();
  auto type = relationship_value_type(ex, value->as_relationship());
  return type ? Value::string(std::move(*type)) : Value::null();
}

// Spellings of one function share a body, as rels and relationships do. A new entry needs the
// array size raised too, since an eighteenth initializer does not compile.
constexpr std::array<ScalarFunction, 17> kGraphFunctions{{
    {"degree", degree_body},
    {"elementid", element_id_body},
    {"end_node", end_node_body},
    {"endnode", end_node_body},
    {"id", id_body},
    {"indegree", in_degree_body},
    {"keys", keys_body},
    {"labels", labels_body},
    {"nodes", nodes_body},
    {"outdegree", out_degree_body},
    {"properties", properties_body},
    {"relationships", relationships_body},
    {"rels", relationships_body},
    {"shortest_path_length", shortest_path_length_body},
    {"start_node", start_node_body},
    {"startnode", start_node_body},
    {"type", type_body},
}};
// Underscore (95) sorts before the lower-case letters (97 to 122), so end_node precedes endnode.
// Equal neighbours also count as sorted, so a name listed twice passes this check.
static_assert(std::ranges::is_sorted(kGraphFunctions, {}, &ScalarFunction::name), "the lookup is a binary search");

}  // namespace

ScalarFunctionFamily graph_functions() noexcept { return kGraphFunctions; }

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
