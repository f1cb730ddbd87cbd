#include "graph/languages/cypher/planner/valid_at_join_fusion.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/languages/cypher/parser/column_text.hpp"
#include "graph/languages/cypher/parser/expression_variables.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/parser/output_columns.hpp"
#include "graph/languages/cypher/parser/query_inspection.hpp"
#include "text/ascii_case.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

// The per-row count column of the counting join; the parentheses keep it apart from every name a statement
// can bind.
constexpr std::string_view kJoinCountColumn = "(valid_at_count)";

// The conjuncts of a predicate: AND is descended on both sides, left first; OR, XOR and NOT stay whole.
void split_conjuncts(const Predicate& predicate, std::vector<const Predicate*>& out) {
  if (const auto* both = predicate.as<pred::And>()) {
    split_conjuncts(*both->left, out);
    split_conjuncts(*both->right, out);
    return;
  }
  out.push_back(&predicate);
}

bool is_boolean_literal(const Expression& e, bool value) {
  const auto* literal = e.as<expr::Literal>();
  return literal != nullptr && literal->value.is(datatypes::ValueKind::Boolean) && literal->value.as_boolean() == value;
}

bool is_string_literal(const Expression& e) {
  const auto* literal = e.as<expr::Literal>();
  return literal != nullptr && literal->value.is(datatypes::ValueKind::String);
}

struct ValidAtConjunct {
  std::size_t position = 0;
  std::string variable;
  const Expression* instant = nullptr;
  std::optional<std::pair<std::string, std::string>> bounds;
};

// valid_at(v, t) = true, or valid_at(v, t) <> false (a bare call written as a condition), with two arguments
// or with two more naming the bound properties as string literals.
std::optional<ValidAtConjunct> valid_at_test(const Predicate& predicate) {
  const auto* cmp = predicate.as<pred::Comparison>();
  if (cmp == nullptr) return std::nullopt;
  const bool holds = (cmp->op == ComparisonOp::Equals && is_boolean_literal(*cmp->right, true)) ||
                     (cmp->op == ComparisonOp::NotEquals && is_boolean_literal(*cmp->right, false));
  if (!holds) return std::nullopt;
  const auto* call = cmp->left->as<expr::FunctionCall>();
  if (call == nullptr || call->distinct || !text::ascii_iequals(call->name, "valid_at")) return std::nullopt;
  if (call->args.size() != 2 && call->args.size() != 4) return std::nullopt;
  const auto* variable = call->args[0].as<expr::Variable>();
  if (variable == nullptr) return std::nullopt;
  ValidAtConjunct out;
  out.variable = variable->name;
  out.instant = &call->args[1];
  if (call->args.size() == 4) {
    if (!is_string_literal(call->args[2]) || !is_string_literal(call->args[3])) return std::nullopt;
    out.bounds.emplace(std::string(call->args[2].as<expr::Literal>()->value.as_string()),
                       std::string(call->args[3].as<expr::Literal>()->value.as_string()));
  }
  return out;
}

std::optional<ValidAtConjunct> find_valid_at_conjunct(const std::vector<const Predicate*>& conjuncts) {
  for (std::size_t i = 0; i < conjuncts.size(); ++i) {
    if (auto found = valid_at_test(*conjuncts[i])) {
      found->position = i;
      return found;
    }
  }
  return std::nullopt;
}

// Inline conditions that read nothing of the incoming row: literals, parameters, lists, ranges and string
// tests. One that compares with a variable, a property of one or a general expression ties the matches to
// the row, and the join matches the pattern once for all rows.
bool matcher_reads_no_row(const PropertyMatcher& matcher) {
  return !std::holds_alternative<matcher::EqualsVar>(matcher.v) &&
         !std::holds_alternative<matcher::EqualsNodeProp>(matcher.v) &&
         !std::holds_alternative<matcher::EqualsExpr>(matcher.v);
}

bool matchers_read_no_row(const std::optional<PropertyMatchers>& properties) {
  if (!properties) return true;
  return std::all_of(properties->begin(), properties->end(),
                     [](const auto& entry) { return matcher_reads_no_row(entry.second); });
}

struct PatternVariables {
  std::vector<std::string> all;    // nodes and relationships, in element order
  std::vector<std::string> nodes;  // node elements only
};

