#include "graph/languages/cypher/valid_time_guards/valid_time_walks.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <type_traits>

#include "graph/languages/cypher/ascii_words.hpp"
#include "graph/languages/cypher/parser/stack_guard.hpp"
#include "graph/languages/cypher/procedure_valid_time_class.hpp"

namespace tessel::graph::languages::cypher::valid_time_guards {

namespace {

template <typename>
inline constexpr bool kUnhandled = false;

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

class Traversal {
 public:
  explicit Traversal(WalkHooks& hooks) : hooks_(hooks) {}

  void clauses(const std::vector<Clause>& list) {
    for (const Clause& c : list) clause(c);
  }

  void clause(const Clause& c) {
    if (rerun_on_fresh_stack([&] { clause(c); })) return;
    std::visit([&](const auto& x) { clause_kind(x); }, c.v);
  }

  void expression(const Expression& e) {
    if (rerun_on_fresh_stack([&] { expression(e); })) return;
    std::visit([&](const auto& x) { expression_kind(x); }, e.v);
  }

  void predicate(const Predicate& p) {
    if (rerun_on_fresh_stack([&] { predicate(p); })) return;
    std::visit([&](const auto& x) { predicate_kind(x); }, p.v);
  }

 private:
  void query(const CypherQuery& q) {
    if (hooks_.enters_nested()) clauses(q.clauses);
  }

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

  void matchers(const PropertyMatchers& list) {
    for (const auto& [key, m] : list) matcher(m);
  }

  void matcher(const PropertyMatcher& m) {
    if (const auto* e = std::get_if<matcher::EqualsExpr>(&m.v)) expression(*e->expr);
  }

  void where(const std::optional<WhereClause>& w) {
    if (w) predicate(w->predicate);
  }

  void items(const std::vector<ReturnItem>& list) {
    for (const ReturnItem& item : list) expression(item.expression);
  }

  void properties(const PropertyList& list) {
    for (const auto& [key, value] : list) expression(value);
  }

  void create_pattern(const CreatePattern& p) {
    for (const CreateElement& element : p.elements) {
      if (const auto* node = std::get_if<CreateNodePattern>(&element.v)) properties(node->properties);
      else properties(std::get<CreateEdgePattern>(element.v).properties);
    }
  }

  void set_items(const std::vector<SetItem>& list) {
    for (const SetItem& item : list) {
      if (const auto* p = std::get_if<set_item::Property>(&item.v)) {
        for (const SetPathStep& step : p->path)
          if (const auto* index = std::get_if<Expression>(&step.v)) expression(*index);
        expression(p->expression);
      } else if (const auto* m = std::get_if<set_item::Map>(&item.v)) {
        expression(m->expression);
      }
    }
  }

  void order(const std::vector<OrderItem>& list) {
    for (const OrderItem& item : list) expression(*item.expression);
  }

  template <typename T>
  void clause_kind(const T& x) {
    if constexpr (std::is_same_v<T, MatchClause>) {
      patterns(x.patterns);
      where(x.where_clause);
    } else if constexpr (std::is_same_v<T, OptionalMatchClause>) {
      clause_kind(x.match);
    } else if constexpr (std::is_same_v<T, WhereClause>) {
      predicate(x.predicate);
    } else if constexpr (std::is_same_v<T, FilterClause>) {
      predicate(x.where.predicate);
    } else if constexpr (std::is_same_v<T, ReturnClause>) {
      items(x.items);
      if (x.having) predicate(*x.having);
    } else if constexpr (std::is_same_v<T, WithClause>) {
      items(x.items);
      where(x.where_clause);
    } else if constexpr (std::is_same_v<T, OrderByClause>) {
      order(x.items);
    } else if constexpr (std::is_same_v<T, SkipClause> || std::is_same_v<T, LimitClause>) {
      expression(x.count);
    } else if constexpr (std::is_same_v<T, UnwindClause>) {
      expression(x.expression);
    } else if constexpr (std::is_same_v<T, LoadCsvClause>) {
      expression(x.source);
    } else if constexpr (std::is_same_v<T, UnionClause>) {
      query(*x.query);
    } else if constexpr (std::is_same_v<T, CallSubqueryClause>) {
      query(*x.body);
    } else if constexpr (std::is_same_v<T, CreateClause>) {
      for (const CreatePattern& p : x.patterns) create_pattern(p);
    } else if constexpr (std::is_same_v<T, SetClause>) {
      set_items(x.items);
    } else if constexpr (std::is_same_v<T, DeleteClause>) {
      for (const Expression& e : x.expressions) expression(e);
    } else if constexpr (std::is_same_v<T, MergeClause>) {
      create_pattern(x.pattern);
      if (x.on_create) set_items(*x.on_create);
      if (x.on_match) set_items(*x.on_match);
    } else if constexpr (std::is_same_v<T, ForeachClause>) {
      expression(x.list);
      clauses(x.body);
    } else if constexpr (std::is_same_v<T, CallClause>) {
      hooks_.procedure(x.procedure_name);
      properties(x.parameters);
    } else if constexpr (std::is_same_v<T, FinishClause> || std::is_same_v<T, RemoveClause> ||
                         std::is_same_v<T, SchemaCommand>) {
      // Nothing in them reads rows or calls a function.
    } else {
      static_assert(kUnhandled<T>, "every clause kind is walked");
    }
  }

