#include "graph/languages/cypher/semantic/dynamic_labels.hpp"

#include <algorithm>

#include "error/try.hpp"

namespace tessel::graph::languages::cypher::semantic {

namespace {

using Status = std::expected<void, error::EngineError>;

error::EngineError execution_error(std::string message) {
  return error::EngineError(error::variant::CypherExecution{std::move(message), std::nullopt});
}


Status resolve_clauses(std::vector<Clause>& clauses, const param::QueryParams& params);
Status resolve_expression(Expression& e, const param::QueryParams& params);
Status resolve_predicate(Predicate& p, const param::QueryParams& params);

// A single optional label parameter (SET, REMOVE, label checks): taken out, resolved into `label`.
Status resolve_single(std::optional<std::string>& param, std::string& label, const param::QueryParams& params) {
  if (!param) return {};
  const std::string name = std::move(*param);
  param.reset();
  auto text = resolve_label_parameter(params, name);
  if (!text) return std::unexpected(std::move(text.error()));
  label = std::move(*text);
  return {};
}

Status resolve_node(NodePattern& n, const param::QueryParams& params) {
  std::vector<ParamLabel> slots = std::move(n.label_params);
  n.label_params.clear();
  for (const auto& slot : slots) {
    auto text = resolve_label_parameter(params, slot.param);
    if (!text) return std::unexpected(std::move(text.error()));
    if (n.alt_labels) {
      if (slot.slot < n.alt_labels->size()) (*n.alt_labels)[slot.slot] = *text;
      if (slot.slot == 0) n.node_type = std::move(*text);
    } else if (slot.slot == 0) {
      n.node_type = std::move(*text);
    } else if (slot.slot - 1 < n.extra_labels.size()) {
      n.extra_labels[slot.slot - 1] = std::move(*text);
    }
  }
  if (n.properties) return check_pattern_parameters(*n.properties, params);
  return {};
}

Status resolve_edge(EdgePattern& e, const param::QueryParams& params) {
  std::vector<ParamLabel> slots = std::move(e.type_params);
  e.type_params.clear();
  for (const auto& slot : slots) {
    auto text = resolve_label_parameter(params, slot.param);
    if (!text) return std::unexpected(std::move(text.error()));
    if (e.connection_types) {
      if (slot.slot < e.connection_types->size()) (*e.connection_types)[slot.slot] = *text;
      if (slot.slot == 0) e.connection_type = std::move(*text);
    } else if (slot.slot == 0) {
      e.connection_type = std::move(*text);
    }
  }
  if (e.properties) return check_pattern_parameters(*e.properties, params);
  return {};
}

Status resolve_pattern(Pattern& p, const param::QueryParams& params) {
  for (auto& element : p.elements) {
    if (auto* n = std::get_if<NodePattern>(&element.v)) TESSEL_TRY(resolve_node(*n, params));
    else TESSEL_TRY(resolve_edge(std::get<EdgePattern>(element.v), params));
  }
  return {};
}

Status resolve_patterns(std::vector<Pattern>& patterns, const param::QueryParams& params) {
  for (auto& p : patterns) TESSEL_TRY(resolve_pattern(p, params));
  return {};
}

Status resolve_expressions(std::vector<Expression>& items, const param::QueryParams& params) {
  for (auto& e : items) TESSEL_TRY(resolve_expression(e, params));
  return {};
}

template <typename T>
Status resolve_optional(std::optional<Owned<T>>& o, const param::QueryParams& params) {
  if (!o) return {};
  if constexpr (std::is_same_v<T, Expression>) return resolve_expression(**o, params);
  else return resolve_predicate(**o, params);
}

Status resolve_expression(Expression& e, const param::QueryParams& params) {
  return std::visit(
      [&](auto& x) -> Status {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, expr::FunctionCall> || std::is_same_v<T, expr::ListLiteral>) {
          if constexpr (std::is_same_v<T, expr::FunctionCall>) return resolve_expressions(x.args, params);
          else return resolve_expressions(x.items, params);
        } else if constexpr (requires { x.left; x.right; }) {
          TESSEL_TRY(resolve_expression(*x.left, params));
          return resolve_expression(*x.right, params);
        } else if constexpr (requires { x.operand; } && !std::is_same_v<T, expr::Case>) {
          return resolve_expression(*x.operand, params);
        } else if constexpr (std::is_same_v<T, expr::Case>) {
          if (x.operand) TESSEL_TRY(resolve_expression(**x.operand, params));
          for (auto& [condition, value] : x.when_clauses) {
            if (auto* p = std::get_if<Owned<Predicate>>(&condition.v)) TESSEL_TRY(resolve_predicate(**p, params));
            else TESSEL_TRY(resolve_expression(*std::get<Owned<Expression>>(condition.v), params));
            TESSEL_TRY(resolve_expression(*value, params));
          }
          return resolve_optional(x.else_expr, params);
        } else if constexpr (std::is_same_v<T, expr::ListComprehension>) {
          TESSEL_TRY(resolve_expression(*x.list_expr, params));
          TESSEL_TRY(resolve_optional(x.filter, params));
          return resolve_optional(x.map_expr, params);
        } else if constexpr (std::is_same_v<T, expr::IndexAccess>) {
          TESSEL_TRY(resolve_expression(*x.expr, params));
          return resolve_expression(*x.index, params);
        } else if constexpr (std::is_same_v<T, expr::ListSlice>) {
          TESSEL_TRY(resolve_expression(*x.expr, params));
          TESSEL_TRY(resolve_optional(x.start, params));
          return resolve_optional(x.end, params);
        } else if constexpr (std::is_same_v<T, expr::MapProjection>) {
          for (auto& item : x.items) {
            if (auto* alias = std::get_if<expr::MapProjectionItem::Alias>(&item.v)) {
              TESSEL_TRY(resolve_expression(*alias->expr, params));
            }
          }
          return {};
        } else if constexpr (std::is_same_v<T, expr::MapLiteral>) {
          for (auto& [key, value] : x.entries) TESSEL_TRY(resolve_expression(value, params));
          return {};
        } else if constexpr (std::is_same_v<T, expr::QuantifiedList>) {
          TESSEL_TRY(resolve_expression(*x.list_expr, params));
          return resolve_predicate(*x.filter, params);
        } else if constexpr (std::is_same_v<T, expr::Reduce>) {
          TESSEL_TRY(resolve_expression(*x.init, params));
          TESSEL_TRY(resolve_expression(*x.list_expr, params));
          return resolve_expression(*x.body, params);
        } else if constexpr (std::is_same_v<T, expr::PredicateExpr>) {
          return resolve_predicate(*x.predicate, params);
        } else if constexpr (std::is_same_v<T, expr::ExprPropertyAccess>) {
          return resolve_expression(*x.expr, params);
        } else if constexpr (std::is_same_v<T, expr::WindowFunction>) {
          TESSEL_TRY(resolve_expressions(x.args, params));
          TESSEL_TRY(resolve_expressions(x.partition_by, params));
          for (auto& item : x.order_by) TESSEL_TRY(resolve_expression(*item.expression, params));
          return {};
        } else if constexpr (std::is_same_v<T, expr::CountSubquery>) {
          TESSEL_TRY(resolve_patterns(x.patterns, params));
          return resolve_optional(x.where_clause, params);
        } else if constexpr (std::is_same_v<T, expr::PatternComprehension>) {
          TESSEL_TRY(resolve_pattern(*x.pattern, params));
          TESSEL_TRY(resolve_optional(x.where_clause, params));
          return resolve_expression(*x.map_expr, params);
        } else {
          return {};  // variables, literals, parameters, property access, *
        }
      },
      e.v);
}

Status resolve_predicate(Predicate& p, const param::QueryParams& params) {
  return std::visit(
      [&](auto& x) -> Status {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, pred::And> || std::is_same_v<T, pred::Or> || std::is_same_v<T, pred::Xor>) {
          TESSEL_TRY(resolve_predicate(*x.left, params));
          return resolve_predicate(*x.right, params);
        } else if constexpr (std::is_same_v<T, pred::Not>) {
          return resolve_predicate(*x.operand, params);
        } else if constexpr (std::is_same_v<T, pred::Comparison>) {
          TESSEL_TRY(resolve_expression(*x.left, params));
          return resolve_expression(*x.right, params);
        } else if constexpr (std::is_same_v<T, pred::IsNull> || std::is_same_v<T, pred::IsNotNull>) {
          return resolve_expression(*x.operand, params);
        } else if constexpr (std::is_same_v<T, pred::In>) {
          TESSEL_TRY(resolve_expression(*x.expr, params));
          return resolve_expressions(x.list, params);
        } else if constexpr (std::is_same_v<T, pred::StartsWith> || std::is_same_v<T, pred::EndsWith> ||
                             std::is_same_v<T, pred::Contains>) {
          TESSEL_TRY(resolve_expression(*x.expr, params));
          return resolve_expression(*x.pattern, params);
        } else if constexpr (std::is_same_v<T, pred::Exists>) {
          TESSEL_TRY(resolve_patterns(x.patterns, params));
          return resolve_optional(x.where_clause, params);
        } else if constexpr (std::is_same_v<T, pred::InExpression>) {
          TESSEL_TRY(resolve_expression(*x.expr, params));
          return resolve_expression(*x.list_expr, params);
        } else {
          return resolve_single(x.label_param, x.label, params);  // LabelCheck
        }
      },
      p.v);
}

