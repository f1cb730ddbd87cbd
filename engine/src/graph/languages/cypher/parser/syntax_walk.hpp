#pragma once

#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "graph/languages/cypher/parser/record_parts.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/parser/stack_guard.hpp"

// The walk through every part of a statement's syntax records, down to the leaves: the clauses, the expressions
// and predicates they hold, patterns and their property maps (in MATCH, EXISTS, COUNT { } and pattern
// comprehensions alike), what CREATE and MERGE make, SET's items, a procedure call's arguments, FOREACH's
// clauses, set-operation arms and CALL { } bodies. Which record holds which part is record_parts.hpp's; this
// walk recurses through all of them, so a new form is added there and every walk built on this one reaches it.
//
// A walk says what it does at the places that matter to it by the hooks it has; each is optional:
//   bool stopped()                          the walk ends early once this holds (checked before each clause,
//                                           expression and predicate)
//   bool enter_expression(Expression&)      before an expression's parts; false passes over them
//   bool enter_predicate(Predicate&)        the same for a predicate
//   void function(const std::string&)       the name of each function called
//   void pattern(Pattern&)                  each pattern matched, before its elements
//   void node(NodePattern&)                 each node a pattern matches, before its property map
//   void edge(EdgePattern&)                 each relationship a pattern matches, before its property map
//   void created_pattern(CreatePattern&)    each pattern CREATE or MERGE makes, before its elements
//   void created_node(CreateNodePattern&)   each node CREATE or MERGE makes, before its properties
//   void created_edge(CreateEdgePattern&)   each relationship CREATE or MERGE makes, before its properties
//   void set_item(SetItem&)                 each SET item (also MERGE's ON CREATE and ON MATCH), before its
//                                           expressions
//   void remove_item(RemoveItem&)           each REMOVE item
//   void call(CallClause&)                  a procedure call, before its arguments
//   bool enters_nested()                    whether set-operation arms and CALL { } bodies are walked (they are
//                                           when the hook is missing)
//   void item(ReturnItem&, Descend)         around each RETURN or WITH item; `descend()` walks its expression
//   static constexpr bool kGuardsStack      when true, an expression, a predicate, a FOREACH body or a nested
//                                           query met with the stack short is walked on a fresh stack segment
//                                           (clauses nest only through the last two)
// With `kRewrite` the records and the hooks' arguments are writable; without, they are const.
namespace tessel::graph::languages::cypher {

template <typename Hooks, bool kRewrite = false>
class SyntaxWalk {
 public:
  template <typename T>
  using P = std::conditional_t<kRewrite, T, const T>;

  explicit SyntaxWalk(Hooks& hooks) : hooks_(hooks) {}

  void clauses(P<std::vector<Clause>>& list) {
    for (P<Clause>& c : list) {
      if (stopped()) return;
      clause(c);
    }
  }

  void clause(P<Clause>& c) { visit_clause_parts(c, *this); }

  void expression(P<Expression>& e) {
    if (stopped() || guarded([&] { expression(e); })) return;
    if constexpr (requires { hooks_.enter_expression(e); }) {
      if (!hooks_.enter_expression(e)) return;
    }
    visit_expression_parts(e, *this);
  }

  void predicate(P<Predicate>& p) {
    if (stopped() || guarded([&] { predicate(p); })) return;
    if constexpr (requires { hooks_.enter_predicate(p); }) {
      if (!hooks_.enter_predicate(p)) return;
    }
    visit_predicate_parts(p, *this);
  }

  // The values of a property list: a created element's properties, a call's arguments.
  void properties(P<PropertyList>& list) {
    for (auto& [key, value] : list) expression(value);
  }

  void patterns(P<std::vector<Pattern>>& list) {
    for (P<Pattern>& p : list) pattern(p);
  }

  void pattern(P<Pattern>& p) {
    if constexpr (requires { hooks_.pattern(p); }) hooks_.pattern(p);
    for (P<PatternElement>& element : p.elements) {
      std::visit(
          [this](auto& x) {
            using T = std::remove_const_t<std::remove_reference_t<decltype(x)>>;
            if constexpr (std::is_same_v<T, NodePattern>) {
              if constexpr (requires { hooks_.node(x); }) hooks_.node(x);
            } else {
              if constexpr (requires { hooks_.edge(x); }) hooks_.edge(x);
            }
            if (!x.properties) return;
            for (auto& [key, m] : *x.properties)
              if (auto* computed = std::get_if<matcher::EqualsExpr>(&m.v)) expression(*computed->expr);
          },
          element.v);
    }
  }

  // The parts the clause, expression and predicate forms hand on (record_parts.hpp).
  void having(P<Predicate>& p) { predicate(p); }

  void items(P<std::vector<ReturnItem>>& list) {
    for (P<ReturnItem>& item : list) {
      if constexpr (requires { hooks_.item(item, [] {}); }) {
        hooks_.item(item, [&] { expression(item.expression); });
      } else {
        expression(item.expression);
      }
    }
  }

  void order(P<std::vector<OrderItem>>& list) {
    for (P<OrderItem>& item : list) expression(*item.expression);
  }

  void create_pattern(P<CreatePattern>& pattern) {
    if constexpr (requires { hooks_.created_pattern(pattern); }) hooks_.created_pattern(pattern);
    for (P<CreateElement>& element : pattern.elements) {
      std::visit(
          [this](auto& x) {
            using T = std::remove_const_t<std::remove_reference_t<decltype(x)>>;
            if constexpr (std::is_same_v<T, CreateNodePattern>) {
              if constexpr (requires { hooks_.created_node(x); }) hooks_.created_node(x);
            } else {
              if constexpr (requires { hooks_.created_edge(x); }) hooks_.created_edge(x);
            }
            properties(x.properties);
          },
          element.v);
    }
  }

  void set_items(P<std::vector<SetItem>>& list) {
    for (P<SetItem>& item : list) {
      if constexpr (requires { hooks_.set_item(item); }) hooks_.set_item(item);
      visit_set_item_expressions(item, *this);
    }
  }

  void remove_items(P<std::vector<RemoveItem>>& list) {
    if constexpr (requires { hooks_.remove_item(list.front()); }) {
      for (P<RemoveItem>& item : list) hooks_.remove_item(item);
    }
  }

  void body(P<std::vector<Clause>>& list) {
    if (guarded([&] { body(list); })) return;
    clauses(list);
  }

  void nested(P<CypherQuery>& query) {
    if constexpr (requires { hooks_.enters_nested(); }) {
      if (!hooks_.enters_nested()) return;
    }
    if (guarded([&] { nested(query); })) return;
    clauses(query.clauses);
  }

  void call(P<CallClause>& x) {
    if constexpr (requires { hooks_.call(x); }) hooks_.call(x);
    properties(x.parameters);
  }

  void function(const std::string& name) {
    if constexpr (requires { hooks_.function(name); }) hooks_.function(name);
  }

 private:
  bool stopped() const {
    if constexpr (requires { hooks_.stopped(); }) return hooks_.stopped();
    else return false;
  }

  // Reruns the step on a fresh stack segment when the hooks ask for it and the stack is short.
  template <typename F>
  bool guarded(F&& again) {
    if constexpr (requires { requires Hooks::kGuardsStack; }) return rerun_on_fresh_stack(again);
    else return false;
  }

  Hooks& hooks_;
};

}  // namespace tessel::graph::languages::cypher
