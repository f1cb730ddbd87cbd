/*
 * Turns a planned statement into a table with one line of text per row. The renderer at the end
 * walks the plan's steps in order, and the helpers above it each take one step or one pattern and
 * give back finished row texts or an estimate, so they never touch the table themselves. Two
 * pieces of state outlive a single step: the table, which numbers rows as they arrive, and the
 * list of node variables met so far, which decides whether a later pattern still has to scan for
 * its start node. Index rows come from asking the node scan's own lookup functions, which needs an
 * executor.
 */
#include "graph/languages/cypher/statement/explain_plan.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/planner/closure_probe.hpp"
#include "graph/languages/cypher/executor/operators/clause_label.hpp"
#include "graph/languages/cypher/executor/operators/fused_step_run.hpp"
#include "graph/languages/cypher/pattern/match_context.hpp"
#include "graph/languages/cypher/pattern/node_scan.hpp"
#include "graph/languages/cypher/pattern/property_conditions.hpp"
#include "graph/schema/graph_config.hpp"
#include "graph/storage/backend_reads.hpp"
#include "text/join.hpp"

namespace tessel::graph::languages::cypher::statement {

namespace {

using datatypes::Value;

// The brackets stay square for both conventions, so the trailing word alone tells whether the end
// belongs to the interval: bounds f and t give "[f, t] half_open" or "[f, t] closed".
std::string bounds_display(const GuardBounds& bounds) {
  return "[" + bounds.from + ", " + bounds.to + "] " +
         (bounds.convention == IntervalConvention::HalfOpen ? "half_open" : "closed");
}

// The statement's own guards, node targets first; "none" for a context that reads no instant or is refused.
std::string targets_display(const StatementContext& context, const GuardTemplate* guard) {
  // A null guard and an empty one read the same. "no declared targets" needs both an instant and
  // no refusal; every other context without guards prints "none".
  if (guard == nullptr || guard->empty())
    return context.instant.as_of && !context.refusal ? "no declared targets" : "none";
  std::vector<std::string> parts;
  for (const NodeGuard& node : guard->nodes) parts.push_back("(:" + node.label + " " + bounds_display(node.bounds) + ")");
  // The source type is printed only for a guard that carries one: type R from A with closed bounds
  // f and t gives "[:R from :A [f, t] closed]", and without the source "[:R [f, t] closed]".
  for (const EdgeGuard& edge : guard->edges)
    parts.push_back("[:" + edge.rel_type + (edge.source_type ? " from :" + *edge.source_type : std::string()) + " " +
                    bounds_display(edge.bounds) + "]");
  return tessel::text::join(parts, ", ");
}

// The instant itself is never printed, only that one applies per execution, along with the graph's
// default when the context came from it.
std::string context_row(const StatementContext& context, const GuardTemplate* guard, const dir_graph::DirGraph& graph) {
  std::string instant;
  if (context.instant.as_of) {
    instant = context.origin == ContextOriginKind::Default
                  ? "per execution (default: " +
                        dir_graph::valid_time_default_text(dir_graph::graph_active_valid_time_default(graph)) + ")"
                  : "per execution";
  } else {
    // Without an instant the origin tells why all times are read. There is no default branch, so
    // an origin added to the enum needs its own case here or the row ends in an empty text.
    switch (context.origin) {
      case ContextOriginKind::Explicit: instant = "all"; break;
      case ContextOriginKind::Default: instant = "all (default)"; break;
      case ContextOriginKind::Skipped: instant = "all (default skipped: " + context.skipped_reason + ")"; break;
    }
  }
  return "ValidTimeContext axis=" + context.axis + " targets=" + targets_display(context, guard) + " instant: " + instant;
}

// The estimate is the node count of the rarest label in any of the patterns, or of the whole graph
// when no label is named. Labels with 500 and 20 nodes give 20. Property conditions and
// relationships do not enter into it.
std::uint64_t match_estimate(const MatchParts& match, const dir_graph::DirGraph& graph) {
  const std::vector<std::string> labels = clause_pattern_labels(match.patterns);
  if (labels.empty()) return storage::storage_node_count(graph_backend(graph));
  // Starts at the largest value so that the first label's count replaces it; the early return
  // above guarantees at least one label.
  std::uint64_t smallest = std::numeric_limits<std::uint64_t>::max();
  for (const std::string& label : labels) smallest = std::min<std::uint64_t>(smallest, label_node_count(graph, label));
  return smallest;
}

// An empty result becomes a null cell in the table, which is different from an estimate of 0.
std::optional<std::uint64_t> clause_estimate(const PlanStep& clause, const dir_graph::DirGraph& graph) {
  if (const KeptMatch match = clause.kept_match()) return match_estimate(*match, graph);
  return estimate_fused_rows(clause, graph);
}

// A fused step's line, with what it adds for EXPLAIN alone.
std::string step_operation(const PlanStep& clause) {
  if (!clause.is_fused()) return clause_display_label(clause);
  return clause.visit_fused([](const auto& step) {
    // Chosen at compile time for each fused step type: a type without explain_operation() falls
    // back to its label, so new step types need not define it.
    if constexpr (requires { step.explain_operation(); }) return step.explain_operation();
    else return step.label();
  });
}

std::vector<std::string> closure_probe_rows(const MatchParts& match, const dir_graph::DirGraph& graph) {
  std::vector<std::string> rows;
  for (const Pattern& pattern : match.patterns) {
    for (const PatternElement& element : pattern.elements) {
      const auto* node = std::get_if<NodePattern>(&element.v);
      // Only a node with exactly one label position and a property map is probed; the dereferences
      // of node_type and properties below rely on this test.
      if (node == nullptr || !node->node_type || node->alt_labels || !node->properties) continue;
      std::vector<std::string> keys;
      for (const auto& [key, condition] : *node->properties) {
        // Parameter-bound keys are left out: the plan must hold for every value a later run may bind.
        if (std::holds_alternative<matcher::Equals>(condition.v)) keys.push_back(key);
      }
      const auto members = planner::closure_probe_member_types(graph, *node->node_type, keys);
      if (members) rows.push_back("ClosureProbe :" + *node->node_type + " (" + text::join(*members, ", ") + ")");
    }
  }
  return rows;
}

// One index row before it enters the table; the number of candidates is shown there as the
// estimated rows.
struct IndexRow {
  std::string operation;
  std::uint64_t candidates = 0;
};

// The conditions of a start node that hold before any row is read: equalities on other bindings or on
// expressions are left out, parameters stay.
PropertyMatchers row_independent_conditions(const PropertyMatchers& properties) {
  // The caller resolves these conditions against an empty row, where a comparison with another
  // binding would have nothing to read.
  PropertyMatchers known;
  for (const auto& [key, condition] : properties) {
    if (std::holds_alternative<matcher::EqualsVar>(condition.v) ||
        std::holds_alternative<matcher::EqualsNodeProp>(condition.v) ||
        std::holds_alternative<matcher::EqualsExpr>(condition.v))
      continue;
    known.emplace(key, condition);
  }
  return known;
}

// The index each pattern's start node is found through, asked of the node scan's own choice: one row per
// label whose candidates an index gives ("IndexSeek :<label>(<property>) <road>"), estimated at the number of
// candidates. A start node bound by an earlier pattern or clause is not scanned and has none. `bound`
// collects the node variables met so far.
std::vector<IndexRow> index_rows(const MatchParts& match, const MatchHints& hints, const executor::CypherExecutor& ex,
                                 std::vector<std::string>& bound) {
  std::vector<IndexRow> rows;
  const executor::ResultRow empty;
  const pattern::PatternMatcher m = pattern::matcher_for_row(ex, empty, "MATCH");
  for (std::size_t k = 0; k < match.patterns.size(); ++k) {
    const Pattern& p = match.patterns[k];
    // Position 0 is the pattern's start node, so only conditions placed on that node are taken;
    // those placed on later elements cannot choose the starting index.
    const std::span<const PlacedCondition> moved = pattern_hints_of(hints, k).conditions_of(0);
    const NodePattern* start = p.elements.empty() ? nullptr : std::get_if<NodePattern>(&p.elements.front().v);
    // Must be computed before the loop below adds this pattern's own variables, or every named
    // start node would count as bound. In (a:A {k: 1})-->(b), (b:B {k: 2}) the first pattern adds
    // a and b, so the second gets no index row.
    const bool start_bound =
        start != nullptr && start->variable && std::find(bound.begin(), bound.end(), *start->variable) != bound.end();
    for (const PatternElement& element : p.elements)
      if (const auto* node = std::get_if<NodePattern>(&element.v); node != nullptr && node->variable)
        bound.push_back(*node->variable);
    // The variables are already recorded at this point, so a pattern skipped here still marks its
    // nodes as bound for later ones.
    if (start == nullptr || start_bound || (!start->properties && moved.empty())) continue;
    const PropertyMatchers known = start->properties ? row_independent_conditions(*start->properties) : PropertyMatchers{};
    if (known.empty() && moved.empty()) continue;
    auto resolved = pattern::resolve_properties(m, known, moved);
    // A condition that fails to resolve, or that can never hold, gives no row instead of failing
    // the EXPLAIN.
    if (!resolved || resolved->never) continue;
    if (!start->node_type && !start->alt_labels) {
      // Without a label, a disk graph's global index may serve ("IndexSeek (<property>) global ..."), unless
      // an id anchors the scan first.
      const bool anchored = std::any_of(resolved->conditions.begin(), resolved->conditions.end(), [](const auto& c) {
        return c.first == "id" && pattern::ResolvedProperties::equality_value(c.second) != nullptr;
      });
      if (const auto hit = anchored ? std::nullopt : pattern::label_free_index_candidates(*ex.graph, *resolved))
        rows.push_back({"IndexSeek (" + hit->index->property + ") " + std::string(pattern::index_road_name(hit->index->road)),
                        hit->nodes.size()});
      // The code below dereferences node_type when there are no alternatives, so a start node
      // without either must not reach it.
      continue;
    }
    const std::vector<std::string> labels = start->alt_labels ? *start->alt_labels : std::vector{*start->node_type};
    // Each alternative label is looked up by itself, so (:A|B {k: 1}) can give two rows, one, or
    // none.
    for (const std::string& label : labels) {
      const auto hit = pattern::index_candidate_nodes(*ex.graph, label, *resolved, ex.valid_time->filter(), ex.duplicate_ids);
      // Candidates may also come back with no index named; they were not found through one and get
      // no row.
      if (!hit || !hit->index) continue;
      rows.push_back({"IndexSeek :" + label + "(" + hit->index->property + ") " +
                          std::string(pattern::index_road_name(hit->index->road)),
                      hit->nodes.size()});
    }
  }
  return rows;
}

// The match a clause runs its node scans for: a MATCH, an OPTIONAL MATCH, or a fused scan of one.
std::optional<MatchParts> scanned_match(const PlanStep& clause) {
  // Fused steps take part only when their type offers scanned_match(). The explicit return type of
  // the lambda lets both branches yield the same optional.
  if (const KeptMatch match = clause.kept_match()) return *match;
  if (!clause.is_fused()) return std::nullopt;
  return clause.visit_fused([](const auto& step) -> std::optional<MatchParts> {
    if constexpr (requires { step.scanned_match(); }) return MatchParts(*step.scanned_match());
    else return std::nullopt;
  });
}

// Requires edge.var_length to be set, as it is read unchecked, and i to be the edge's position
// among the pattern's elements. An outgoing R edge of 1 to 3 hops between A and B gives "Expand
// (:A)-[:R*1..3]->(:B)".
std::string expand_row(const Pattern& pattern, std::size_t i, const EdgePattern& edge) {
  const auto node_at = [&](std::size_t j) { return std::get_if<NodePattern>(&pattern.elements[j].v); };
  const std::string left = explain_node_text(i > 0 ? node_at(i - 1) : nullptr);
  const std::string right = explain_node_text(i + 1 < pattern.elements.size() ? node_at(i + 1) : nullptr);
  std::string type;
  // A non-empty list of types wins over the single type; with neither, the body holds just the hop
  // range, as in "[*1..3]".
  if (edge.connection_types && !edge.connection_types->empty()) {
    type = ":" + text::join(*edge.connection_types, "|");
  } else if (edge.connection_type) {
    type = ":" + *edge.connection_type;
  }
  const std::string body =
      "[" + type + "*" + std::to_string(edge.var_length->first) + ".." + std::to_string(edge.var_length->second) + "]";
  switch (edge.direction) {
    case EdgeDirection::Outgoing: return "Expand " + left + "-" + body + "->" + right;
    case EdgeDirection::Incoming: return "Expand " + left + "<-" + body + "-" + right;
    case EdgeDirection::Both: break;
  }
  return "Expand " + left + "-" + body + "-" + right;
}

// Fixed-length relationships get no row of their own.
std::vector<std::string> expand_rows(const MatchParts& match) {
  std::vector<std::string> rows;
  for (const Pattern& pattern : match.patterns) {
    for (std::size_t i = 0; i < pattern.elements.size(); ++i) {
      const auto* edge = std::get_if<EdgePattern>(&pattern.elements[i].v);
      if (edge != nullptr && edge->var_length) rows.push_back(expand_row(pattern, i, *edge));
    }
  }
  return rows;
}

class PlanTable {
 public:
  void add(std::string operation, std::optional<std::uint64_t> estimate) {
    // Taken before the row is appended, so the first row is step 1 and numbers have no gaps.
    const auto step = static_cast<std::int64_t>(table_.rows.size() + 1);
    table_.rows.push_back({Value::int64(step), Value::string(std::move(operation)),
                           estimate ? Value::int64(static_cast<std::int64_t>(*estimate)) : Value::null()});
  }
  // Callable only on an expiring table, because it moves the rows out; nothing may be added
  // afterwards.
  CypherResult finish(QueryOutputFormat format) && {
    table_.columns = {"step", "operation", "estimated_rows"};
    table_.explain = true;
    table_.output_format = format;
    return std::move(table_);
  }

