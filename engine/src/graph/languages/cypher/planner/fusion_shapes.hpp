#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/plan/match_hints.hpp"
#include "graph/languages/cypher/plan/step_match.hpp"

namespace tessel::graph::dir_graph {
class DirGraph;
}

// The small tests every fusion pass asks of a parsed statement: which element a pattern position holds, what
// counts a RETURN item makes and how constrained a node element is. Fusion passes decide only on these, so
// that two passes never disagree on what "a plain count" or "a bare node" means.
namespace tessel::graph::languages::cypher::planner {

const NodePattern* node_at(const Pattern& pattern, std::size_t position);
const EdgePattern* edge_at(const Pattern& pattern, std::size_t position);

// count(x) with exactly one argument, no DISTINCT, the name written in lower case.
const expr::FunctionCall* plain_count(const Expression& e);
// count(*), or count(v) where v is `variable` (when given).
bool is_count_of(const Expression& e, const std::optional<std::string>& variable);

// Not variable-length and without inline properties.
bool edge_is_plain(const EdgePattern& edge);
// No label, extra or alternative labels, no inline properties.
bool node_is_unconstrained(const NodePattern& node);
// Named and unconstrained.
bool node_is_bare_named(const NodePattern& node);
// Unnamed, unlabelled and with the single inline property `id` compared to a literal: its literal.
const Value* id_anchor_value(const NodePattern& node);

// Whether the node element reaches for labels the type index does not answer alone: extra or alternative
// labels, or a label that the graph also keeps as a secondary label.
bool node_pattern_uses_secondary_labels(const dir_graph::DirGraph& graph, const NodePattern& node);

// The MATCH carries nothing the fused operators do not read: one pattern, no path variables, no WHERE kept
// inside it, and its step no row cap, anchors, distinct hint or relationship filter.
bool match_is_fusable(KeptMatch match, const MatchHints& hints);

// An item's variable when it is a plain variable or a property access of one.
const std::string* item_variable(const Expression& e);

// A LIMIT written as a positive integer literal.
std::optional<std::uint64_t> positive_literal_limit(const Expression& count);

}  // namespace tessel::graph::languages::cypher::planner
