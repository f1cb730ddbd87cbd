#include "graph/languages/cypher/planner/nested_queries.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <string_view>

#include "graph/languages/cypher/parser/expression_variables.hpp"
#include "graph/languages/cypher/parser/output_columns.hpp"
#include "graph/languages/cypher/planner/pass_driver.hpp"
#include "graph/languages/cypher/planner/variables.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

// The fusions whose operators count, aggregate or rank over the whole graph and never look at the incoming row
// (the chain path counts among them).
constexpr std::array<std::string_view, 9> kRowBlindFusions{
    "fuse_anchored_edge_count",    "fuse_count_short_circuits",       "fuse_optional_match_aggregate",
    "fuse_match_return_aggregate", "fuse_match_with_aggregate",       "fuse_match_with_aggregate_top_k",
    "fuse_node_scan_aggregate",    "fuse_node_scan_top_k",            "fuse_chain_path_count"};

const MatchClause* match_of(const Clause& clause) {
  if (const auto* match = clause.as<MatchClause>()) return match;
  if (const auto* optional = clause.as<OptionalMatchClause>()) return &optional->match;
  return nullptr;
}

const std::optional<std::string>& element_variable(const PatternElement& element) {
  if (const auto* node = std::get_if<NodePattern>(&element.v)) return node->variable;
  return std::get<EdgePattern>(element.v).variable;
}

const std::optional<PropertyMatchers>& element_properties(const PatternElement& element) {
  if (const auto* node = std::get_if<NodePattern>(&element.v)) return node->properties;
  return std::get<EdgePattern>(element.v).properties;
}

// A MATCH or OPTIONAL MATCH of the query (or, through the right-hand queries of set operations, of its arms)
// binds one of the names.
bool binds_any(const CypherQuery& query, const std::set<std::string>& names) {
  for (const Clause& clause : query.clauses) {
    if (const auto* arm = clause.as<UnionClause>()) {
      if (binds_any(*arm->query, names)) return true;
    } else if (const MatchClause* match = match_of(clause)) {
      for (const Pattern& pattern : match->patterns)
        for (const PatternElement& element : pattern.elements)
          if (const auto& variable = element_variable(element); variable && names.contains(*variable)) return true;
    }
  }
  return false;
}

bool matcher_reads(const PropertyMatcher& matcher, const std::set<std::string>& names) {
  if (const auto* var = std::get_if<matcher::EqualsVar>(&matcher.v)) return names.contains(var->name);
  if (const auto* prop = std::get_if<matcher::EqualsNodeProp>(&matcher.v)) return names.contains(prop->var);
  return false;
}

// An inline property of the body's own MATCH patterns compares with one of the names ({owner: x}, {id: x.id}).
bool patterns_compare_with(const CypherQuery& body, const std::set<std::string>& names) {
  for (const Clause& clause : body.clauses) {
    const MatchClause* match = match_of(clause);
    if (match == nullptr) continue;
    for (const Pattern& pattern : match->patterns)
      for (const PatternElement& element : pattern.elements)
        if (const auto& properties = element_properties(element))
          for (const auto& [name, matcher] : *properties)
            if (matcher_reads(matcher, names)) return true;
  }
  return false;
}

bool expression_reads(const Expression& expression, const std::set<std::string>& names) {
  std::set<std::string> read;
  collect_variables(expression, read);
  for (const std::string& name : read)
    if (names.contains(name)) return true;
  return false;
}

bool predicate_reads(const Predicate& predicate, const std::set<std::string>& names) {
  std::set<std::string> read;
  collect_predicate_variables(predicate, read);
  for (const std::string& name : read)
    if (names.contains(name)) return true;
  return false;
}

bool items_read(const std::vector<ReturnItem>& items, const std::set<std::string>& names) {
  for (const ReturnItem& item : items)
    if (expression_reads(item.expression, names)) return true;
  return false;
}

