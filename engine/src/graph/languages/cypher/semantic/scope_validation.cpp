#include "graph/languages/cypher/semantic/scope_validation.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "graph/languages/cypher/ascii_words.hpp"
#include "graph/languages/cypher/list_text.hpp"
#include "graph/languages/cypher/parser/cypher_text.hpp"
#include "graph/languages/cypher/parser/expression_variables.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/parser/predicate_parts.hpp"
#include "graph/languages/cypher/parser/subexpressions.hpp"
#include "graph/languages/cypher/semantic/order_by_checks.hpp"
#include "graph/languages/cypher/semantic/value_without_properties.hpp"
#include "graph/languages/cypher/procedure_catalogue.hpp"

namespace tessel::graph::languages::cypher::semantic {

namespace {

using Check = std::expected<void, error::EngineError>;

// What a name is known to stand for where a pattern reads it. Names whose value only the rows know (an
// aggregate, a function's result, an UNWIND element) are not listed.
enum class VarKind { Node, Relationship, Path, NotAnElement };
using Kinds = std::map<std::string, VarKind, std::less<>>;

// Values projected from what the statement wrote in place, by name. Most statements bind none, and scopes are
// copied at every nested expression, so the map is shared and copied only when a scope changes it.
class WrittenValues {
 public:
  bool empty() const { return !values_ || values_->empty(); }
  const datatypes::Value* find(std::string_view name) const {
    if (!values_) return nullptr;
    const auto it = values_->find(name);
    return it == values_->end() ? nullptr : &it->second;
  }
  void set(const std::string& name, datatypes::Value value) { own().insert_or_assign(name, std::move(value)); }
  void erase(std::string_view name) {
    if (find(name) != nullptr) own().erase(own().find(name));
  }
  void add_all(const WrittenValues& other) {
    if (!other.values_) return;
    for (const auto& [name, value] : *other.values_) set(name, value);
  }