 private:
  CypherResult table_;
};

}  // namespace

std::string explain_node_text(const NodePattern* node) {
  if (node == nullptr || !node->node_type) return "()";
  if (node->alt_labels) return "(:" + text::join(*node->alt_labels, "|") + ")";
  std::string out = "(:" + *node->node_type;
  for (const std::string& extra : node->extra_labels) out += ":" + extra;
  return out + ")";
}

CypherResult render_explain_plan(const Plan& plan, const dir_graph::DirGraph& graph, const executor::CypherExecutor* ex) {
  PlanTable table;
  if (plan.context) table.add(context_row(*plan.context, plan.guard.get(), graph), std::nullopt);
  // Declared outside the loop so that a node bound by one clause is known as bound in the next.
  std::vector<std::string> bound;
  for (const PlanStep& clause : plan.steps) {
    table.add(step_operation(clause), clause_estimate(clause, graph));
    // A fused scan is not a kept match, so it can get index rows but no closure probe or expansion
    // rows.
    const KeptMatch match = clause.kept_match();
    if (match)
      for (std::string& row : closure_probe_rows(*match, graph)) table.add(std::move(row), std::nullopt);
    if (const std::optional<MatchParts> scanned = scanned_match(clause); scanned && ex != nullptr)
      for (IndexRow& row : index_rows(*scanned, clause.match_hints, *ex, bound)) table.add(std::move(row.operation), row.candidates);
    if (match)
      for (std::string& row : expand_rows(*match)) table.add(std::move(row), std::nullopt);
  }
  for (const std::string& tag : plan.optimizer_tags) table.add("OptimizerPass " + tag, std::nullopt);
  return std::move(table).finish(plan.output_format);
}

}  // namespace tessel::graph::languages::cypher::statement
