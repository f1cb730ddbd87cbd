#include "graph/languages/cypher/semantic/dynamic_labels.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>

#include "graph/languages/cypher/parser/record_parts.hpp"

namespace tessel::graph::languages::cypher::semantic {

namespace {

using Status = std::expected<void, error::EngineError>;

error::EngineError execution_error(std::string message) {
  return error::EngineError(error::variant::CypherExecution{std::move(message), std::nullopt});
}

// Puts the parameters' texts into every label and type field a parameter stands in. Which clause, expression
// or predicate holds which parts is the shared walk's (record_parts.hpp), so a pattern or a label test is
// reached wherever an expression may hold one; the first failure ends the walk.
class Resolver {
 public:
  explicit Resolver(const param::QueryParams& params) : params_(params) {}

  Status result() && { return std::move(status_); }

  void clauses(std::vector<Clause>& list) {
    for (Clause& c : list) {
      if (!status_) return;
      visit_clause_parts(c, *this);
    }
  }

  // The parts the shared walk hands on.
  void body(std::vector<Clause>& list) { clauses(list); }
  void nested(CypherQuery& query) { clauses(query.clauses); }

  void patterns(std::vector<Pattern>& list) {
    for (Pattern& p : list) pattern(p);
  }

  void pattern(Pattern& p) {
    for (PatternElement& element : p.elements) {
      if (!status_) return;
      if (auto* n = std::get_if<NodePattern>(&element.v)) node(*n);
      else edge(std::get<EdgePattern>(element.v));
    }
  }

  void predicate(Predicate& p) {
    if (!status_) return;
    if (auto* check = std::get_if<pred::LabelCheck>(&p.v)) single(check->label_param, check->label);
    else visit_predicate_parts(p, *this);
  }
  void having(Predicate& p) { predicate(p); }

  void expression(Expression& e) {
    if (status_) visit_expression_parts(e, *this);
  }

  void items(std::vector<ReturnItem>& list) {
    for (ReturnItem& item : list) expression(item.expression);
  }

  void order(std::vector<OrderItem>& list) {
    for (OrderItem& item : list) expression(*item.expression);
  }

  void create_pattern(CreatePattern& pattern) {
    for (CreateElement& element : pattern.elements) {
      if (!status_) return;
      if (auto* n = std::get_if<CreateNodePattern>(&element.v)) {
        std::vector<ParamLabel> slots = std::move(n->label_params);
        n->label_params.clear();
        for (const ParamLabel& slot : slots) {
          auto text = label_text(slot.param);
          if (!text) return;
          if (slot.slot == 0) n->label = std::move(*text);
          else if (slot.slot - 1 < n->extra_labels.size()) n->extra_labels[slot.slot - 1] = std::move(*text);
        }
        properties(n->properties);
      } else {
        auto& e = std::get<CreateEdgePattern>(element.v);
        single(e.type_param, e.connection_type);
        properties(e.properties);
      }
    }
  }

  void set_items(std::vector<SetItem>& list) {
    for (SetItem& item : list) {
      if (auto* label = std::get_if<set_item::Label>(&item.v)) single(label->label_param, label->label);
      else visit_set_item_expressions(item, *this);
    }
  }

  void remove_items(std::vector<RemoveItem>& list) {
    for (RemoveItem& item : list)
      if (auto* label = std::get_if<remove_item::Label>(&item.v)) single(label->label_param, label->label);
  }

  void call(CallClause& call) { properties(call.parameters); }

 private:
  std::optional<std::string> label_text(std::string_view name) {
    auto text = resolve_label_parameter(params_, name);
    if (!text) {
      status_ = std::unexpected(std::move(text.error()));
      return std::nullopt;
    }
    return std::move(*text);
  }

  // A single optional label parameter (SET, REMOVE, label checks, a created relationship's type): taken out,
  // resolved into `label`.
  void single(std::optional<std::string>& param, std::string& label) {
    if (!param || !status_) return;
    const std::string name = std::move(*param);
    param.reset();
    if (auto text = label_text(name)) label = std::move(*text);
  }

  void node(NodePattern& n) {
    std::vector<ParamLabel> slots = std::move(n.label_params);
    n.label_params.clear();
    for (const ParamLabel& slot : slots) {
      auto text = label_text(slot.param);
      if (!text) return;
      if (n.alt_labels) {
        if (slot.slot < n.alt_labels->size()) (*n.alt_labels)[slot.slot] = *text;
        if (slot.slot == 0) n.node_type = std::move(*text);
      } else if (slot.slot == 0) {
        n.node_type = std::move(*text);
      } else if (slot.slot - 1 < n.extra_labels.size()) {
        n.extra_labels[slot.slot - 1] = std::move(*text);
      }
    }
    matchers(n.properties);
  }

  void edge(EdgePattern& e) {
    std::vector<ParamLabel> slots = std::move(e.type_params);
    e.type_params.clear();
    for (const ParamLabel& slot : slots) {
      auto text = label_text(slot.param);
      if (!text) return;
      if (e.connection_types) {
        if (slot.slot < e.connection_types->size()) (*e.connection_types)[slot.slot] = *text;
        if (slot.slot == 0) e.connection_type = std::move(*text);
      } else if (slot.slot == 0) {
        e.connection_type = std::move(*text);
      }
    }
    matchers(e.properties);
  }

  void matchers(std::optional<PropertyMatchers>& properties) {
    if (!properties || !status_) return;
    if (auto ok = check_pattern_parameters(*properties, params_); !ok) {
      status_ = std::move(ok);
      return;
    }
    for (auto& [key, matcher] : *properties)
      if (auto* computed = std::get_if<matcher::EqualsExpr>(&matcher.v)) expression(*computed->expr);
  }

  void properties(PropertyList& list) {
    for (auto& [key, value] : list) expression(value);
  }

  const param::QueryParams& params_;
  Status status_;
};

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
  Resolver resolver(params);
  resolver.clauses(clauses);
  return std::move(resolver).result();
}

}  // namespace tessel::graph::languages::cypher::semantic