// A clause of the query (or of its set-operation arms) reads one of the names in a condition, a projection, an
// ordering, an UNWIND list, a procedure argument or the imports of a nested body: a fused count or aggregate
// would evaluate it with the name unbound.
bool reads_any(const CypherQuery& query, const std::set<std::string>& names) {
  for (const Clause& clause : query.clauses) {
    if (const auto* arm = clause.as<UnionClause>()) {
      if (reads_any(*arm->query, names)) return true;
    } else if (const MatchClause* match = match_of(clause)) {
      if (match->where_clause && predicate_reads(match->where_clause->predicate, names)) return true;
      for (const Pattern& pattern : match->patterns)
        for (const PatternElement& element : pattern.elements)
          if (const auto& properties = element_properties(element))
            for (const auto& [name, matcher] : *properties)
              if (const auto* computed = std::get_if<matcher::EqualsExpr>(&matcher.v);
                  computed && expression_reads(*computed->expr, names))
                return true;
    } else if (const auto* where = clause.as<WhereClause>()) {
      if (predicate_reads(where->predicate, names)) return true;
    } else if (const auto* filter = clause.as<FilterClause>()) {
      if (predicate_reads(filter->where.predicate, names)) return true;
    } else if (const auto* with = clause.as<WithClause>()) {
      if (items_read(with->items, names) || (with->where_clause && predicate_reads(with->where_clause->predicate, names)))
        return true;
    } else if (const auto* ret = clause.as<ReturnClause>()) {
      if (items_read(ret->items, names) || (ret->having && predicate_reads(*ret->having, names))) return true;
    } else if (const auto* order = clause.as<OrderByClause>()) {
      for (const OrderItem& item : order->items)
        if (expression_reads(*item.expression, names)) return true;
    } else if (const auto* unwind = clause.as<UnwindClause>()) {
      if (expression_reads(unwind->expression, names)) return true;
    } else if (const auto* call = clause.as<CallClause>()) {
      for (const auto& [name, argument] : call->parameters)
        if (expression_reads(argument, names)) return true;
    } else if (const auto* nested = clause.as<CallSubqueryClause>()) {
      // A nested body that takes one of the names over reads it on the body's behalf.
      if (nested->import.kind == SubqueryImport::Kind::All) return true;
      for (const std::string& name : nested->import.names)
        if (names.contains(name)) return true;
    }
  }
  return false;
}

bool has_set_operation(const CypherQuery& body) {
  for (const Clause& clause : body.clauses)
    if (clause.as<UnionClause>()) return true;
  return false;
}

bool is_set_operation(const PlanStep& step) { return step.as<UnionClause>() != nullptr; }

// The arm's own clauses, up to the next set operation of the chain, planned as a statement with `header`'s
// EXPLAIN setting: its steps go to `bodies`, its tags come back.
std::vector<std::string> plan_arm(const std::shared_ptr<const Clause>& chain, const UnionClause& arm,
                                  const StatementHeader& header, const PassContext& context, PlannedBodies& bodies) {
  Plan own;
  own.explain = header.explain;
  own.steps = steps_sharing(chain, *arm.query, true);
  optimize_plan(own, context);
  bodies.bodies.push_back(PlannedBody{std::move(own.steps)});
  return std::move(own.optimizer_tags);
}

std::vector<std::string> names_of(const std::set<std::string>& names) { return {names.begin(), names.end()}; }

}  // namespace