Status resolve_create_pattern(CreatePattern& pattern, const param::QueryParams& params) {
  for (auto& element : pattern.elements) {
    if (auto* n = std::get_if<CreateNodePattern>(&element.v)) {
      std::vector<ParamLabel> slots = std::move(n->label_params);
      n->label_params.clear();
      for (const auto& slot : slots) {
        auto text = resolve_label_parameter(params, slot.param);
        if (!text) return std::unexpected(std::move(text.error()));
        if (slot.slot == 0) n->label = std::move(*text);
        else if (slot.slot - 1 < n->extra_labels.size()) n->extra_labels[slot.slot - 1] = std::move(*text);
      }
    } else {
      auto& e = std::get<CreateEdgePattern>(element.v);
      TESSEL_TRY(resolve_single(e.type_param, e.connection_type, params));
    }
  }
  return {};
}

Status resolve_set_items(std::vector<SetItem>& items, const param::QueryParams& params) {
  for (auto& item : items) {
    if (auto* label = std::get_if<set_item::Label>(&item.v)) TESSEL_TRY(resolve_single(label->label_param, label->label, params));
    else if (auto* prop = std::get_if<set_item::Property>(&item.v)) TESSEL_TRY(resolve_expression(prop->expression, params));
    else TESSEL_TRY(resolve_expression(std::get<set_item::Map>(item.v).expression, params));
  }
  return {};
}