// The pattern's variables, when its matches cannot depend on the incoming row: no label or type parameters,
// no variable-length relationship, no inline condition that reads the row, no relationship filter.
std::optional<PatternVariables> simple_pattern_variables(const Pattern& pattern) {
  PatternVariables out;
  for (const PatternElement& element : pattern.elements) {
    if (const auto* node = std::get_if<NodePattern>(&element.v)) {
      if (!node->label_params.empty() || !matchers_read_no_row(node->properties)) return std::nullopt;
      if (node->variable) {
        out.all.push_back(*node->variable);
        out.nodes.push_back(*node->variable);
      }
      continue;
    }
    const auto& edge = std::get<EdgePattern>(element.v);
    if (edge.var_length || !edge.type_params.empty() || !matchers_read_no_row(edge.properties))
      return std::nullopt;
    if (edge.variable) out.all.push_back(*edge.variable);
  }
  return out;
}

// The single label of the first node element binding the variable; none with extra or alternative labels.
std::optional<std::string> pattern_node_label(const Pattern& pattern, const std::string& variable) {
  for (const PatternElement& element : pattern.elements) {
    const auto* node = std::get_if<NodePattern>(&element.v);
    if (node == nullptr || node->variable != variable || !node->node_type) continue;
    if (!node->extra_labels.empty() || node->alt_labels) return std::nullopt;
    return node->node_type;
  }
  return std::nullopt;
}

bool is_volatile_call(std::string_view name) {
  for (const std::string_view v : {"rand", "random", "timestamp", "randomuuid"})
    if (text::ascii_iequals(name, v)) return true;
  return false;
}

// Property reads, variables, literals and parameters are leaves (true); arithmetic, concatenation and unary
// minus hold when `part` holds for each operand; any other expression is none, for the caller to judge.
template <typename Part>
std::optional<bool> arithmetic_holds(const Expression& e, Part part) {
  if (e.as<expr::PropertyAccess>() || e.as<expr::Variable>() || e.as<expr::Literal>() || e.as<expr::Parameter>())
    return true;
  const auto binary = [&](const auto* b) { return part(*b->left) && part(*b->right); };
  if (const auto* b = e.as<expr::Add>()) return binary(b);
  if (const auto* b = e.as<expr::Subtract>()) return binary(b);
  if (const auto* b = e.as<expr::Multiply>()) return binary(b);
  if (const auto* b = e.as<expr::Divide>()) return binary(b);
  if (const auto* b = e.as<expr::Modulo>()) return binary(b);
  if (const auto* b = e.as<expr::Concat>()) return binary(b);
  if (const auto* n = e.as<expr::Negate>()) return part(*n->operand);
  return std::nullopt;
}

// An expression whose value a row fixes, built from leaves by arithmetic and concatenation alone.
bool is_plain_arithmetic(const Expression& e) { return arithmetic_holds(e, is_plain_arithmetic).value_or(false); }

// An instant the row alone decides, the same however often it is evaluated: plain arithmetic, subscripts,
// list literals, property reads of expressions and calls of deterministic scalar functions over such parts.
bool is_stable_instant(const Expression& e) {
  if (const auto held = arithmetic_holds(e, is_stable_instant)) return *held;
  if (const auto* s = e.as<expr::IndexAccess>()) return is_stable_instant(*s->expr) && is_stable_instant(*s->index);
  if (const auto* p = e.as<expr::ExprPropertyAccess>()) return is_stable_instant(*p->expr);
  if (const auto* list = e.as<expr::ListLiteral>())
    return std::all_of(list->items.begin(), list->items.end(), [](const Expression& x) { return is_stable_instant(x); });
  if (const auto* call = e.as<expr::FunctionCall>()) {
    if (contains_aggregate(e) || is_volatile_call(call->name)) return false;
    return std::all_of(call->args.begin(), call->args.end(), [](const Expression& x) { return is_stable_instant(x); });
  }
  return false;
}

bool is_node_property_operand(const Expression& e, const std::vector<std::string>& nodes) {
  if (e.as<expr::Literal>() != nullptr) return true;
  const auto* access = e.as<expr::PropertyAccess>();
  return access != nullptr && std::find(nodes.begin(), nodes.end(), access->variable) != nodes.end();
}

