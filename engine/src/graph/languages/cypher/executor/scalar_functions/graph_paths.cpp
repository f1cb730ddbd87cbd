#include <string>
#include <vector>

#include "graph/algorithms/shortest_path_hops.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/expression/bound_reads.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"
#include "graph/languages/cypher/executor/expression/relationship_access.hpp"
#include "graph/languages/cypher/executor/scalar_functions/graph_bodies.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

// The path the first argument evaluates to: a path variable's value is built from its binding by the evaluator,
// which resolves each relationship under the incarnation the binding recorded.
Outcome<std::optional<datatypes::PathValue>> path_argument(const expression::ScalarCall& call) {
  if (call.args.empty()) return std::nullopt;
  auto value = expression::evaluate_expression(call.ex, call.args[0], call.row);
  if (!value) return fail(std::move(value.error()));
  if (!value->is(ValueKind::Path)) return std::nullopt;
  return value->as_path();
}

// The nodes or the relationships of a path, in path order; Null for any other value.
template <typename Member, std::vector<Member> datatypes::PathValue::*members, Value (*as_value)(Member)>
EvalResult path_members(const expression::ScalarCall& call) {
  auto path = path_argument(call);
  if (!path) return fail(std::move(path.error()));
  if (!*path) return Value::null();
  Value::List out;
  out.reserve(((**path).*members).size());
  for (Member& member : (**path).*members) out.push_back(as_value(std::move(member)));
  return Value::list(std::move(out));
}

EvalResult endpoint(const expression::ScalarCall& call, bool start) {
  auto node = expression::relationship_endpoint(call.ex, call.args, call.row, start);
  return node ? std::move(*node) : Value::null();
}

}  // namespace

EvalResult nodes_body(const expression::ScalarCall& call) {
  return path_members<datatypes::NodeValue, &datatypes::PathValue::nodes, &Value::node>(call);
}

EvalResult relationships_body(const expression::ScalarCall& call) {
  return path_members<datatypes::RelValue, &datatypes::PathValue::rels, &Value::relationship>(call);
}

EvalResult start_node_body(const expression::ScalarCall& call) { return endpoint(call, true); }
EvalResult end_node_body(const expression::ScalarCall& call) { return endpoint(call, false); }

// Both arguments must name nodes the row binds; the hop count ignores direction and type.
EvalResult shortest_path_length_body(const expression::ScalarCall& call) {
  if (call.args.size() != 2)
    return fail("shortest_path_length() requires 2 node-variable args: shortest_path_length(a, b)");
  const auto* a = call.args[0].as<expr::Variable>();
  const auto* b = call.args[1].as<expr::Variable>();
  if (a == nullptr || b == nullptr)
    return fail(
        "shortest_path_length() args must be bound node variables (e.g. MATCH (a),(b) RETURN "
        "shortest_path_length(a, b))");
  // A node the statement deleted is on no path.
  const auto from = expression::live_node_read(call.ex.identity_tracker, call.args[0], a->name, call.row);
  const auto to = expression::live_node_read(call.ex.identity_tracker, call.args[1], b->name, call.row);
  if (!from || !to || call.ex.graph == nullptr) return Value::null();
  const algorithms::RunLimits limits{call.ex.deadline.deadline, call.ex.deadline.cancel_flag.get()};
  const auto hops = algorithms::shortest_path_hops(graph_backend(*call.ex.graph), *from, *to, limits);
  if (!hops) {
    // The statement's own text: a timeout or a cancellation.
    if (auto ok = check_deadline_now(call.ex.deadline); !ok) return fail(std::move(ok.error()));
    return fail(std::string(kQueryTimedOutText));
  }
  return *hops ? Value::int64(static_cast<std::int64_t>(**hops)) : Value::null();
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
