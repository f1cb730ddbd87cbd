#include <optional>
#include <string>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/equality_lookup_keys.hpp"
#include "graph/languages/cypher/executor/scalar_functions/graph_bodies.hpp"
#include "graph/languages/cypher/executor/scalar_functions/graph_node_argument.hpp"
#include "graph/storage/backend_counts.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

// A Node value carried out of the graph (collected, passed through a map) is found again by its id under its
// primary type, through that type's loaded id index; without one it stays unresolved.
std::optional<NodeIndex> node_of_value(const dir_graph::DirGraph& graph, const datatypes::NodeValue& node) {
  const Value* id = node.properties.get("id");
  if (id == nullptr || id->is_null() || node.labels.empty()) return std::nullopt;
  const auto index = graph.indexes.id_indices.get(node.labels.front());
  if (!index) return std::nullopt;
  const auto keys = dir_graph::equality_lookup_keys(*id);
  if (!keys) return std::nullopt;
  for (const Value& key : *keys) {
    if (const auto it = index->find(key); it != index->end()) return it->second;
  }
  return std::nullopt;
}

struct Walks {
  bool outgoing = false;
  bool incoming = false;
};

// Every relationship type counts, and a self-loop is met once going out and once coming in.
EvalResult count_degree(const expression::ScalarCall& call, Walks walks) {
  if (call.args.empty() || call.ex.graph == nullptr) return Value::null();
  auto argument = node_argument(call, call.args[0]);
  if (!argument) return fail(std::move(argument.error()));
  std::optional<NodeIndex> node = argument->node;
  if (!node && argument->value.is(ValueKind::Node)) node = node_of_value(*call.ex.graph, argument->value.as_node());
  if (!node) return Value::null();
  std::uint64_t total = 0;
  for (const auto& [walk, direction] : {std::pair{walks.outgoing, storage::Direction::Outgoing},
                                      std::pair{walks.incoming, storage::Direction::Incoming}}) {
    if (!walk) continue;
    const auto n = storage::storage_count_incident_edges(call.ex.graph->store.backend, *node, direction, {},
                                                         call.ex.deadline.deadline);
    if (!n) return fail(std::string(kQueryTimedOutText));
    total += *n;
  }
  return Value::int64(static_cast<std::int64_t>(total));
}

}  // namespace

EvalResult degree_body(const expression::ScalarCall& call) { return count_degree(call, {true, true}); }
EvalResult in_degree_body(const expression::ScalarCall& call) { return count_degree(call, {false, true}); }
EvalResult out_degree_body(const expression::ScalarCall& call) { return count_degree(call, {true, false}); }

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