 private:
  using Map = std::map<std::string, datatypes::Value, std::less<>>;
  Map& own() {
    if (!values_) values_ = std::make_shared<Map>();
    else if (values_.use_count() > 1) values_ = std::make_shared<Map>(*values_);
    return *values_;
  }
  std::shared_ptr<Map> values_;
};

// The names bound where an expression stands, what the known ones stand for, and whether the expression is
// part of a filter (a WHERE), where no aggregate may stand. The three flags say where the walk stands, not
// what is bound: the walk sets one for the part of the tree it enters and puts it back on the way out
// (`FlagFor`), so entering a WHERE or an aggregate's arguments copies no names.
struct Scope : std::set<std::string, std::less<>> {
  Kinds kinds;
  mutable bool filter = false;
  // Inside an aggregate's arguments, which are read once per row of its group; inside the mapping or filter of
  // a list comprehension, which runs once per element: neither has a group for an aggregate to fold.
  mutable bool in_aggregate = false;
  mutable bool in_comprehension = false;
  // The values projected from what the statement wrote in place (a literal, a list of literals), by name: a
  // property read of one that has no properties fails on every row, so it is refused before any.
  WrittenValues written;
};

// Sets a flag of a scope for as long as it lives, the value it had restored when it ends.
class FlagFor {
 public:
  explicit FlagFor(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
  FlagFor(const FlagFor&) = delete;
  FlagFor& operator=(const FlagFor&) = delete;
  ~FlagFor() { flag_ = saved_; }

 private:
  bool& flag_;
  bool saved_;
};

Check undefined_variable(const std::string& name) {
  return std::unexpected(error::EngineError(
      error::variant::Schema{error::SchemaErrorKind::UndefinedVariable, "Undefined variable '" + name + "'"}));
}

Check require_bound(const Scope& scope, const std::string& name) {
  if (scope.contains(name)) return {};
  return undefined_variable(name);
}

Check check_predicate(const Predicate& p, const Scope& scope);

std::string_view kind_words(VarKind kind) {
  switch (kind) {
    case VarKind::Node: return "a node";
    case VarKind::Relationship: return "a relationship";
    case VarKind::Path: return "a path";
    case VarKind::NotAnElement: return "a value that is no node or relationship";
  }
  return "a value";
}

Check semantic_error(std::string message) {
  return std::unexpected(
      error::EngineError(error::variant::CypherExecution{std::move(message), {}, error::CypherErrorClass::Semantic}));
}

Check type_error(std::string message) {
  return std::unexpected(
      error::EngineError(error::variant::CypherExecution{std::move(message), {}, error::CypherErrorClass::Type}));
}

// A property read of a name bound to a written value without properties.
Check check_written_property_read(const Scope& scope, const std::string& name, const std::string& property) {
  const datatypes::Value* value = scope.written.find(name);
  if (value == nullptr || !projected_value_without_properties(*value)) return {};
  return type_error(no_properties_error(*value, property));
}

// The value an expression writes in place: a literal, or a list of such values.
std::optional<datatypes::Value> written_value(const Expression& e) {
  if (const auto* literal = e.as<expr::Literal>()) return literal->value;
  const auto* list = e.as<expr::ListLiteral>();
  if (list == nullptr) return std::nullopt;
  datatypes::Value::List items;
  items.reserve(list->items.size());
  for (const Expression& item : list->items) {
    auto value = written_value(item);
    if (!value) return std::nullopt;
    items.push_back(std::move(*value));
  }
  return datatypes::Value::list(std::move(items));
}

// A pattern may name a bound variable again only as what it is bound to.
Check require_kind(const Kinds& kinds, const std::string& name, VarKind wanted) {
  const auto it = kinds.find(name);
  if (it == kinds.end() || it->second == wanted) return {};
  return semantic_error("Type mismatch: variable '" + name + "' is bound to " + std::string(kind_words(it->second)) +
                        " and cannot be used as " + std::string(kind_words(wanted)) + " in a pattern");
}

// MATCH patterns: a path name is new, and each variable agrees with what it is bound to, a path named in the
// same clause included.
Check bind_match_kinds(const MatchClause& m, const Scope& scope, Kinds& kinds) {
  for (const PathAssignment& a : m.path_assignments) {
    if (scope.contains(a.variable))
      return semantic_error("Variable '" + a.variable + "' is already bound and cannot name a path");
    kinds.insert_or_assign(a.variable, VarKind::Path);
  }
  for (const Pattern& p : m.patterns) {
    // A path takes each relationship once, so one name cannot stand for two relationships of one path.
    std::set<std::string_view> relationships;
    for (const PatternElement& element : p.elements) {
      if (const auto* node = std::get_if<NodePattern>(&element.v)) {
        if (!node->variable) continue;
        if (auto ok = require_kind(kinds, *node->variable, VarKind::Node); !ok) return ok;
        kinds.emplace(*node->variable, VarKind::Node);
      } else if (const auto& edge = std::get<EdgePattern>(element.v); edge.variable) {
        if (!relationships.insert(*edge.variable).second)
          return semantic_error("Cannot use the same relationship variable '" + *edge.variable +
                                "' for multiple relationships of one path");
        const VarKind kind = edge.var_length ? VarKind::NotAnElement : VarKind::Relationship;
        if (auto ok = require_kind(kinds, *edge.variable, kind); !ok) return ok;
        kinds.emplace(*edge.variable, kind);
      }
    }
  }
  return {};
}

// CREATE and MERGE may reuse a bound node only as a bare end of a relationship, never a bound relationship.
Check check_create_rebinding(const CreatePattern& pattern, const Scope& scope, Kinds& kinds) {
  for (const CreateElement& element : pattern.elements) {
    if (const auto* node = std::get_if<CreateNodePattern>(&element.v)) {
      if (!node->variable) continue;
      if (scope.contains(*node->variable)) {
        if (node->label || !node->extra_labels.empty() || !node->properties.empty() || node->property_map ||
            pattern.elements.size() == 1)
          return semantic_error("Can't create node '" + *node->variable +
                                "' with labels or properties here. The variable is already declared in this context");
        if (auto ok = require_kind(kinds, *node->variable, VarKind::Node); !ok) return ok;
      }
      kinds.emplace(*node->variable, VarKind::Node);
    } else if (const auto& edge = std::get<CreateEdgePattern>(element.v); edge.variable) {
      if (scope.contains(*edge.variable))
        return semantic_error("Can't create relationship '" + *edge.variable +
                              "': the variable is already declared in this context");
      kinds.emplace(*edge.variable, VarKind::Relationship);
    }
  }
  return {};
}

void add_pattern_variables(const Pattern& p, Scope& scope) {
  for (const PatternElement& element : p.elements) {
    if (const auto* node = std::get_if<NodePattern>(&element.v)) {
      if (node->variable) scope.insert(*node->variable);
    } else if (const auto& edge = std::get<EdgePattern>(element.v); edge.variable) {
      scope.insert(*edge.variable);
    }
  }
}

Check check_expression(const Expression& e, const Scope& scope);

// The values a pattern's property maps compare with read the names bound where the pattern stands, its own
// and those of the patterns written beside it included.
Check check_pattern_properties(const Pattern& p, const Scope& scope) {
  for (const PatternElement& element : p.elements) {
    const std::optional<PropertyMatchers>& properties = std::visit(
        [](const auto& x) -> const std::optional<PropertyMatchers>& { return x.properties; }, element.v);
    if (!properties) continue;
    for (const auto& [key, m] : *properties) {
      Check ok;
      if (const auto* variable = std::get_if<matcher::EqualsVar>(&m.v)) ok = require_bound(scope, variable->name);
      else if (const auto* property = std::get_if<matcher::EqualsNodeProp>(&m.v)) ok = require_bound(scope, property->var);
      else if (const auto* computed = std::get_if<matcher::EqualsExpr>(&m.v)) ok = check_expression(*computed->expr, scope);
      if (!ok) return ok;
    }
  }
  return {};
}

Check check_patterns_properties(std::span<const Pattern> patterns, const Scope& scope) {
  for (const Pattern& p : patterns)
    if (auto ok = check_pattern_properties(p, scope); !ok) return ok;
  return {};
}

// A constant written where a condition or an operand of AND, OR, XOR or NOT stands must be a boolean or null,
// whether or not a row ever reaches it.
// The kind of a value written in place: a literal, a list or a map.
std::optional<datatypes::ValueKind> written_kind(const Expression& e) {
  if (const auto* literal = e.as<expr::Literal>()) return literal->value.kind();
  if (e.as<expr::ListLiteral>()) return datatypes::ValueKind::List;
  if (e.as<expr::MapLiteral>()) return datatypes::ValueKind::Map;
  return std::nullopt;
}

Check require_boolean_operand(const Expression& operand) {
  const std::optional<datatypes::ValueKind> kind = written_kind(operand);
  if (!kind || *kind == datatypes::ValueKind::Boolean || *kind == datatypes::ValueKind::Null) return {};
  return semantic_error("Type mismatch: expected Boolean but was " + std::string(datatypes::value_kind_name(*kind)) +
                        " (a condition and the operands of AND, OR, XOR and NOT must be booleans or null)");
}

// A pattern written as an expression tests what is bound; only EXISTS { } may name new variables.
Check require_pattern_bound(const Pattern& p, const Scope& scope) {
  for (const PatternElement& element : p.elements) {
    const auto* node = std::get_if<NodePattern>(&element.v);
    const std::optional<std::string>& name = node != nullptr ? node->variable : std::get<EdgePattern>(element.v).variable;
    if (name && !scope.contains(*name))
      return std::unexpected(error::EngineError(error::variant::Schema{
          error::SchemaErrorKind::UndefinedVariable,
          "Undefined variable '" + *name + "': a pattern used as an expression cannot introduce variables; use "
          "EXISTS { ... } to match new ones"}));
  }
  return {};
}

// The kind name a value of a known element kind has, as the evaluation of a row would name it.
std::optional<std::string_view> element_kind_name(const Scope& scope, const Expression& e) {
  const auto* variable = e.as<expr::Variable>();
  if (variable == nullptr) return std::nullopt;
  const auto it = scope.kinds.find(variable->name);
  if (it == scope.kinds.end()) return std::nullopt;
  switch (it->second) {
    case VarKind::Node: return "Node";
    case VarKind::Relationship: return "Relationship";
    case VarKind::Path: return "Path";
    case VarKind::NotAnElement: return std::nullopt;
  }
  return std::nullopt;
}

// The kind of a value that is never null and never a list on any row: a pattern predicate or EXISTS { } and
// a null test are booleans, and a scalar or map written in place is itself. Text may hold a list literal.
std::optional<datatypes::ValueKind> never_list_kind(const Expression& e) {
  if (e.as<expr::IsNull>() || e.as<expr::IsNotNull>()) return datatypes::ValueKind::Boolean;
  if (const auto* predicate = e.as<expr::PredicateExpr>()) {
    const Predicate& p = *predicate->predicate;
    if (p.as<pred::Exists>() || p.as<pred::IsNull>() || p.as<pred::IsNotNull>()) return datatypes::ValueKind::Boolean;
    return std::nullopt;
  }
  const std::optional<datatypes::ValueKind> kind = written_kind(e);
  if (!kind || *kind == datatypes::ValueKind::List || *kind == datatypes::ValueKind::Null ||
      *kind == datatypes::ValueKind::String)
    return std::nullopt;
  return kind;
}

// A call that could only fail on every row is refused before any row is read, with the text a row would give:
// an aggregate in a filter, size() of a graph element or path, length() of a node or relationship, labels()
// of a relationship or path, head(), last() or tail() of a value that is never a list.
// `name` is the call's name in lower case and `aggregate` whether it names an aggregate.
Check check_call(const expr::FunctionCall& call, const std::string& name, bool aggregate, const Scope& scope) {
  // The aggregates the scalar library refuses by name; the others are unknown to it, and so refused as that.
  static constexpr std::array<std::string_view, 9> kMisplacedAggregates{"avg",  "collect", "count", "max", "mean",
                                                                          "min", "std",     "stdev", "sum"};
  if (scope.filter && std::find(kMisplacedAggregates.begin(), kMisplacedAggregates.end(), name) != kMisplacedAggregates.end())
    return semantic_error("Aggregate function '" + call.name + "' cannot be used outside of RETURN/WITH");
  if (aggregate && scope.in_aggregate)
    return semantic_error("Aggregate function '" + call.name + "' cannot be used inside another aggregate");
  if (aggregate && scope.in_comprehension)
    return semantic_error("Aggregate function '" + call.name + "' cannot be used inside a list comprehension");
  if (name == "rand" && scope.in_aggregate)
    return semantic_error("rand() cannot be used inside an aggregate: an aggregate's argument must not change "
                          "from one reading to the next");
  if (call.args.size() != 1) return {};
  if (name == "properties")
    if (const auto written = written_kind(call.args.front());
        written && *written != datatypes::ValueKind::Map && *written != datatypes::ValueKind::Null)
      return semantic_error("properties() requires a node, relationship or map, got " +
                            std::string(datatypes::value_kind_name(*written)));
  if (name == "head" || name == "last" || name == "tail")
    if (const auto never_list = never_list_kind(call.args.front()))
      return semantic_error(name + "() expects a list, got " + std::string(datatypes::value_kind_name(*never_list)));
  const auto kind = element_kind_name(scope, call.args.front());
  if (!kind) return {};
  if (name == "size") return semantic_error("size() expects a list or a string, got " + std::string(*kind));
  if (name == "length" && *kind != "Path")
    return semantic_error("length() expects a list, a string or a path, got " + std::string(*kind));
  if (name == "labels" && *kind != "Node") return semantic_error("labels() expects a node, got " + std::string(*kind));
  return {};
}

// A name bound again inside an expression (a list comprehension's element) stands for what the rows give.
Scope inner_scope(const Scope& scope, const std::string& name) {
  Scope inner = scope;
  inner.insert(name);
  inner.kinds.erase(name);
  inner.written.erase(name);
  return inner;
}

Check check_expression(const Expression& e, const Scope& scope) {
  return std::visit(
      [&](const auto& x) -> Check {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, expr::Variable>) {
          return require_bound(scope, x.name);
        } else if constexpr (std::is_same_v<T, expr::PropertyAccess>) {
          if (auto ok = require_bound(scope, x.variable); !ok || scope.written.empty()) return ok;
          return check_written_property_read(scope, x.variable, x.property);
        } else if constexpr (std::is_same_v<T, expr::MapProjection>) {
          if (auto ok = require_bound(scope, x.variable); !ok) return ok;
          for (const auto& item : x.items)
            if (const auto* alias = std::get_if<expr::MapProjectionItem::Alias>(&item.v))
              if (auto ok = check_expression(*alias->expr, scope); !ok) return ok;
          return {};
        } else if constexpr (std::is_same_v<T, expr::Literal> || std::is_same_v<T, expr::Parameter> ||
                             std::is_same_v<T, expr::Star>) {
          return {};
        } else if constexpr (std::is_same_v<T, expr::FunctionCall> || std::is_same_v<T, expr::ListLiteral>) {
          const auto& items = [&]() -> const std::vector<Expression>& {
            if constexpr (std::is_same_v<T, expr::FunctionCall>) return x.args;
            else return x.items;
          }();
          std::optional<FlagFor> in_aggregate;
          if constexpr (std::is_same_v<T, expr::FunctionCall>) {
            const std::string name = ascii_lowered(x.name);
            const bool aggregate = is_aggregate_function_name(name);
            if (auto ok = check_call(x, name, aggregate, scope); !ok) return ok;
            if (aggregate) in_aggregate.emplace(scope.in_aggregate);
          }
          for (const Expression& item : items)
            if (auto ok = check_expression(item, scope); !ok) return ok;
          return {};
        } else if constexpr (std::is_same_v<T, expr::Add> || std::is_same_v<T, expr::Subtract> ||
                             std::is_same_v<T, expr::Multiply> || std::is_same_v<T, expr::Divide> ||
                             std::is_same_v<T, expr::Modulo> || std::is_same_v<T, expr::Concat>) {
          if (auto ok = check_expression(*x.left, scope); !ok) return ok;
          return check_expression(*x.right, scope);
        } else if constexpr (std::is_same_v<T, expr::IndexAccess>) {
          if (auto ok = check_expression(*x.expr, scope); !ok) return ok;
          return check_expression(*x.index, scope);
        } else if constexpr (std::is_same_v<T, expr::Negate> || std::is_same_v<T, expr::IsNull> ||
                             std::is_same_v<T, expr::IsNotNull>) {
          return check_expression(*x.operand, scope);
        } else if constexpr (std::is_same_v<T, expr::ExprPropertyAccess>) {
          return check_expression(*x.expr, scope);
        } else if constexpr (std::is_same_v<T, expr::MapLiteral>) {
          for (const auto& [key, value] : x.entries)
            if (auto ok = check_expression(value, scope); !ok) return ok;
          return {};
        } else if constexpr (std::is_same_v<T, expr::Case>) {
          if (x.operand)
            if (auto ok = check_expression(**x.operand, scope); !ok) return ok;
          for (const auto& [condition, result] : x.when_clauses) {
            Check ok = std::holds_alternative<Owned<Predicate>>(condition.v)
                           ? check_predicate(*std::get<Owned<Predicate>>(condition.v), scope)
                           : check_expression(*std::get<Owned<Expression>>(condition.v), scope);
            if (!ok) return ok;
            if (auto r = check_expression(*result, scope); !r) return r;
          }
          if (x.else_expr) return check_expression(**x.else_expr, scope);
          return {};
        } else if constexpr (std::is_same_v<T, expr::ListSlice>) {
          if (auto ok = check_expression(*x.expr, scope); !ok) return ok;
          if (x.start)
            if (auto ok = check_expression(**x.start, scope); !ok) return ok;
          if (x.end) return check_expression(**x.end, scope);
          return {};
        } else if constexpr (std::is_same_v<T, expr::ListComprehension>) {
          if (auto ok = check_expression(*x.list_expr, scope); !ok) return ok;
          Scope inner = inner_scope(scope, x.variable);
          inner.in_comprehension = true;
          if (x.filter)
            if (auto ok = check_predicate(**x.filter, inner); !ok) return ok;
          if (x.map_expr) return check_expression(**x.map_expr, inner);
          return {};
        } else if constexpr (std::is_same_v<T, expr::QuantifiedList>) {
          if (auto ok = check_expression(*x.list_expr, scope); !ok) return ok;
          return check_predicate(*x.filter, inner_scope(scope, x.variable));
        } else if constexpr (std::is_same_v<T, expr::Reduce>) {
          if (auto ok = check_expression(*x.init, scope); !ok) return ok;
          if (auto ok = check_expression(*x.list_expr, scope); !ok) return ok;
          return check_expression(*x.body, inner_scope(inner_scope(scope, x.accumulator), x.variable));
        } else if constexpr (std::is_same_v<T, expr::PredicateExpr>) {
          return check_predicate(*x.predicate, scope);
        } else if constexpr (std::is_same_v<T, expr::WindowFunction>) {
          for (const Expression& a : x.args)
            if (auto ok = check_expression(a, scope); !ok) return ok;
          for (const Expression& a : x.partition_by)
            if (auto ok = check_expression(a, scope); !ok) return ok;
          for (const OrderItem& o : x.order_by)
            if (auto ok = check_expression(*o.expression, scope); !ok) return ok;
          return {};
        } else if constexpr (std::is_same_v<T, expr::CountSubquery>) {
          Scope inner = scope;
          for (const Pattern& p : x.patterns) add_pattern_variables(p, inner);
          if (auto ok = check_patterns_properties(x.patterns, inner); !ok) return ok;
          if (x.where_clause) return check_predicate(**x.where_clause, inner);
          return {};
        } else {
          static_assert(std::is_same_v<T, expr::PatternComprehension>);
          Scope inner = scope;
          if (x.path_variable) inner.insert(*x.path_variable);
          add_pattern_variables(*x.pattern, inner);
          if (auto ok = check_pattern_properties(*x.pattern, inner); !ok) return ok;
          if (x.where_clause)
            if (auto ok = check_predicate(**x.where_clause, inner); !ok) return ok;
          return check_expression(*x.map_expr, inner);
        }
      },
      e.v);
}

Check check_predicate(const Predicate& p, const Scope& scope) {
  return std::visit(
      [&](const auto& x) -> Check {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, pred::Comparison>) {
          if (x.truth_test) {
            if (auto ok = require_boolean_operand(*x.left); !ok) return ok;
            if (const auto kind = element_kind_name(scope, *x.left))
              return semantic_error("Type mismatch: expected Boolean but was " + std::string(*kind) +
                                    " (a condition and the operands of AND, OR, XOR and NOT must be booleans or null)");
          }
          if (auto ok = check_expression(*x.left, scope); !ok) return ok;
          return check_expression(*x.right, scope);
        } else if constexpr (std::is_same_v<T, pred::And> || std::is_same_v<T, pred::Or> ||
                             std::is_same_v<T, pred::Xor>) {
          if (auto ok = check_predicate(*x.left, scope); !ok) return ok;
          return check_predicate(*x.right, scope);
        } else if constexpr (std::is_same_v<T, pred::Not>) {
          return check_predicate(*x.operand, scope);
        } else if constexpr (std::is_same_v<T, pred::IsNull> || std::is_same_v<T, pred::IsNotNull>) {
          return check_expression(*x.operand, scope);
        } else if constexpr (std::is_same_v<T, pred::In>) {
          if (auto ok = check_expression(*x.expr, scope); !ok) return ok;
          for (const Expression& item : x.list)
            if (auto ok = check_expression(item, scope); !ok) return ok;
          return {};
        } else if constexpr (std::is_same_v<T, pred::StartsWith> || std::is_same_v<T, pred::EndsWith> ||
                             std::is_same_v<T, pred::Contains>) {
          if (auto ok = check_expression(*x.expr, scope); !ok) return ok;
          return check_expression(*x.pattern, scope);
        } else if constexpr (std::is_same_v<T, pred::InExpression>) {
          if (auto ok = check_expression(*x.expr, scope); !ok) return ok;
          // A scalar written in place holds nothing on any row; text holding a list literal is that list.
          const auto* text = x.list_expr->template as<expr::Literal>();
          const bool list_text = text != nullptr && text->value.is(datatypes::ValueKind::String) &&
                                 holds_list_literal(text->value.as_string());
          if (const auto kind = written_kind(*x.list_expr);
              kind && *kind != datatypes::ValueKind::List && *kind != datatypes::ValueKind::Null && !list_text)
            return semantic_error("IN expects a list, got " + std::string(datatypes::value_kind_name(*kind)));
          return check_expression(*x.list_expr, scope);
        } else if constexpr (std::is_same_v<T, pred::LabelCheck>) {
          return require_bound(scope, x.variable);
        } else {
          static_assert(std::is_same_v<T, pred::Exists>);
          if (x.pattern_predicate)
            for (const Pattern& pattern : x.patterns)
              if (auto ok = require_pattern_bound(pattern, scope); !ok) return ok;
          Scope inner = scope;
          for (const Pattern& pattern : x.patterns) add_pattern_variables(pattern, inner);
          if (auto ok = check_patterns_properties(x.patterns, inner); !ok) return ok;
          if (x.where_clause) return check_predicate(**x.where_clause, inner);
          return {};
        }
      },
      p.v);
}

// CREATE and MERGE patterns: each element's properties may read what is bound so far, the elements written
// before it in the same pattern included; the pattern's variables are bound afterwards.
Check check_create_pattern(const CreatePattern& pattern, Scope& scope, Kinds& kinds) {
  if (auto ok = check_create_rebinding(pattern, scope, kinds); !ok) return ok;
  for (const CreateElement& element : pattern.elements) {
    const auto& [variable, properties] = std::visit(
        [](const auto& x) { return std::pair<const std::optional<std::string>&, const PropertyList&>(x.variable, x.properties); },
        element.v);
    for (const auto& [name, value] : properties)
      if (auto ok = check_expression(value, scope); !ok) return ok;
    if (variable) scope.insert(*variable);
  }
  return {};
}

Check check_set_items(const std::vector<SetItem>& items, const Scope& scope) {
  for (const SetItem& item : items) {
    const Check ok = std::visit(
        [&](const auto& x) -> Check {
          using T = std::decay_t<decltype(x)>;
          if (auto bound = require_bound(scope, x.variable); !bound) return bound;
          if constexpr (std::is_same_v<T, set_item::Property>) {
            for (const SetPathStep& step : x.path)
              if (const auto* index = std::get_if<Expression>(&step.v))
                if (auto checked = check_expression(*index, scope); !checked) return checked;
            return check_expression(x.expression, scope);
          } else if constexpr (std::is_same_v<T, set_item::Map>) {
            return check_expression(x.expression, scope);
          } else {
            return {};
          }
        },
        item.v);
    if (!ok) return ok;
  }
  return {};
}

// The names a write clause reads must be bound; CREATE and MERGE bind their own. None for a clause that is
// no write of these kinds.
std::optional<Check> check_write_clause(const Clause& clause, Scope& scope, Kinds& kinds) {
  if (const auto* create = clause.as<CreateClause>()) {
    for (const CreatePattern& pattern : create->patterns)
      if (auto ok = check_create_pattern(pattern, scope, kinds); !ok) return ok;
    return Check{};
  }
  if (const auto* merge = clause.as<MergeClause>()) {
    if (auto ok = check_create_pattern(merge->pattern, scope, kinds); !ok) return ok;
    if (merge->on_create)
      if (auto ok = check_set_items(*merge->on_create, scope); !ok) return ok;
    if (merge->on_match)
      if (auto ok = check_set_items(*merge->on_match, scope); !ok) return ok;
    return Check{};
  }
  if (const auto* set = clause.as<SetClause>()) return check_set_items(set->items, scope);
  if (const auto* remove = clause.as<RemoveClause>()) {
    for (const RemoveItem& item : remove->items) {
      const std::string& variable = std::visit([](const auto& x) -> const std::string& { return x.variable; }, item.v);
      if (auto ok = require_bound(scope, variable); !ok) return ok;
    }
    return Check{};
  }
  if (const auto* del = clause.as<DeleteClause>()) {
    for (const Expression& e : del->expressions)
      if (auto ok = check_expression(e, scope); !ok) return ok;
    return Check{};
  }
  return std::nullopt;
}

// `RETURN *` returns the names in scope, so it needs one (`WITH *` may pass on none).
Check check_star_has_names(const std::vector<ReturnItem>& items, const Scope& scope) {
  if (!scope.empty()) return {};
  for (const ReturnItem& item : items)
    if (!item.alias && item.expression.as<expr::Star>() != nullptr)
      return semantic_error("RETURN * is not allowed when there are no variables in scope");
  return {};
}

// The grouping keys of a projection that aggregates: its items without an aggregate, and the variables among
// them, whose properties are then fixed per group too.
struct GroupingKeys {
  std::vector<const Expression*> expressions;
  std::set<std::string, std::less<>> variables;
};

// The first part of an aggregating item that stands outside every aggregate and has no single value per group:
// a variable or property that is no grouping key and no property of one, looked for in CASE conditions,
// conditions written as values, comprehensions, quantifiers and reduce too, where the names these bind for
// their own elements (`local`) are no part of the row. Subqueries, whose patterns may bind names of their own,
// are left to the rows.
const Expression* ungrouped_part(const Expression& e, const GroupingKeys& keys, std::vector<std::string>& local);

const Expression* ungrouped_name(const Expression& e, const std::string& name, const GroupingKeys& keys,
                                 const std::vector<std::string>& local) {
  if (keys.variables.contains(name) || std::find(local.begin(), local.end(), name) != local.end()) return nullptr;
  return &e;
}

const Expression* ungrouped_in_condition(const Predicate& p, const GroupingKeys& keys, std::vector<std::string>& local) {
  if (p.as<pred::Exists>() != nullptr) return nullptr;
  const Expression* found = nullptr;
  for_each_predicate_part(
      p, [&](const Expression& part) { if (found == nullptr) found = ungrouped_part(part, keys, local); },
      [&](const Predicate& nested) { if (found == nullptr) found = ungrouped_in_condition(nested, keys, local); });
  return found;
}

// Looks for the part within `walk`, with `names` standing for the form's own elements.
template <typename Walk>
const Expression* ungrouped_within(std::initializer_list<const std::string*> names, std::vector<std::string>& local,
                                   Walk walk) {
  const std::size_t depth = local.size();
  for (const std::string* name : names) local.push_back(*name);
  const Expression* found = walk();
  local.resize(depth);
  return found;
}

const Expression* ungrouped_part(const Expression& e, const GroupingKeys& keys, std::vector<std::string>& local) {
  if (std::any_of(keys.expressions.begin(), keys.expressions.end(), [&](const Expression* key) { return *key == e; }))
    return nullptr;
  if (const auto* call = e.as<expr::FunctionCall>(); call && is_aggregate_function_name(ascii_lowered(call->name)))
    return nullptr;
  if (const auto* variable = e.as<expr::Variable>()) return ungrouped_name(e, variable->name, keys, local);
  if (const auto* property = e.as<expr::PropertyAccess>()) return ungrouped_name(e, property->variable, keys, local);
  if (const auto* projection = e.as<expr::MapProjection>()) {
    if (const Expression* found = ungrouped_name(e, projection->variable, keys, local)) return found;
    for (const expr::MapProjectionItem& item : projection->items)
      if (const auto* alias = std::get_if<expr::MapProjectionItem::Alias>(&item.v))
        if (const Expression* found = ungrouped_part(*alias->expr, keys, local)) return found;
    return nullptr;
  }
  if (const auto* c = e.as<expr::Case>()) {
    const Expression* found = c->operand ? ungrouped_part(**c->operand, keys, local) : nullptr;
    for (const auto& [condition, result] : c->when_clauses) {
      if (found != nullptr) return found;
      if (const auto* value = std::get_if<Owned<Expression>>(&condition.v)) found = ungrouped_part(**value, keys, local);
      else found = ungrouped_in_condition(*std::get<Owned<Predicate>>(condition.v), keys, local);
      if (found == nullptr) found = ungrouped_part(*result, keys, local);
    }
    if (found == nullptr && c->else_expr) found = ungrouped_part(**c->else_expr, keys, local);
    return found;
  }
  if (const auto* condition = e.as<expr::PredicateExpr>()) return ungrouped_in_condition(*condition->predicate, keys, local);
  if (const auto* c = e.as<expr::ListComprehension>()) {
    if (const Expression* found = ungrouped_part(*c->list_expr, keys, local)) return found;
    return ungrouped_within({&c->variable}, local, [&]() -> const Expression* {
      const Expression* found = c->filter ? ungrouped_in_condition(**c->filter, keys, local) : nullptr;
      if (found == nullptr && c->map_expr) found = ungrouped_part(**c->map_expr, keys, local);
      return found;
    });
  }
  if (const auto* q = e.as<expr::QuantifiedList>()) {
    if (const Expression* found = ungrouped_part(*q->list_expr, keys, local)) return found;
    return ungrouped_within({&q->variable}, local, [&] { return ungrouped_in_condition(*q->filter, keys, local); });
  }
  if (const auto* r = e.as<expr::Reduce>()) {
    if (const Expression* found = ungrouped_part(*r->init, keys, local)) return found;
    if (const Expression* found = ungrouped_part(*r->list_expr, keys, local)) return found;
    return ungrouped_within({&r->accumulator, &r->variable}, local, [&] { return ungrouped_part(*r->body, keys, local); });
  }
  const Expression* found = nullptr;
  for_each_subexpression(e, [&](const Expression& child) {
    if (found == nullptr) found = ungrouped_part(child, keys, local);
  });
  return found;
}

// An item that mixes an aggregate with a value that varies within a group would take that value from an
// arbitrary row of the group, so the projection is refused before a row is read.
Check check_implicit_grouping(const std::vector<ReturnItem>& items) {
  GroupingKeys keys;
  for (const ReturnItem& item : items) {
    if (item.expression.as<expr::Star>() != nullptr) return {};
    if (contains_aggregate(item.expression)) continue;
    keys.expressions.push_back(&item.expression);
    if (const auto* variable = item.expression.as<expr::Variable>()) keys.variables.insert(variable->name);
  }
  if (keys.expressions.size() == items.size()) return {};
  for (const ReturnItem& item : items) {
    if (!contains_aggregate(item.expression)) continue;
    std::vector<std::string> local;
    if (const Expression* part = ungrouped_part(item.expression, keys, local)) {
      const std::string text = format_expression(*part);
      return semantic_error("Cannot mix an aggregate with '" + text + "' in '" + format_expression(item.expression) +
                            "': '" + text + "' is not a grouping key of this projection, so it has no single value "
                            "per group. Project it as an item of its own or aggregate it");
    }
  }
  return {};
}

// SKIP and LIMIT are counted once for the whole clause, so their count reads no row: a variable in it is refused,
// and so is a written number that is no non-negative integer, with the text the count would fail with.
Check check_row_count(const Expression& count, std::string_view clause, const Scope& scope) {
  std::set<std::string> names;
  collect_variables_in_scope(count, scope, names);
  if (!names.empty())
    return semantic_error(std::string(clause) + " requires an expression that reads no variable, such as a literal or a "
                          "parameter; '" + format_expression(count) + "' reads '" + *names.begin() + "'");
  const Expression* written = &count;
  bool negated = false;
  if (const auto* negate = count.as<expr::Negate>()) {
    written = &*negate->operand;
    negated = true;
  }
  const auto* literal = written->as<expr::Literal>();
  if (literal == nullptr) return {};
  const bool whole = literal->value.is(datatypes::ValueKind::Int64);
  if (whole && (negated ? literal->value.as_int64() <= 0 : literal->value.as_int64() >= 0)) return {};
  // Cypher counts a count that is no non-negative integer among syntax errors, as the run-time check does.
  return std::unexpected(error::EngineError(error::variant::CypherExecution{
      std::string(clause) + " requires a non-negative integer", {}, error::CypherErrorClass::Syntax}));
}

// The names bound after a RETURN or WITH projects its items; `*` keeps the scope.
Kinds projected_kinds(const std::vector<ReturnItem>& items, const Kinds& kinds);

Scope projected_scope(const std::vector<ReturnItem>& items, const Scope& scope) {
  Scope out;
  out.kinds = projected_kinds(items, scope.kinds);
  for (const ReturnItem& item : items) {
    if (item.alias) out.insert(*item.alias);
    else if (item.expression.as<expr::Star>()) out.insert(scope.begin(), scope.end());
    else if (const auto* v = item.expression.as<expr::Variable>()) out.insert(v->name);
  }
  for (const ReturnItem& item : items) {
    if (item.expression.as<expr::Star>()) {
      out.written.add_all(scope.written);
    } else if (const auto* v = item.expression.as<expr::Variable>()) {
      if (scope.written.empty()) continue;
      if (const datatypes::Value* value = scope.written.find(v->name))
        out.written.set(item.alias ? *item.alias : v->name, *value);
    } else if (item.alias && (item.expression.as<expr::Literal>() || item.expression.as<expr::ListLiteral>())) {
      if (auto value = written_value(item.expression)) out.written.set(*item.alias, std::move(*value));
    }
  }
  return out;
}

// Whether an expression is a call of an aggregate whose value is never a node or relationship: a count, a sum
// or a statistic gives a number, collect() a list. min(), max() and mode() give one of their values.
bool aggregates_to_no_element(const Expression& e) {
  const auto* call = e.as<expr::FunctionCall>();
  if (call == nullptr) return false;
  const std::string name = ascii_lowered(call->name);
  return is_aggregate_function_name(name) && name != "min" && name != "max" && name != "mode";
}

// What the names of a projection stand for: a variable passed on keeps its kind, a written literal, list or
// map and an aggregate that gives a number or a list are no graph element; every other item is left to the rows.
Kinds projected_kinds(const std::vector<ReturnItem>& items, const Kinds& kinds) {
  Kinds out;
  for (const ReturnItem& item : items) {
    if (item.expression.as<expr::Star>()) {
      out.insert(kinds.begin(), kinds.end());
      continue;
    }
    const std::string name = item.alias ? *item.alias : "";
    if (const auto* v = item.expression.as<expr::Variable>()) {
      if (const auto it = kinds.find(v->name); it != kinds.end()) out[item.alias ? name : v->name] = it->second;
    } else if (item.alias) {
      const auto* literal = item.expression.as<expr::Literal>();
      if ((literal != nullptr && !literal->value.is_null()) || item.expression.as<expr::ListLiteral>() ||
          item.expression.as<expr::MapLiteral>() || aggregates_to_no_element(item.expression))
        out[name] = VarKind::NotAnElement;
    }
  }
  return out;
}

// What WHERE and ORDER BY see after a projection: the names before it and the names it binds, a bound name
// standing for what the projection made of it. The scope before is taken over, not copied: the projection ends it.
Scope visible_after(Scope before, const Scope& projected) {
  Scope visible = std::move(before);
  for (const std::string& name : projected) {
    visible.insert(name);
    if (const auto it = projected.kinds.find(name); it != projected.kinds.end()) visible.kinds[name] = it->second;
    else visible.kinds.erase(name);
    if (projected.written.empty() && visible.written.empty()) continue;
    if (const datatypes::Value* value = projected.written.find(name)) visible.written.set(name, *value);
    else visible.written.erase(name);
  }
  return visible;
}

// A WHERE: its predicate, read where no aggregate may stand.
Check check_filter(const Predicate& p, const Scope& scope) {
  const FlagFor filter(scope.filter);
  return check_predicate(p, scope);
}

BoundKind bound_kind(const Kinds& kinds, const std::string& name) {
  const auto it = kinds.find(name);
  if (it == kinds.end()) return BoundKind::Any;
  switch (it->second) {
    case VarKind::Node: return BoundKind::Node;
    case VarKind::Relationship: return BoundKind::Relationship;
    case VarKind::Path: return BoundKind::Path;
    case VarKind::NotAnElement: return BoundKind::Value;
  }
  return BoundKind::Any;
}

// Where the walk of one part of the statement records the scopes it closes; none for a walk that only checks.
struct ScopeRecorder {
  std::vector<BoundScope>* scopes = nullptr;
  ScopeOrigin origin = ScopeOrigin::Statement;
  std::uint32_t depth = 0;
  // What the part started with: the names a CALL { } body imports, which each of its UNION parts sees too.
  const Scope* start = nullptr;

