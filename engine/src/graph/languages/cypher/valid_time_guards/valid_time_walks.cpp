#include "graph/languages/cypher/valid_time_guards/valid_time_walks.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "graph/languages/cypher/ascii_words.hpp"
#include "graph/languages/cypher/parser/record_parts.hpp"
#include "graph/languages/cypher/parser/stack_guard.hpp"
#include "graph/languages/cypher/procedure_valid_time_class.hpp"

namespace tessel::graph::languages::cypher::valid_time_guards {

namespace {

// Functions that read a node's relationships straight from storage, so no row filter can hide a relationship
// from them.
constexpr std::array<std::string_view, 4> kBlockedFunctions = {"degree", "indegree", "outdegree",
                                                               "shortest_path_length"};

// What one walk does at the elements that matter to it; the traversal itself is shared, so both walks reach
// the same places.
class WalkHooks {
 public:
  virtual ~WalkHooks() = default;
  virtual void node(const NodePattern& node) = 0;
  virtual void edge(const EdgePattern& edge) = 0;
  virtual void function(const std::string& name) = 0;
  virtual void procedure(const std::string& name) = 0;
  // Whether the walk goes on into a UNION arm or a CALL { } body.
  virtual bool enters_nested() const = 0;
};

// The walk over every part of a statement that reads rows or calls a function; which record holds which part
// is the shared walk's (record_parts.hpp), and the hooks see the elements that matter.
class Traversal {
 public:
  explicit Traversal(WalkHooks& hooks) : hooks_(hooks) {}

  void clauses(const std::vector<Clause>& list) {
    for (const Clause& c : list) clause(c);
  }

  void clause(const Clause& c) {
    if (rerun_on_fresh_stack([&] { clause(c); })) return;
    visit_clause_parts(c, *this);
  }

  void expression(const Expression& e) {
    if (rerun_on_fresh_stack([&] { expression(e); })) return;
    visit_expression_parts(e, *this);
  }

  void predicate(const Predicate& p) {
    if (rerun_on_fresh_stack([&] { predicate(p); })) return;
    visit_predicate_parts(p, *this);
  }

  // The parts the shared walk hands on.
  void nested(const CypherQuery& q) {
    if (hooks_.enters_nested()) clauses(q.clauses);
  }

  void body(const std::vector<Clause>& list) { clauses(list); }

  void pattern(const Pattern& p) {
    for (const PatternElement& element : p.elements) {
      if (const auto* node = std::get_if<NodePattern>(&element.v)) {
        hooks_.node(*node);
        if (node->properties) matchers(*node->properties);
      } else {
        const auto& edge = std::get<EdgePattern>(element.v);
        hooks_.edge(edge);
        if (edge.properties) matchers(*edge.properties);
      }
    }
  }

  void patterns(const std::vector<Pattern>& list) {
    for (const Pattern& p : list) pattern(p);
  }

  void having(const Predicate& p) { predicate(p); }

  void items(const std::vector<ReturnItem>& list) {
    for (const ReturnItem& item : list) expression(item.expression);
  }

  void create_pattern(const CreatePattern& p) {
    for (const CreateElement& element : p.elements) {
      if (const auto* node = std::get_if<CreateNodePattern>(&element.v)) properties(node->properties);
      else properties(std::get<CreateEdgePattern>(element.v).properties);
    }
  }

  void set_items(const std::vector<SetItem>& list) {
    for (const SetItem& item : list) visit_set_item_expressions(item, *this);
  }

  void order(const std::vector<OrderItem>& list) {
    for (const OrderItem& item : list) expression(*item.expression);
  }

  void call(const CallClause& x) {
    hooks_.procedure(x.procedure_name);
    properties(x.parameters);
  }

  void function(const std::string& name) { hooks_.function(name); }

 private:
  void matchers(const PropertyMatchers& list) {
    for (const auto& [key, m] : list) matcher(m);
  }

  void matcher(const PropertyMatcher& m) {
    if (const auto* e = std::get_if<matcher::EqualsExpr>(&m.v)) expression(*e->expr);
  }

  void properties(const PropertyList& list) {
    for (const auto& [key, value] : list) expression(value);
  }

  WalkHooks& hooks_;
};

class BlockerHooks final : public WalkHooks {
 public:
  explicit BlockerHooks(GuardWalk& walk) : walk_(walk) {}

  void node(const NodePattern& node) override {
    StatementReach& reach = walk_.reach;
    bool labelled = !node.extra_labels.empty();
    if (node.alt_labels) {
      for (const std::string& label : *node.alt_labels) reach.labels.insert(label);
      labelled = labelled || !node.alt_labels->empty();
    } else if (node.node_type) {
      reach.labels.insert(*node.node_type);
      labelled = true;
    }
    for (const std::string& label : node.extra_labels) reach.labels.insert(label);
    if (!labelled || !node.label_params.empty()) reach.any_label = true;
  }

  void edge(const EdgePattern& edge) override {
    StatementReach& reach = walk_.reach;
    // The nodes a longer walk passes through may carry any label.
    if (edge.var_length && edge.var_length->second > 1) reach.any_label = true;
    bool typed = false;
    if (edge.connection_types) {
      for (const std::string& type : *edge.connection_types) reach.types.insert(type);
      typed = !edge.connection_types->empty();
    } else if (edge.connection_type) {
      reach.types.insert(*edge.connection_type);
      typed = true;
    }
    if (!typed || !edge.type_params.empty()) reach.any_type = true;
  }

  void function(const std::string& name) override {
    if (walk_.blocked_function) return;
    if (std::any_of(kBlockedFunctions.begin(), kBlockedFunctions.end(),
                    [&](std::string_view blocked) { return ascii_iequals(name, blocked); }))
      walk_.blocked_function = name;
  }

  void procedure(const std::string& name) override {
    switch (procedure_valid_time_class(name)) {
      case ProcedureValidTimeClass::Metadata: break;
      case ProcedureValidTimeClass::WholeGraph:
        walk_.reach.any_label = true;
        walk_.reach.any_type = true;
        break;
      case ProcedureValidTimeClass::Unaware:
        if (!walk_.blocked_procedure) walk_.blocked_procedure = name;
        break;
    }
  }

  bool enters_nested() const override { return false; }

 private:
  GuardWalk& walk_;
};

class UsageHooks final : public WalkHooks {
 public:
  explicit UsageHooks(ValidAtUsage& usage) : usage_(usage) {}

  void node(const NodePattern&) override {}
  void edge(const EdgePattern&) override {}
  void function(const std::string& name) override {
    if (ascii_iequals(name, "valid_at") || ascii_iequals(name, "valid_during")) usage_.uses_valid_at = true;
  }
  void procedure(const std::string& name) override {
    if (procedure_valid_time_class(name) == ProcedureValidTimeClass::Unaware) usage_.uses_unaware_procedure = true;
  }
  bool enters_nested() const override { return true; }

 private:
  ValidAtUsage& usage_;
};

}  // namespace

void clause_valid_time_blocker(const Clause& clause, GuardWalk& walk) {
  BlockerHooks hooks(walk);
  Traversal(hooks).clause(clause);
}

void expression_valid_time_blocker(const Expression& expression, GuardWalk& walk) {
  BlockerHooks hooks(walk);
  Traversal(hooks).expression(expression);
}

void clause_valid_at_usage(const Clause& clause, ValidAtUsage& usage) {
  UsageHooks hooks(usage);
  Traversal(hooks).clause(clause);
}

}  // namespace tessel::graph::languages::cypher::valid_time_guards
