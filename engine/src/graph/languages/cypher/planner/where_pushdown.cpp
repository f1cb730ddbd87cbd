#include "graph/languages/cypher/planner/where_pushdown.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "graph/languages/cypher/planner/fixed_membership.hpp"
#include "graph/languages/cypher/planner/kept_clause.hpp"

namespace tessel::graph::languages::cypher::planner {

namespace {

using datatypes::Value;
using datatypes::ValueKind;
using Kind = PushedCondition::Kind;

// What a (variable, property) pair has taken: an equality, an IN list or a text match takes it whole, a
// comparison one side.
struct Claim {
  bool full = false;
  bool lower = false;
  bool upper = false;
};
using Claims = std::map<std::pair<std::string, std::string>, Claim>;

bool is_range_op(ComparisonOp op) {
  return op == ComparisonOp::LessThan || op == ComparisonOp::LessThanEq || op == ComparisonOp::GreaterThan ||
         op == ComparisonOp::GreaterThanEq;
}

// The operator seen from the other side: `5 < n.x` is `n.x > 5`.
ComparisonOp flipped(ComparisonOp op) {
  switch (op) {
    case ComparisonOp::LessThan: return ComparisonOp::GreaterThan;
    case ComparisonOp::LessThanEq: return ComparisonOp::GreaterThanEq;
    case ComparisonOp::GreaterThan: return ComparisonOp::LessThan;
    case ComparisonOp::GreaterThanEq: return ComparisonOp::LessThanEq;
    default: return op;
  }
}

ElementCondition bound_condition(ComparisonOp op, Value value) {
  switch (op) {
    case ComparisonOp::LessThan: return ElementCondition{condition::LessThan{std::move(value)}};
    case ComparisonOp::LessThanEq: return ElementCondition{condition::LessOrEqual{std::move(value)}};
    case ComparisonOp::GreaterThan: return ElementCondition{condition::GreaterThan{std::move(value)}};
    default: return ElementCondition{condition::GreaterOrEqual{std::move(value)}};
  }
}

// A value the pattern's ordering compares as the WHERE does. Null compares with nothing, and lists and maps
// are compared element by element in a WHERE: they stay there.
bool orderable_literal(const Value& value) {
  return !value.is_null() && !value.is(ValueKind::List) && !value.is(ValueKind::Map);
}

// Variables in the order their node elements appear, and every key the patterns already write inline.
std::vector<std::string> node_variables(const std::vector<Pattern>& patterns) {
  std::vector<std::string> out;
  for (const Pattern& p : patterns)
    for (const PatternElement& element : p.elements)
      if (const auto* node = std::get_if<NodePattern>(&element.v); node != nullptr && node->variable)
        out.push_back(*node->variable);
  return out;
}

Claims inline_property_keys(const std::vector<Pattern>& patterns) {
  Claims claims;
  for (const Pattern& p : patterns)
    for (const PatternElement& element : p.elements) {
      const auto* node = std::get_if<NodePattern>(&element.v);
      if (node == nullptr || !node->variable || !node->properties) continue;
      for (const auto& [key, condition] : *node->properties) claims[{*node->variable, key}].full = true;
    }
  return claims;
}

struct Classifier {
  std::vector<std::string> variables;
  Claims claims;
  std::vector<PushedCondition> equalities;
  std::vector<PushedCondition> in_lists;
  std::vector<PushedCondition> bounds;
  std::vector<PushedCondition> string_matches;
  const param::QueryParams* params = nullptr;

  bool current(const std::string& name) const {
    return std::find(variables.begin(), variables.end(), name) != variables.end();
  }

  const expr::PropertyAccess* node_property(const Expression& e) const {
    const auto* access = e.as<expr::PropertyAccess>();
    return access != nullptr && current(access->variable) ? access : nullptr;
  }

  bool claim_whole(const expr::PropertyAccess& at) {
    return claims.emplace(std::pair{at.variable, at.property}, Claim{true}).second;
  }

  bool claim_side(const expr::PropertyAccess& at, bool lower) {
    Claim& claim = claims[{at.variable, at.property}];
    bool& side = lower ? claim.lower : claim.upper;
    if (claim.full || side) return false;
    side = true;
    return true;
  }