// Comparisons (other than regular-expression matches) and null tests of literals and node properties,
// under AND, OR, XOR and NOT.
bool is_node_property_residual(const Predicate& p, const std::vector<std::string>& nodes) {
  const auto both = [&](const auto* x) {
    return is_node_property_residual(*x->left, nodes) && is_node_property_residual(*x->right, nodes);
  };
  if (const auto* x = p.as<pred::And>()) return both(x);
  if (const auto* x = p.as<pred::Or>()) return both(x);
  if (const auto* x = p.as<pred::Xor>()) return both(x);
  if (const auto* x = p.as<pred::Not>()) return is_node_property_residual(*x->operand, nodes);
  if (const auto* x = p.as<pred::IsNull>()) return is_node_property_operand(*x->operand, nodes);
  if (const auto* x = p.as<pred::IsNotNull>()) return is_node_property_operand(*x->operand, nodes);
  if (const auto* x = p.as<pred::Comparison>())
    return x->op != ComparisonOp::RegexMatch && is_node_property_operand(*x->left, nodes) &&
           is_node_property_operand(*x->right, nodes);
  return false;
}

bool mentions_any(const Expression& e, const std::vector<std::string>& names) {
  std::set<std::string> used;
  collect_variables(e, used);
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return used.contains(n); });
}

bool clause_before_join_allowed(const PlanStep& step) {
  return step.kept_match() || step.keeps<WhereClause>() || step.keeps<WithClause>() || step.keeps<UnwindClause>();
}

// count(*) or count(var): the counts the join can answer per outer row. The name is compared as written, so
// COUNT(c) stays an aggregate over joined rows.
bool is_join_count_item(const ReturnItem& item, const std::string& variable) {
  const auto* call = item.expression.as<expr::FunctionCall>();
  if (call == nullptr || call->name != "count" || call->distinct || call->args.size() != 1) return false;
  if (call->args[0].as<expr::Star>() != nullptr) return true;
  const auto* v = call->args[0].as<expr::Variable>();
  return v != nullptr && v->name == variable;
}