  void close(const Scope& scope) const {
    if (scopes == nullptr) return;
    BoundScope out{origin, depth, {}};
    out.variables.reserve(scope.size());
    for (const std::string& name : scope) out.variables.push_back(BoundVariable{name, bound_kind(scope.kinds, name)});
    scopes->push_back(std::move(out));
  }
  ScopeRecorder nested(ScopeOrigin inner, std::uint32_t inner_depth, const Scope* inner_start) const {
    return {scopes, inner, inner_depth, inner_start};
  }
};

Check walk_clauses(const std::vector<Clause>& clauses, std::size_t begin, Scope scope, const ScopeRecorder& recorder,
                   Scope* final_scope);

// The names a CALL { } body starts with: what its import brings from the enclosing scope, `(*)` all of it;
// an importing WITH is read into the import's names by the parse.
Scope imported_scope(const SubqueryImport& import, const Scope& outer) {
  if (import.kind == SubqueryImport::Kind::All) return outer;
  Scope inner;
  for (const std::string& name : import.names) {
    if (!outer.contains(name)) continue;
    inner.insert(name);
    if (const auto it = outer.kinds.find(name); it != outer.kinds.end()) inner.kinds.insert(*it);
    if (const datatypes::Value* value = outer.written.find(name)) inner.written.set(name, *value);
  }
  return inner;
}

// Set operations, subqueries, FOREACH and LOAD CSV have scope rules that the check does not judge, so it
// stops at them with no finding. Their scopes are still recorded: the nested parts are walked, and so are
// the clauses after a CALL { }, a FOREACH or a LOAD CSV, each walk's own findings set aside. A set operation
// answers the columns of its first part.
void record_past_unchecked(const std::vector<Clause>& clauses, std::size_t at, const Scope& scope,
                           const ScopeRecorder& recorder, Scope* final_scope) {
  if (recorder.scopes == nullptr) return;
  const Clause& clause = clauses[at];
  if (const auto* arm = clause.as<UnionClause>()) {
    recorder.close(scope);
    (void)walk_clauses(arm->query->clauses, 0, recorder.start != nullptr ? *recorder.start : Scope{},
                       recorder.nested(ScopeOrigin::UnionArm, recorder.depth, recorder.start), nullptr);
    if (final_scope != nullptr) *final_scope = scope;
    return;
  }
  Scope after = scope;
  if (const auto* call = clause.as<CallSubqueryClause>()) {
    Scope returned;
    const std::vector<Clause>& body = call->body->clauses;
    const Scope imported = imported_scope(call->import, scope);
    (void)walk_clauses(body, 0, imported, recorder.nested(ScopeOrigin::Subquery, recorder.depth + 1, &imported),
                       &returned);
    after = visible_after(std::move(after), returned);
  } else if (const auto* foreach = clause.as<ForeachClause>()) {
    (void)walk_clauses(foreach->body, 0, inner_scope(scope, foreach->variable),
                       recorder.nested(ScopeOrigin::Foreach, recorder.depth + 1, nullptr), nullptr);
  } else if (const auto* csv = clause.as<LoadCsvClause>()) {
    after = inner_scope(scope, csv->variable);
  } else {
    recorder.close(scope);
    if (final_scope != nullptr) *final_scope = scope;
    return;
  }
  (void)walk_clauses(clauses, at + 1, std::move(after), recorder, final_scope);
}

// Checks `clauses` from `begin` on with the names of `scope` bound, recording each scope it closes. The
// scope in force after the last clause walked is left in `final_scope` when asked for.
Check walk_clauses(const std::vector<Clause>& clauses, std::size_t begin, Scope scope, const ScopeRecorder& recorder,
                   Scope* final_scope) {
  // After a projection, WHERE and ORDER BY may still read the names visible before it.
  std::optional<Scope> sort_scope;
  // What the last projection left for an ORDER BY; only ORDER BY, SKIP and LIMIT keep it.
  ProjectionMemory projection;
  for (std::size_t at = begin; at < clauses.size(); ++at) {
    const Clause& clause = clauses[at];
    const bool keeps_sort_scope = clause.as<WhereClause>() || clause.as<OrderByClause>() ||
                                  clause.as<SkipClause>() || clause.as<LimitClause>();
    if (!keeps_sort_scope) sort_scope.reset();
    if (!clause.as<OrderByClause>() && !clause.as<SkipClause>() && !clause.as<LimitClause>()) projection = {};
    if (const MatchClause* m = clause.as<MatchClause>() ? clause.as<MatchClause>()
                               : clause.as<OptionalMatchClause>() ? &clause.as<OptionalMatchClause>()->match
                                                                  : nullptr) {
      if (auto ok = bind_match_kinds(*m, scope, scope.kinds); !ok) return ok;
      for (const Pattern& p : m->patterns) add_pattern_variables(p, scope);
      for (const PathAssignment& a : m->path_assignments) scope.insert(a.variable);
      if (auto ok = check_patterns_properties(m->patterns, scope); !ok) return ok;
      if (m->where_clause)
        if (auto ok = check_filter(m->where_clause->predicate, scope); !ok) return ok;
    } else if (const auto* where = clause.as<WhereClause>()) {
      if (auto ok = check_filter(where->predicate, sort_scope ? *sort_scope : scope); !ok) return ok;
    } else if (const auto* ret = clause.as<ReturnClause>()) {
      if (auto ok = check_star_has_names(ret->items, scope); !ok) return ok;
      for (const ReturnItem& item : ret->items)
        if (auto ok = check_expression(item.expression, scope); !ok) return ok;
      if (auto ok = check_implicit_grouping(ret->items); !ok) return ok;
      Scope next = projected_scope(ret->items, scope);
      recorder.close(scope);
      Scope visible = visible_after(std::move(scope), next);
      if (ret->having)
        if (auto ok = check_predicate(*ret->having, visible); !ok) return ok;
      sort_scope = std::move(visible);
      scope = std::move(next);
      projection = remember_projection(ret->items, ret->distinct, true);
    } else if (const auto* with = clause.as<WithClause>()) {
      for (const ReturnItem& item : with->items)
        if (auto ok = check_expression(item.expression, scope); !ok) return ok;
      if (auto ok = check_implicit_grouping(with->items); !ok) return ok;
      Scope next = projected_scope(with->items, scope);
      recorder.close(scope);
      Scope visible = visible_after(std::move(scope), next);
      projection = remember_projection(with->items, with->distinct, false);
      // An aggregating WITH folds each group into one row, so the names before it have no value on its rows:
      // its WHERE reads only what it projects.
      if (with->where_clause)
        if (auto ok = check_filter(with->where_clause->predicate, projection.non_aggregating ? visible : next); !ok)
          return ok;
      sort_scope = std::move(visible);
      scope = std::move(next);
    } else if (const auto* order = clause.as<OrderByClause>()) {
      for (const OrderItem& item : order->items)
        if (auto ok = check_expression(*item.expression, sort_scope ? *sort_scope : scope); !ok) return ok;
      if (auto ok = check_order_by_after_projection(*order, projection, sort_scope ? *sort_scope : scope); !ok) return ok;
    } else if (const auto* skip = clause.as<SkipClause>()) {
      if (auto ok = check_expression(skip->count, scope); !ok) return ok;
      if (auto ok = check_row_count(skip->count, "SKIP", scope); !ok) return ok;
    } else if (const auto* limit = clause.as<LimitClause>()) {
      if (auto ok = check_expression(limit->count, scope); !ok) return ok;
      if (auto ok = check_row_count(limit->count, "LIMIT", scope); !ok) return ok;
    } else if (const auto* unwind = clause.as<UnwindClause>()) {
      if (auto ok = check_expression(unwind->expression, scope); !ok) return ok;
      scope.insert(unwind->alias);
      scope.kinds.erase(unwind->alias);
      scope.written.erase(unwind->alias);
    } else if (const auto* call = clause.as<CallClause>()) {
      for (const YieldItem& item : call->yield_items) {
        scope.insert(item.alias ? *item.alias : item.name);
        scope.kinds.erase(item.alias ? *item.alias : item.name);
        scope.written.erase(item.alias ? *item.alias : item.name);
      }
      if (call->yield_items.empty()) {
        // Without YIELD every column of the procedure is bound.
        std::string name = ascii_lowered(call->procedure_name);
        if (name.starts_with("tessel.")) name.erase(0, 7);
        if (const ProcedureNames* entry = lookup_procedure(name))
          for (const std::string_view column : entry->yield_columns) scope.insert(std::string(column));
      }
    } else if (auto written = check_write_clause(clause, scope, scope.kinds)) {
      if (!*written) return *written;
    } else {
      record_past_unchecked(clauses, at, scope, recorder, final_scope);
      return {};
    }
  }
  recorder.close(scope);
  if (final_scope != nullptr) *final_scope = std::move(scope);
  return {};
}

}  // namespace

std::expected<void, error::EngineError> validate_projection_scope(const CypherQuery& query) {
  return walk_clauses(query.clauses, 0, Scope{}, ScopeRecorder{}, nullptr);
}

std::expected<void, error::EngineError> bind_scopes(const CypherQuery& query, std::vector<BoundScope>& scopes) {
  return walk_clauses(query.clauses, 0, Scope{}, ScopeRecorder{&scopes, ScopeOrigin::Statement, 0, nullptr}, nullptr);
}

}  // namespace tessel::graph::languages::cypher::semantic
