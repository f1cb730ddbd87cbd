#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graph/languages/cypher/plan/plan_step.hpp"
#include "graph/languages/cypher/planner/pass_context.hpp"

// WHERE elementId(n) = <constant> names the one node n can be: the pass records it among the `node_anchors`
// of the step that keeps the MATCH, so that matching starts from that node instead of scanning. The anchor
// only pre-binds: the WHERE stays and is still evaluated, so it decides the answer as before.
namespace tessel::graph::languages::cypher::planner {

// The node index a literal or a supplied parameter spells: a non-negative integer, or a text of decimal
// digits (an optional "+" first) within 64 bits.
std::optional<std::uint64_t> element_id_value(const Expression& expression, const param::QueryParams& params);

// Appends the anchors of the ANDed equalities of one predicate, the first one of each variable kept.
void collect_element_id_anchors(const Predicate& predicate, const std::vector<std::string>& node_variables,
                                const param::QueryParams& params,
                                std::vector<std::pair<std::string, NodeIndex>>& anchors);

void anchor_element_id(Plan& query, const PassContext& context);

}  // namespace tessel::graph::languages::cypher::planner
