#include <optional>
#include <string>

#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/dir_graph/equality_lookup_keys.hpp"
#include "graph/dir_graph/node_resolution.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/scalar_functions/graph_bodies.hpp"
#include "graph/languages/cypher/executor/scalar_functions/graph_node_argument.hpp"
#include "graph/storage/backend_counts.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

// A Node value carried out of the graph (collected, passed through a map) is found again by its id under its
// primary type: at the index it remembers when the node there still has that type and id (a slot the statement
// freed and reused holds another node), else through the type's loaded id index.
std::optional<NodeIndex> node_of_value(const dir_graph::DirGraph& graph, const datatypes::NodeValue& node,
                                       dir_graph::DuplicateIdCollector* duplicate_ids) {
  const Value* id = node.properties.get("id");
  if (id == nullptr || id->is_null() || node.labels.empty()) return std::nullopt;
  const std::string& type = node.labels.front();
  const storage::GraphBackend& backend = graph_backend(graph);
  if (const auto type_key = dir_graph::node_type_key(backend, node.id)) {
    const auto type_name = graph_interner(graph).try_resolve(*type_key);
    if (type_name && *type_name == type && storage::storage_node_id(backend, node.id) == *id) return node.id;
  }
  const auto index = dir_graph::current_id_index(graph, type, duplicate_ids);
  if (!index) return std::nullopt;
  const auto keys = dir_graph::equality_lookup_keys(*id);
  if (!keys) return std::nullopt;
  for (const Value& key : *keys) {
    if (const auto node = index->find(key)) return *node;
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
  if (!node && argument->value.is(ValueKind::Node))
    node = node_of_value(*call.ex.graph, argument->value.as_node(), call.ex.duplicate_ids);
  if (!node) return Value::null();
  std::uint64_t total = 0;
  for (const auto& [walk, direction] : {std::pair{walks.outgoing, storage::Direction::Outgoing},
                                      std::pair{walks.incoming, storage::Direction::Incoming}}) {
    if (!walk) continue;
    const auto n = storage::storage_count_incident_edges(graph_backend(*call.ex.graph), *node, direction, {},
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
