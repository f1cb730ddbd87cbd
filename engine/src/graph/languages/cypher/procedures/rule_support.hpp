#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/procedures/procedure_rows.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/storage/indices.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::storage {
class GraphBackend;
}

// What the rule procedures share: their parameter table, the readers of their map argument, the YIELD
// columns they cannot do without, and the node walks of their bodies.
namespace tessel::graph::languages::cypher::procedures::rules {

struct RuleParam {
  std::string_view name;
  bool required;
};

// A rule's accepted parameters in their declared order.
struct RuleSignature {
  std::string_view name;
  std::span<const RuleParam> params;
};

// The signature (name and parameters) of a served rule (lower-case name), or null.
const RuleSignature* rule_signature(std::string_view name);

// " Accepted parameters — required: [...], optional: [...]." (leading blank); empty for a rule without
// parameters.
std::string rule_parameter_hint(const RuleSignature& signature);

executor::Outcome<std::string> required_string(const ProcedureArgs& args, const RuleSignature& signature,
                                               std::string_view param);
executor::Outcome<std::optional<std::string>> optional_string(const ProcedureArgs& args, const RuleSignature& signature,
                                                              std::string_view param);
// An Int64 as is, a Float64 truncated toward zero (saturating, NaN giving 0); anything else gives none.
std::optional<std::int64_t> integer_param(const ProcedureArgs& args, std::string_view param);

// The output name of a column the rule cannot do without.
executor::Outcome<std::string> required_column(const std::vector<YieldItem>& items, std::string_view proc,
                                               std::string_view column);

// The node ids of a type in type-index order; a type the index lacks refuses the call.
executor::Outcome<std::vector<std::uint32_t>> type_nodes(const dir_graph::DirGraph& graph, const std::string& type);

// Whether the node has an edge of that type in that direction; `type` none accepts every type.
bool node_has_edge_of_type(const storage::GraphBackend& backend, std::uint32_t node, storage::Direction direction,
                           std::optional<storage::InternedKey> type);

// The bodies: the structural rules (self_loop, null_property, duplicate_title, duplicate_id,
// parallel_edges) and the parametrised builders (orphan_node, cycle_2step, inverse_violation,
// missing_required_edge, missing_inbound_edge, cardinality_violation, type_domain_violation,
// type_range_violation, transitivity_violation). Each is handed its own signature.
ProcedureRows run_structural_rule(const executor::CypherExecutor& ex, const RuleSignature& signature, const ProcedureArgs& args,
                                  const std::vector<YieldItem>& items);
ProcedureRows run_rule_builder(const executor::CypherExecutor& ex, const RuleSignature& signature, const ProcedureArgs& args,
                               const std::vector<YieldItem>& items);
bool is_structural_rule(std::string_view name);

// The projections: `outline`, the breadth-first spanning tree from one root along one relationship type, and
// `kg_knn`, the nodes of a type nearest to a coordinate.
bool is_projection_rule(std::string_view name);
ProcedureRows run_projection_rule(const executor::CypherExecutor& ex, const RuleSignature& signature,
                                  const ProcedureArgs& args, const std::vector<YieldItem>& items);

}  // namespace tessel::graph::languages::cypher::procedures::rules