Status resolve_return_items(std::vector<ReturnItem>& items, const param::QueryParams& params) {
  for (auto& item : items) TESSEL_TRY(resolve_expression(item.expression, params));
  return {};
}

Status resolve_match(MatchClause& m, const param::QueryParams& params) {
  TESSEL_TRY(resolve_patterns(m.patterns, params));
  if (m.where_clause) return resolve_predicate(m.where_clause->predicate, params);
  return {};
}

Status resolve_clause(Clause& clause, const param::QueryParams& params) {
  return std::visit(
      [&](auto& x) -> Status {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, MatchClause>) return resolve_match(x, params);
        else if constexpr (std::is_same_v<T, OptionalMatchClause>) return resolve_match(x.match, params);
        else if constexpr (std::is_same_v<T, WhereClause>) return resolve_predicate(x.predicate, params);
        else if constexpr (std::is_same_v<T, FilterClause>) return resolve_predicate(x.where.predicate, params);
        else if constexpr (std::is_same_v<T, ReturnClause>) return resolve_return_items(x.items, params);
        else if constexpr (std::is_same_v<T, WithClause>) {
          TESSEL_TRY(resolve_return_items(x.items, params));
          if (x.where_clause) return resolve_predicate(x.where_clause->predicate, params);
          return {};
        } else if constexpr (std::is_same_v<T, CreateClause>) {
          for (auto& p : x.patterns) TESSEL_TRY(resolve_create_pattern(p, params));
          return {};
        } else if constexpr (std::is_same_v<T, SetClause>) {
          return resolve_set_items(x.items, params);
        } else if constexpr (std::is_same_v<T, RemoveClause>) {
          for (auto& item : x.items) {
            if (auto* label = std::get_if<remove_item::Label>(&item.v)) {
              TESSEL_TRY(resolve_single(label->label_param, label->label, params));
            }
          }
          return {};
        } else if constexpr (std::is_same_v<T, MergeClause>) {
          TESSEL_TRY(resolve_create_pattern(x.pattern, params));
          if (x.on_create) TESSEL_TRY(resolve_set_items(*x.on_create, params));
          if (x.on_match) TESSEL_TRY(resolve_set_items(*x.on_match, params));
          return {};
        } else if constexpr (std::is_same_v<T, ForeachClause>) {
          return resolve_clauses(x.body, params);
        } else if constexpr (std::is_same_v<T, UnionClause>) {
          return resolve_clauses(x.query->clauses, params);
        } else if constexpr (std::is_same_v<T, CallSubqueryClause>) {
          return resolve_clauses(x.body->clauses, params);
        } else {
          return {};
        }
      },
      clause.v);
}

Status resolve_clauses(std::vector<Clause>& clauses, const param::QueryParams& params) {
  for (auto& clause : clauses) TESSEL_TRY(resolve_clause(clause, params));
  return {};
}

}  // namespace

std::expected<std::string, error::EngineError> resolve_label_parameter(const param::QueryParams& params,
                                                                        std::string_view name) {
  const auto it = params.find(std::string(name));
  if (it == params.end()) {
    return std::unexpected(
        execution_error("Missing parameter: $" + std::string(name) + " (used as a label or relationship type)"));
  }
  if (it->second.kind() == datatypes::ValueKind::String) return it->second.as_string();
  return std::unexpected(execution_error("Parameter $" + std::string(name) +
                                         " is used as a label or relationship type, so it must be a string, but a " +
                                         std::string(datatypes::value_kind_name(it->second.kind())) +
                                         " was supplied."));
}

std::expected<void, error::EngineError> check_pattern_parameters(const PropertyMatchers& properties,
                                                                 const param::QueryParams& params) {
  std::vector<std::string_view> missing;
  for (const auto& [key, matcher] : properties) {
    if (const auto* p = std::get_if<matcher::EqualsParam>(&matcher.v); p && !params.contains(p->name)) {
      missing.push_back(p->name);
    }
  }
  if (missing.empty()) return {};
  std::sort(missing.begin(), missing.end());
  return std::unexpected(execution_error("Missing parameter: $" + std::string(missing.front())));
}

std::expected<void, error::EngineError> resolve_dynamic_labels(std::vector<Clause>& clauses,
                                                               const param::QueryParams& params) {
  return resolve_clauses(clauses, params);
}

}  // namespace tessel::graph::languages::cypher::semantic