// Whether the statement after the WHERE only counts the joined rows per outer row, so that the join can emit
// one row per outer row carrying the count.
bool counts_per_outer_row(const std::vector<PlanStep>& steps, std::size_t return_at, const std::string& variable,
                          const PatternVariables& pattern) {
  if (return_at >= steps.size()) return false;
  const KeptProjection ret = steps[return_at].kept_return();
  if (!ret || ret->having != nullptr) return false;
  std::size_t counts = 0;
  std::size_t others = 0;
  for (const ReturnItem& item : ret->items) {
    if (is_join_count_item(item, variable)) {
      ++counts;
      continue;
    }
    if (item.expression.as<expr::Star>() || item.expression.as<expr::WindowFunction>() ||
        contains_aggregate(item.expression) || mentions_any(item.expression, pattern.all))
      return false;
    ++others;
  }
  if (counts == 0 || others == 0) return false;
  const auto plain_key = [&](const Expression& e) { return is_plain_arithmetic(e) && !mentions_any(e, pattern.all); };
  for (std::size_t i = return_at + 1; i < steps.size(); ++i) {
    if (const KeptOrder order = steps[i].kept_order()) {
      for (const OrderItem& item : order->items)
        if (!plain_key(*item.expression)) return false;
    } else if (const Expression* skip = steps[i].kept_skip()) {
      if (!plain_key(*skip)) return false;
    } else if (const Expression* limit = steps[i].kept_limit()) {
      if (!plain_key(*limit)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Every count item becomes the sum of the join's count column under the column name it had.
void sum_join_counts(StepProjection& ret, const std::string& variable) {
  for (ReturnItem& item : ret.items) {
    if (!is_join_count_item(item, variable)) continue;
    item.alias = return_item_column_name(item);
    expr::FunctionCall sum;
    sum.name = "sum";
    sum.args.push_back(Expression{expr::Variable{std::string(kJoinCountColumn)}});
    item.expression = Expression{std::move(sum)};
  }
}

std::optional<Predicate> left_nested_and(const std::vector<const Predicate*>& conjuncts, std::size_t skipped) {
  std::optional<Predicate> out;
  for (std::size_t i = 0; i < conjuncts.size(); ++i) {
    if (i == skipped) continue;
    if (!out) {
      out = *conjuncts[i];
    } else {
      out = Predicate{pred::And{Owned<Predicate>(std::move(*out)), Owned<Predicate>(*conjuncts[i])}};
    }
  }
  return out;
}

// Tries the join at MATCH position i (UNWIND before it, WHERE after it); true when it was made.
bool fuse_at(std::vector<PlanStep>& steps, std::size_t i) {
  if (!steps[i - 1].keeps<UnwindClause>() || !steps[i + 1].keeps<WhereClause>()) return false;
  const KeptMatch match = steps[i].kept_required_match();
  if (!match) return false;
  for (std::size_t k = 0; k < i; ++k)
    if (!clause_before_join_allowed(steps[k])) return false;
  if (!match->path_assignments.empty() || match->where != nullptr || !steps[i].match_hints.only_element_conditions() ||
      match->patterns.size() != 1)
    return false;
  const auto pattern = simple_pattern_variables(match->patterns.front());
  if (!pattern) return false;
  const auto scope = scope_before_clause(steps, i, {}, {});
  if (!scope) return false;
  const auto in_scope = [&](const std::string& name) { return std::find(scope->begin(), scope->end(), name) != scope->end(); };
  if (std::any_of(pattern->all.begin(), pattern->all.end(), in_scope)) return false;
  const Predicate& where = *steps[i + 1].kept_condition();
  std::vector<const Predicate*> conjuncts;
  split_conjuncts(where, conjuncts);
  const auto found = find_valid_at_conjunct(conjuncts);
  if (!found) return false;
  const auto label = pattern_node_label(match->patterns.front(), found->variable);
  if (!label) return false;
  if (!is_stable_instant(*found->instant)) return false;
  std::set<std::string> instant_names;
  collect_variables(*found->instant, instant_names);
  for (const std::string& name : instant_names)
    if (!in_scope(name) || std::find(pattern->all.begin(), pattern->all.end(), name) != pattern->all.end())
      return false;
  // A valid_at test written after other conditions: those run on the joined rows, so they are held to node
  // property tests, which fail on no row.
  if (found->position > 0)
    for (std::size_t k = 0; k < conjuncts.size(); ++k)
      if (k != found->position && !is_node_property_residual(*conjuncts[k], pattern->nodes)) return false;

  ValidAtJoin join{step_match_of(*match), where, found->variable, *label, *found->instant, found->bounds, std::nullopt, std::nullopt};
  if (auto residual = left_nested_and(conjuncts, found->position)) join.residual = Owned<Predicate>(std::move(*residual));
  if (!join.residual && counts_per_outer_row(steps, i + 2, found->variable, *pattern)) {
    join.count_alias = std::string(kJoinCountColumn);
    // The step plans a projection that sums the join's counts; the RETURN as written keeps its count.
    StepProjection summed = steps[i + 2].planned_projection();
    sum_join_counts(summed, found->variable);
    steps[i + 2].plan_projection(std::move(summed));
  }
  // The join's MATCH tests the conditions moved into its nodes as the step did: they stay the step's hints.
  std::vector<PlacedCondition> moved = std::move(steps[i].match_hints.element_conditions);
  steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(i + 1));
  steps[i] = PlanStep(fused::ValidAtJoinClause{std::move(join)});
  steps[i].match_hints.element_conditions = std::move(moved);
  return true;
}

}  // namespace

void fuse_unwind_valid_at(Plan& query, const PassContext&) {
  std::vector<PlanStep>& steps = query.steps;
  if (steps.size() < 3) return;
  // A statement read at an instant installs it before the first row, and the join's operator then runs its
  // clauses as written: the step would stand for nothing EXPLAIN could show.
  if (query.context && query.context->instant.as_of) return;
  for (const PlanStep& step : steps) {
    if (is_write_procedure_call(step.kept_call())) return;
    if (const Clause* clause = step.clause(); clause != nullptr && is_write_procedure_clause(*clause)) return;
    // A write procedure in a CALL { } body writes for the statement.
    if (const KeptCallSubquery subquery = step.kept_call_subquery();
        subquery && std::ranges::any_of(subquery->body.clauses, is_write_procedure_clause))
      return;
  }
  for (std::size_t i = 1; i + 1 < steps.size(); ++i)
    if (fuse_at(steps, i)) return;
}

}  // namespace tessel::graph::languages::cypher::planner
