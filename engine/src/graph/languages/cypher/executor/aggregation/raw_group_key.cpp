#include "graph/languages/cypher/executor/aggregation/raw_group_key.hpp"


namespace tessel::graph::languages::cypher::executor::aggregation {

KeyNode key_node_of(const Expression& key) {
  if (const auto* access = key.as<expr::PropertyAccess>())
    return KeyNode{access->variable, false, expression::LearntName(access->variable)};
  if (const auto* variable = key.as<expr::Variable>())
    return KeyNode{variable->name, true, expression::LearntName(variable->name)};
  return KeyNode{};
}

std::optional<NodeIndex> keying_node(const CypherExecutor& ex, const KeyNode& key, const ResultRow& row) {
  if (!key.by_node()) return std::nullopt;
  if (key.whole_node && key.read.value(row) != nullptr) return std::nullopt;
  // Only a live binding keys its group by node: a deleted node's property reads as null, and its value is
  // its slot alone, which a later node in the slot never equals.
  return expression::live_node_read(ex.identity_tracker, key.read, row);
}

Status fill_raw_group_key(const CypherExecutor& ex, std::span<expression::NodeCellProgram> keys,
                          std::span<const KeyNode> key_nodes, const ResultRow& row, GroupKey& out) {
  out.clear();
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (const auto node = keying_node(ex, key_nodes[k], row)) {
      out.push_back(GroupKeyPart{*node});
      continue;
    }
    auto v = keys[k].evaluate(row);
    if (!v) return fail(std::move(v.error()));
    out.push_back(GroupKeyPart{std::move(*v)});
  }
  return {};
}

}  // namespace tessel::graph::languages::cypher::executor::aggregation