  template <typename T>
  void expression_kind(const T& x) {
    using namespace expr;
    if constexpr (std::is_same_v<T, FunctionCall>) {
      hooks_.function(x.name);
      for (const Expression& a : x.args) expression(a);
    } else if constexpr (std::is_same_v<T, WindowFunction>) {
      hooks_.function(x.name);
      for (const Expression& a : x.args) expression(a);
      for (const Expression& a : x.partition_by) expression(a);
      order(x.order_by);
    } else if constexpr (std::is_same_v<T, Add> || std::is_same_v<T, Subtract> || std::is_same_v<T, Multiply> ||
                         std::is_same_v<T, Divide> || std::is_same_v<T, Modulo> || std::is_same_v<T, Concat>) {
      expression(*x.left);
      expression(*x.right);
    } else if constexpr (std::is_same_v<T, Negate> || std::is_same_v<T, expr::IsNull> ||
                         std::is_same_v<T, expr::IsNotNull>) {
      expression(*x.operand);
    } else if constexpr (std::is_same_v<T, ListLiteral>) {
      for (const Expression& a : x.items) expression(a);
    } else if constexpr (std::is_same_v<T, MapLiteral>) {
      for (const auto& [key, value] : x.entries) expression(value);
    } else if constexpr (std::is_same_v<T, Case>) {
      if (x.operand) expression(**x.operand);
      for (const auto& [condition, value] : x.when_clauses) {
        if (const auto* p = std::get_if<Owned<Predicate>>(&condition.v)) predicate(**p);
        else expression(*std::get<Owned<Expression>>(condition.v));
        expression(*value);
      }
      if (x.else_expr) expression(**x.else_expr);
    } else if constexpr (std::is_same_v<T, ListComprehension>) {
      expression(*x.list_expr);
      if (x.filter) predicate(**x.filter);
      if (x.map_expr) expression(**x.map_expr);
    } else if constexpr (std::is_same_v<T, IndexAccess>) {
      expression(*x.expr);
      expression(*x.index);
    } else if constexpr (std::is_same_v<T, ListSlice>) {
      expression(*x.expr);
      if (x.start) expression(**x.start);
      if (x.end) expression(**x.end);
    } else if constexpr (std::is_same_v<T, MapProjection>) {
      for (const MapProjectionItem& item : x.items)
        if (const auto* alias = std::get_if<MapProjectionItem::Alias>(&item.v)) expression(*alias->expr);
    } else if constexpr (std::is_same_v<T, QuantifiedList>) {
      expression(*x.list_expr);
      predicate(*x.filter);
    } else if constexpr (std::is_same_v<T, Reduce>) {
      expression(*x.init);
      expression(*x.list_expr);
      expression(*x.body);
    } else if constexpr (std::is_same_v<T, PredicateExpr>) {
      predicate(*x.predicate);
    } else if constexpr (std::is_same_v<T, ExprPropertyAccess>) {
      expression(*x.expr);
    } else if constexpr (std::is_same_v<T, CountSubquery>) {
      patterns(x.patterns);
      if (x.where_clause) predicate(**x.where_clause);
    } else if constexpr (std::is_same_v<T, PatternComprehension>) {
      pattern(*x.pattern);
      if (x.where_clause) predicate(**x.where_clause);
      expression(*x.map_expr);
    } else if constexpr (std::is_same_v<T, PropertyAccess> || std::is_same_v<T, Variable> ||
                         std::is_same_v<T, Literal> || std::is_same_v<T, Star> || std::is_same_v<T, Parameter>) {
      // Leaves.
    } else {
      static_assert(kUnhandled<T>, "every expression kind is walked");
    }
  }

  template <typename T>
  void predicate_kind(const T& x) {
    using namespace pred;
    if constexpr (std::is_same_v<T, Comparison>) {
      expression(*x.left);
      expression(*x.right);
    } else if constexpr (std::is_same_v<T, And> || std::is_same_v<T, Or> || std::is_same_v<T, Xor>) {
      predicate(*x.left);
      predicate(*x.right);
    } else if constexpr (std::is_same_v<T, Not>) {
      predicate(*x.operand);
    } else if constexpr (std::is_same_v<T, pred::IsNull> || std::is_same_v<T, pred::IsNotNull>) {
      expression(*x.operand);
    } else if constexpr (std::is_same_v<T, In>) {
      expression(*x.expr);
      for (const Expression& e : x.list) expression(e);
    } else if constexpr (std::is_same_v<T, StartsWith> || std::is_same_v<T, EndsWith> ||
                         std::is_same_v<T, Contains>) {
      expression(*x.expr);
      expression(*x.pattern);
    } else if constexpr (std::is_same_v<T, Exists>) {
      patterns(x.patterns);
      if (x.where_clause) predicate(**x.where_clause);
    } else if constexpr (std::is_same_v<T, InExpression>) {
      expression(*x.expr);
      expression(*x.list_expr);
    } else if constexpr (std::is_same_v<T, LabelCheck>) {
      // Tests a label of a node some pattern bound.
    } else {
      static_assert(kUnhandled<T>, "every predicate kind is walked");
    }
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