bool optimize_set_operation_arms(Plan& query, const PassContext& context) {
  const auto first = std::find_if(query.steps.begin(), query.steps.end(), is_set_operation);
  if (first == query.steps.end()) return false;
  // Arms that disagree on their columns refuse the statement when it runs, with the columns the arms were
  // written with: no pass may fuse a RETURN away first.
  if (!union_output_columns(syntax_clauses(query.steps), names_of(context.outer_scope), names_of(context.import_scope)))
    return true;
  Plan head;
  static_cast<StatementHeader&>(head) = query;
  head.steps.assign(std::make_move_iterator(query.steps.begin()), std::make_move_iterator(first));
  PlanStep chain = std::move(*first);
  optimize_plan(head, context);
  // The arms after the first are planned in turn, without recursion: a long chain nests as deep as it is long.
  bool arms_changed = false;
  auto arms = std::make_shared<PlannedBodies>();
  const std::shared_ptr<const Clause> chain_clause = chain.shared_clause();
  for (const UnionClause* arm = chain.as<UnionClause>(); arm != nullptr; arm = next_set_operation(*arm))
    if (!plan_arm(chain_clause, *arm, query, context, *arms).empty()) arms_changed = true;
  chain.planned_bodies = std::move(arms);
  query.steps = std::move(head.steps);
  query.steps.push_back(std::move(chain));
  query.optimizer_tags = std::move(head.optimizer_tags);
  // A change inside an arm changes the statement the first pass is recorded for, as with a CALL { } body.
  constexpr std::string_view kFirstPass = "optimize_nested_queries";
  if (arms_changed && (query.optimizer_tags.empty() || query.optimizer_tags.front() != kFirstPass))
    query.optimizer_tags.insert(query.optimizer_tags.begin(), std::string(kFirstPass));
  query.arms_planned = true;
  return true;
}

bool correlated_subquery_body(const CypherQuery& body, const std::set<std::string>& imports) {
  if (imports.empty()) return false;
  return binds_any(body, imports) || patterns_compare_with(body, imports) || reads_any(body, imports);
}

void optimize_nested_queries(Plan& query, const PassContext& context) {
  const std::vector<std::string> initial(context.outer_scope.begin(), context.outer_scope.end());
  const std::vector<std::string> kept(context.import_scope.begin(), context.import_scope.end());
  for (std::size_t i = 0; i < query.steps.size(); ++i) {
    const KeptCallSubquery call = query.steps[i].kept_call_subquery();
    if (!call) continue;
    const CallSubqueryParts parts = *call;
    const SubqueryImport::Kind kind = parts.import.kind;
    std::set<std::string> imports;
    // A scope the names cannot be worked out of fails when the statement runs; until then the body is taken
    // as correlated, so no fusion can ignore an incoming row.
    bool unknown_scope = false;
    if (kind == SubqueryImport::Kind::Legacy || kind == SubqueryImport::Kind::Named) {
      imports.insert(parts.import.names.begin(), parts.import.names.end());
    } else if (kind == SubqueryImport::Kind::All) {
      // The names the statement has in scope at the CALL, as the subquery reads them when it runs.
      if (auto scope = scope_before_clause(query.steps, i, initial, kept))
        imports.insert(scope->begin(), scope->end());
      else
        unknown_scope = true;
    }
    std::set<std::string> skip = context.skip_passes != nullptr ? *context.skip_passes : std::set<std::string>{};
    if (kind == SubqueryImport::Kind::Legacy && has_set_operation(parts.body)) skip.insert("fold_pass_through_with");
    if (unknown_scope || correlated_subquery_body(parts.body, imports))
      for (std::string_view name : kRowBlindFusions) skip.emplace(name);
    const bool scoped = kind == SubqueryImport::Kind::Named || kind == SubqueryImport::Kind::All;
    Plan body;
    static_cast<StatementHeader&>(body) = parts.body;
    body.steps = steps_sharing(call.body_holder(), parts.body, false);
    PassContext inner{context.graph, context.params, context.guarded || body.guard != nullptr, &skip,
                      context.fusions_off, imports, scoped ? imports : std::set<std::string>{}};
    inner.duplicate_ids = context.duplicate_ids;
    inner.match_names = context.match_names;
    optimize_plan(body, inner);
    auto planned = std::make_shared<PlannedBodies>();
    planned->bodies.push_back(PlannedBody{std::move(body.steps)});
    query.steps[i].planned_bodies = std::move(planned);
  }
}

}  // namespace tessel::graph::languages::cypher::planner