  // The (variable, property) an equality tests: a node property, or `id(n)`, which answers n's own id as
  // `n.id` does, so that an equality on it anchors the node as one on the property would.
  std::optional<std::pair<std::string, std::string>> tested_property(const Expression& e) const {
    if (const auto* access = node_property(e)) return std::pair{access->variable, access->property};
    const auto* call = e.as<expr::FunctionCall>();
    if (call == nullptr || call->name != "id" || call->args.size() != 1 || call->distinct) return std::nullopt;
    const auto* variable = call->args.front().as<expr::Variable>();
    if (variable == nullptr || !current(variable->name)) return std::nullopt;
    return std::pair{variable->name, std::string("id")};
  }

  // `node property = literal or parameter`, either way round.
  std::optional<PushedCondition> equality(const Expression& left, const Expression& right) const {
    const auto try_side = [&](const Expression& prop, const Expression& other) -> std::optional<PushedCondition> {
      auto tested = tested_property(prop);
      if (!tested) return std::nullopt;
      if (const auto* literal = other.as<expr::Literal>())
        return PushedCondition{Kind::equality, tested->first, tested->second,
                               PropertyMatcher{matcher::Equals{literal->value}}};
      if (const auto* param = other.as<expr::Parameter>())
        return PushedCondition{Kind::equality, tested->first, tested->second,
                               PropertyMatcher{matcher::EqualsParam{param->name}}};
      return std::nullopt;
    };
    if (auto hit = try_side(left, right)) return hit;
    return try_side(right, left);
  }

  // `node property op literal`, either way round, with the operator read from the property's side.
  std::optional<std::pair<const expr::PropertyAccess*, PushedCondition>> comparison(const Expression& left,
                                                                                    ComparisonOp op,
                                                                                    const Expression& right) const {
    const auto try_side = [&](const Expression& prop, ComparisonOp seen, const Expression& other)
        -> std::optional<std::pair<const expr::PropertyAccess*, PushedCondition>> {
      const auto* access = node_property(prop);
      const auto* literal = other.as<expr::Literal>();
      if (access == nullptr || literal == nullptr || !orderable_literal(literal->value)) return std::nullopt;
      return std::pair{access, PushedCondition{Kind::range_bound, access->variable, access->property,
                                               bound_condition(seen, literal->value)}};
    };
    if (auto hit = try_side(left, op, right)) return hit;
    return try_side(right, flipped(op), left);
  }

  // `node property IN list` over a list that is the same for every row.
  std::optional<Predicate> in_list(const Expression& needle, const Predicate& p) {
    const auto* access = node_property(needle);
    if (access == nullptr) return p;
    auto fixed = fixed_membership(p, *params);
    if (!fixed || !claim_whole(*access)) return p;
    in_lists.push_back(PushedCondition{Kind::in_list, access->variable, access->property,
                                       ElementCondition{condition::In{MembershipSet::from_values(std::move(fixed->members))}}});
    return std::nullopt;
  }

  // A text match narrows the scan (a prefix can be served by an index) but stays in the WHERE as written.
  template <typename Match>
  Predicate string_match(const Expression& tested, const Expression& text, const Predicate& p) {
    const auto* access = node_property(tested);
    const auto* literal = text.as<expr::Literal>();
    if (access == nullptr || literal == nullptr || !literal->value.is(ValueKind::String) ||
        literal->value.as_string().empty() || !claim_whole(*access))
      return p;
    string_matches.push_back(PushedCondition{Kind::string_match, access->variable, access->property,
                                             ElementCondition{Match{std::string(literal->value.as_string())}}});
    return p;
  }

