/*
 * Prepares a value for storage in two passes. The first asks whether the value holds a gone node
 * at any depth and only then rebuilds it with Null in those places; the second hands the result to
 * the reference replacement together with the graph's backend.
 */
#include "graph/languages/cypher/executor/operators/write/stored_values.hpp"

#include <utility>

#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/expression/bound_node_value.hpp"
#include "graph/languages/cypher/executor/expression/deleted_entity_values.hpp"
#include "graph/storage/node_ref_titles.hpp"

namespace tessel::graph::languages::cypher::write {

namespace {

using datatypes::Value;
using datatypes::ValueKind;

bool names_gone_node(const WriteClauseContext& ctx, const datatypes::NodeValue& node) {
  return executor::expression::node_value_is_identity_only(node) ||
         executor::expression::names_deleted_node(ctx.identity, node);
}

bool holds_gone_node(const WriteClauseContext& ctx, const Value& value) {
  switch (value.kind()) {
    case ValueKind::Node: return names_gone_node(ctx, value.as_node());
    case ValueKind::List:
      for (const Value& element : value.as_list())
        if (holds_gone_node(ctx, element)) return true;
      return false;
    case ValueKind::Map:
      for (const auto& [key, entry] : value.as_map())
        if (holds_gone_node(ctx, entry)) return true;
      return false;
    default: return false;
  }
}

// The value with every value of a node this statement deleted replaced by Null; only what holds one is copied.
Value null_gone_nodes(const WriteClauseContext& ctx, Value value) {
  // The search is repeated at each level of the rebuild, but a value that holds nothing gone
  // leaves here unchanged.
  if (!holds_gone_node(ctx, value)) return value;
  switch (value.kind()) {
    case ValueKind::Node: return Value::null();
    case ValueKind::List:
      for (Value& element : value.as_list()) element = null_gone_nodes(ctx, std::move(element));
      return value;
    case ValueKind::Map: {
      datatypes::PropMap out = value.as_map();
      // The loop reads the original map while the inserts go to the copy, so no insert disturbs
      // the iteration. With {a: 1, b: [gone, 2]} only b is written again, as [null, 2].
      for (const auto& [key, entry] : value.as_map())
        if (holds_gone_node(ctx, entry)) out.insert(key, null_gone_nodes(ctx, entry));
      return Value::map(std::move(out));
    }
    default: return value;
  }
}

}  // namespace

Value stored_property_value(const WriteClauseContext& ctx, Value value) {
  return statement::without_node_refs(graph_backend(ctx.graph), null_gone_nodes(ctx, std::move(value)));
}

}  // namespace tessel::graph::languages::cypher::write
