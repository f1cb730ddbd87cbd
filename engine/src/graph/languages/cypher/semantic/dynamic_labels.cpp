#include "graph/languages/cypher/semantic/dynamic_labels.hpp"

#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "graph/languages/cypher/parser/syntax_walk.hpp"

namespace tessel::graph::languages::cypher::semantic {

namespace {

using Status = std::expected<void, error::EngineError>;

error::EngineError execution_error(std::string message) {
  return error::EngineError(error::variant::CypherExecution{std::move(message), std::nullopt});
}

// A record as the walk reaches it: writable where the walk puts the texts in, read-only where it only looks
// for a label parameter.
template <bool kRewrite, typename T>
using Part = std::conditional_t<kRewrite, T, const T>;

// Puts the parameters' texts into every label and type field a parameter stands in (`kRewrite`), or only finds
// whether there is one, checking the pattern parameters on the way as the rewrite does. The records are walked by
// the shared walk (syntax_walk.hpp), so a pattern or a label test is reached wherever an expression may hold one;
// the first failure, or in the finding walk the first label parameter, ends the walk. The slot setters take
// `auto` so that they are made only where the walk writes.
template <bool kRewrite>
class Resolver {
 public:
  template <typename T>
  using P = Part<kRewrite, T>;

  explicit Resolver(const param::QueryParams& params) : params_(params) {}

  Status result() && { return std::move(status_); }
  bool found() const { return found_; }

  // The hooks of the shared walk.
  bool stopped() const { return done(); }

  bool enter_predicate(P<Predicate>& p) {
    auto* check = std::get_if<pred::LabelCheck>(&p.v);
    if (check == nullptr) return true;
    single(check->label_param, check->label);
    return false;
  }

  void node(P<NodePattern>& n) {
    if (done()) return;
    if (!take_slots(n.label_params, [&](const ParamLabel& slot, auto text) {
          if (n.alt_labels) {
            if (slot.slot < n.alt_labels->size()) (*n.alt_labels)[slot.slot] = text;
            if (slot.slot == 0) n.node_type = std::move(text);
          } else if (slot.slot == 0) {
            n.node_type = std::move(text);
          } else if (slot.slot - 1 < n.extra_labels.size()) {
            n.extra_labels[slot.slot - 1] = std::move(text);
          }
        }))
      return;
    matchers(n.properties);
  }

  void edge(P<EdgePattern>& e) {
    if (done()) return;
    if (!take_slots(e.type_params, [&](const ParamLabel& slot, auto text) {
          if (e.connection_types) {
            if (slot.slot < e.connection_types->size()) (*e.connection_types)[slot.slot] = text;
            if (slot.slot == 0) e.connection_type = std::move(text);
          } else if (slot.slot == 0) {
            e.connection_type = std::move(text);
          }
        }))
      return;
    matchers(e.properties);
  }

  void created_node(P<CreateNodePattern>& n) {
    if (done()) return;
    take_slots(n.label_params, [&](const ParamLabel& slot, auto text) {
      if (slot.slot == 0) n.label = std::move(text);
      else if (slot.slot - 1 < n.extra_labels.size()) n.extra_labels[slot.slot - 1] = std::move(text);
    });
  }

  void created_edge(P<CreateEdgePattern>& e) { single(e.type_param, e.connection_type); }

  void set_item(P<SetItem>& item) {
    if (auto* label = std::get_if<set_item::Label>(&item.v)) single(label->label_param, label->label);
  }

  void remove_item(P<RemoveItem>& item) {
    if (auto* label = std::get_if<remove_item::Label>(&item.v)) single(label->label_param, label->label);
  }

 private:
  bool done() const { return !status_ || found_; }

  std::optional<std::string> label_text(std::string_view name) {
    auto text = resolve_label_parameter(params_, name);
    if (!text) {
      status_ = std::unexpected(std::move(text.error()));
      return std::nullopt;
    }
    return std::move(*text);
  }

  // Takes the parameter slots out and hands each slot's text to `put`; false when a parameter fails. The
  // finding walk only notes that there are slots.
  template <typename Put>
  bool take_slots(P<std::vector<ParamLabel>>& params, Put put) {
    if constexpr (!kRewrite) {
      found_ = found_ || !params.empty();
      return !found_;
    } else {
      std::vector<ParamLabel> slots = std::move(params);
      params.clear();
      for (const ParamLabel& slot : slots) {
        auto text = label_text(slot.param);
        if (!text) return false;
        put(slot, std::move(*text));
      }
      return true;
    }
  }

  // A single optional label parameter (SET, REMOVE, label checks, a created relationship's type): taken out,
  // resolved into `label`.
  void single(P<std::optional<std::string>>& param, P<std::string>& label) {
    if (!param || done()) return;
    if constexpr (!kRewrite) {
      found_ = true;
    } else {
      const std::string name = std::move(*param);
      param.reset();
      if (auto text = label_text(name)) label = std::move(*text);
    }
  }

  // The pattern parameters a property map reads must all be given; its computed values are walked after.
  void matchers(P<std::optional<PropertyMatchers>>& properties) {
    if (!properties || done()) return;
    if (auto ok = check_pattern_parameters(*properties, params_); !ok) status_ = std::move(ok);
  }

  const param::QueryParams& params_;
  Status status_;
  bool found_ = false;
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
  Resolver<true> resolver(params);
  SyntaxWalk<Resolver<true>, true>(resolver).clauses(clauses);
  return std::move(resolver).result();
}

std::expected<bool, error::EngineError> has_label_parameters(const std::vector<Clause>& clauses,
                                                             const param::QueryParams& params) {
  Resolver<false> finder(params);
  SyntaxWalk<Resolver<false>>(finder).clauses(clauses);
  const bool found = finder.found();
  if (auto ok = std::move(finder).result(); !ok) return std::unexpected(std::move(ok.error()));
  return found;
}

}  // namespace tessel::graph::languages::cypher::semantic