  std::optional<Predicate> classify(const Predicate& p) {
    if (const auto* both = p.as<pred::And>()) {
      auto left = classify(*both->left);
      auto right = classify(*both->right);
      if (left && right)
        return Predicate{pred::And{Owned<Predicate>(std::move(*left)), Owned<Predicate>(std::move(*right))}};
      if (left) return left;
      return right;
    }
    if (const auto* cmp = p.as<pred::Comparison>(); cmp != nullptr && cmp->op == ComparisonOp::Equals) {
      if (auto hit = equality(*cmp->left, *cmp->right)) {
        if (claims.emplace(std::pair{hit->variable, hit->property}, Claim{true}).second) {
          equalities.push_back(std::move(*hit));
          return std::nullopt;
        }
      }
      return p;
    }
    if (const auto* cmp = p.as<pred::Comparison>(); cmp != nullptr && is_range_op(cmp->op)) {
      if (auto hit = comparison(*cmp->left, cmp->op, *cmp->right)) {
        const auto& bound = std::get<ElementCondition>(hit->second.condition).v;
        const bool lower = std::holds_alternative<condition::GreaterThan>(bound) ||
                           std::holds_alternative<condition::GreaterOrEqual>(bound);
        if (claim_side(*hit->first, lower)) {
          bounds.push_back(std::move(hit->second));
          return std::nullopt;
        }
      }
      return p;
    }
    if (const Expression* needle = membership_needle(p)) return in_list(*needle, p);
    if (const auto* m = p.as<pred::StartsWith>()) return string_match<condition::StartsWith>(*m->expr, *m->pattern, p);
    if (const auto* m = p.as<pred::EndsWith>()) return string_match<condition::EndsWith>(*m->expr, *m->pattern, p);
    if (const auto* m = p.as<pred::Contains>()) return string_match<condition::Contains>(*m->expr, *m->pattern, p);
    return p;
  }
};

// The place of the first node element of the patterns bound to the variable.
std::optional<PatternElementPlace> target_place(const std::vector<Pattern>& patterns, const std::string& variable) {
  for (std::size_t p = 0; p < patterns.size(); ++p)
    for (std::size_t e = 0; e < patterns[p].elements.size(); ++e)
      if (const auto* node = std::get_if<NodePattern>(&patterns[p].elements[e].v);
          node != nullptr && node->variable == variable)
        return PatternElementPlace{p, e};
  return std::nullopt;
}

// The single bound a condition holds, as (lower side, inclusive, value); none for any other condition.
struct SingleBound {
  bool lower;
  bool inclusive;
  const Value* value;
};
std::optional<SingleBound> single_bound(const ElementCondition& c) {
  if (const auto* b = std::get_if<condition::GreaterThan>(&c.v)) return SingleBound{true, false, &b->value};
  if (const auto* b = std::get_if<condition::GreaterOrEqual>(&c.v)) return SingleBound{true, true, &b->value};
  if (const auto* b = std::get_if<condition::LessThan>(&c.v)) return SingleBound{false, false, &b->value};
  if (const auto* b = std::get_if<condition::LessOrEqual>(&c.v)) return SingleBound{false, true, &b->value};
  return std::nullopt;
}

// Writes the conditions: an equality into its node's own map, any other into `moved`, the step's hints; false
// when one could not be written. A bound on the other side of a single bound already there makes the two one
// range; any other condition on a key already there is not written. The patterns are read as they stand and an
// equality is written into those `own_patterns()` gives, asked for once, at the first equality written.
template <typename OwnPatterns>
bool apply(const std::vector<Pattern>& patterns, OwnPatterns&& own_patterns, std::vector<PlacedCondition>& moved,
           std::vector<PushedCondition> pushed) {
  std::vector<Pattern>* written = nullptr;
  bool complete = true;
  for (PushedCondition& pushed_condition : pushed) {
    const std::vector<Pattern>& read = written != nullptr ? *written : patterns;
    const auto place = target_place(read, pushed_condition.variable);
    if (!place) {
      complete = false;
      continue;
    }
    const auto& node = std::get<NodePattern>(read[place->pattern].elements[place->element].v);
    const std::string& property = pushed_condition.property;
    const bool own = node.properties && node.properties->contains(property);
    const auto held = std::find_if(moved.begin(), moved.end(), [&](const PlacedCondition& placed) {
      return placed.place == *place && placed.property == property;
    });
    if (!own && held == moved.end()) {
      if (auto* equality = std::get_if<PropertyMatcher>(&pushed_condition.condition)) {
        if (written == nullptr) written = &own_patterns();
        auto& into = std::get<NodePattern>((*written)[place->pattern].elements[place->element].v);
        if (!into.properties) into.properties.emplace();
        into.properties->emplace(property, std::move(*equality));
      } else {
        moved.push_back(
            PlacedCondition{*place, property, std::move(std::get<ElementCondition>(pushed_condition.condition))});
      }
      continue;
    }
    const auto before = held != moved.end() ? single_bound(held->condition) : std::nullopt;
    const auto* added_condition = std::get_if<ElementCondition>(&pushed_condition.condition);
    const auto added = pushed_condition.kind == Kind::range_bound && added_condition != nullptr
                           ? single_bound(*added_condition)
                           : std::nullopt;
    if (!before || !added || before->lower == added->lower) {
      complete = false;
      continue;
    }
    const SingleBound& lower = before->lower ? *before : *added;
    const SingleBound& upper = before->lower ? *added : *before;
    held->condition =
        ElementCondition{condition::Range{*lower.value, lower.inclusive, *upper.value, upper.inclusive}};
  }
  sort_element_conditions(moved);
  return complete;
}

}  // namespace

WhereClassification classify_where_for_pushdown(const Predicate& predicate, const std::vector<Pattern>& patterns,
                                                const param::QueryParams& params) {
  Classifier c{node_variables(patterns), inline_property_keys(patterns), {}, {}, {}, {}, &params};
  WhereClassification out;
  out.residual = c.classify(predicate);
  for (auto* list : {&c.equalities, &c.in_lists, &c.bounds, &c.string_matches})
    for (PushedCondition& condition : *list) out.pushed.push_back(std::move(condition));
  return out;
}

namespace {

// The WHERE keeps its whole predicate unless every condition was written: what was written is then tested
// twice, never lost. With nothing left over it stays as written too: it repeats what the patterns now hold.
// The MATCH step `match` and the step of the WHERE (the same for an OPTIONAL MATCH) are read as they stand;
// what the pass changes it plans as their own records, so the clauses as written keep their conditions.
void push_into(PlanStep& match, PlanStep& where, const Predicate& predicate, const param::QueryParams& params) {
  const std::vector<Pattern>& patterns = kept_match(match)->patterns;
  auto classified = classify_where_for_pushdown(predicate, patterns, params);
  if (classified.pushed.empty()) return;
  // Taken the first time a condition goes into a pattern, and planned once the conditions are placed.
  std::optional<StepMatch> planned;
  const auto own_patterns = [&]() -> std::vector<Pattern>& {
    if (!planned) planned = match.planned_match();
    return planned->patterns;
  };
  const bool complete =
      apply(patterns, own_patterns, match.match_hints.element_conditions, std::move(classified.pushed));
  if (complete && classified.residual && &where == &match) {
    own_patterns();
    planned->condition = std::move(*classified.residual);
  } else if (complete && classified.residual) {
    where.plan_condition(std::move(*classified.residual));
  }
  if (planned) match.plan_match(std::move(*planned));
}

// Every inline map of the patterns emptied: the patterns as written before any condition was moved into them.
std::vector<Pattern> without_inline_maps(std::vector<Pattern> patterns) {
  for (Pattern& p : patterns)
    for (PatternElement& element : p.elements)
      if (auto* node = std::get_if<NodePattern>(&element.v)) node->properties.reset();
  return patterns;
}

// True when every key the written patterns hold carries the same condition in the held patterns.
bool held_by(const std::vector<Pattern>& written, const std::vector<Pattern>& held) {
  for (std::size_t p = 0; p < written.size(); ++p)
    for (std::size_t e = 0; e < written[p].elements.size(); ++e) {
      const auto* from = std::get_if<NodePattern>(&written[p].elements[e].v);
      if (from == nullptr || !from->properties) continue;
      const auto* into = std::get_if<NodePattern>(&held[p].elements[e].v);
      for (const auto& [key, matcher] : *from->properties) {
        if (into == nullptr || !into->properties) return false;
        const auto found = into->properties->find(key);
        if (found == into->properties->end() || !(found->second == matcher)) return false;
      }
    }
  return true;
}

}  // namespace

bool where_repeats_patterns(const Predicate& predicate, const std::vector<Pattern>& patterns,
                            const std::vector<PlacedCondition>& moved, const param::QueryParams& params) {
  std::vector<Pattern> bare = without_inline_maps(patterns);
  std::vector<PlacedCondition> bare_moved;
  auto classified = classify_where_for_pushdown(predicate, bare, params);
  if (classified.residual || classified.pushed.empty()) return false;
  const auto own_bare = [&]() -> std::vector<Pattern>& { return bare; };
  if (!apply(bare, own_bare, bare_moved, std::move(classified.pushed)) || !held_by(bare, patterns)) return false;
  return std::all_of(bare_moved.begin(), bare_moved.end(), [&](const PlacedCondition& written) {
    return std::find(moved.begin(), moved.end(), written) != moved.end();
  });
}

void push_where_into_match(std::vector<PlanStep>& clauses, const param::QueryParams& params) {
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    const PlanStep& step = clauses[i];
    if (const auto* optional = step.as<OptionalMatchClause>(); optional != nullptr && optional->match.where_clause) {
      push_into(clauses[i], clauses[i], optional->match.where_clause->predicate, params);
      continue;
    }
    if (step.as<MatchClause>() == nullptr || i + 1 >= clauses.size()) continue;
    if (const auto* where = std::as_const(clauses[i + 1]).as<WhereClause>())
      push_into(clauses[i], clauses[i + 1], where->predicate, params);
  }
}

}  // namespace tessel::graph::languages::cypher::planner
