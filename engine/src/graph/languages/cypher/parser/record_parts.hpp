#pragma once

#include <type_traits>
#include <variant>

#include "graph/languages/cypher/parser/records.hpp"

// The one walk over the parts of the syntax records: which clause, expression or predicate holds which parts,
// in the order they are written. A walk hands in itself and says which parts it reads by the member functions
// it has; a part it has no function for is passed over. The walk recurses where it chooses, by calling these
// again from its own functions. `C`, `E` and `P` may be const, and the parts are handed on with the same
// constness, so a rewrite and a read walk the same places.
//
// The parts of a clause, by function:
//   patterns(std::vector<Pattern>&)     MATCH's patterns (also OPTIONAL MATCH's)
//   predicate(Predicate&)               the condition of MATCH's WHERE, of WHERE, of a filter, of WITH's WHERE
//   having(Predicate&)                  RETURN's condition on its groups
//   items(std::vector<ReturnItem>&)     RETURN's and WITH's items
//   order(std::vector<OrderItem>&)      ORDER BY's items
//   expression(Expression&)             SKIP's and LIMIT's count, UNWIND's list, LOAD CSV's source, each
//                                       expression DELETE removes, FOREACH's list
//   create_pattern(CreatePattern&)      each pattern CREATE makes, MERGE's pattern
//   set_items(std::vector<SetItem>&)    SET's items, MERGE's ON CREATE and ON MATCH items
//   remove_items(std::vector<RemoveItem>&)  REMOVE's items
//   body(std::vector<Clause>&)          FOREACH's clauses
//   nested(CypherQuery&)                a set operation's arm, a CALL { } body
//   call(CallClause&)                   a procedure CALL
// The parts of an expression and of a predicate, by function:
//   expression(Expression&), predicate(Predicate&), order(std::vector<OrderItem>&) (a window's order),
//   patterns(std::vector<Pattern>&) (COUNT { } and EXISTS), pattern(Pattern&) (a pattern comprehension), and
//   function(const std::string&) with the name of each function called. The parts a list comprehension, a
//   quantifier or reduce evaluates once per element (the filter, the mapping, the condition, the body) go to
//   per_element(Expression&) and per_element(Predicate&) when the walk has them, to expression and predicate
//   otherwise.
namespace tessel::graph::languages::cypher {

namespace record_parts_detail {

template <typename>
inline constexpr bool kUnhandled = false;

// Hands a part to the walk's function for its kind, when the walk has one.
template <typename Walk, typename Part>
void hand_expression(Walk& walk, Part& part) {
  if constexpr (requires { walk.expression(part); }) walk.expression(part);
}
template <typename Walk, typename Part>
void hand_predicate(Walk& walk, Part& part) {
  if constexpr (requires { walk.predicate(part); }) walk.predicate(part);
}
template <typename Walk, typename Part>
void hand_per_element(Walk& walk, Part& part) {
  if constexpr (requires { walk.per_element(part); }) walk.per_element(part);
  else if constexpr (std::is_same_v<std::remove_const_t<Part>, Expression>) hand_expression(walk, part);
  else hand_predicate(walk, part);
}

}  // namespace record_parts_detail

// Calls the walk's functions with the parts of the clause, in the order they are written.
template <typename C, typename Walk>
  requires std::is_same_v<std::remove_const_t<C>, Clause>
void visit_clause_parts(C& clause, Walk& walk) {
  std::visit(
      [&](auto& x) {
        using T = std::remove_const_t<std::remove_reference_t<decltype(x)>>;
        const auto where = [&](auto& w) {
          if (w) record_parts_detail::hand_predicate(walk, w->predicate);
        };
        const auto each_expression = [&](auto& e) { record_parts_detail::hand_expression(walk, e); };
        const auto items = [&](auto& list) {
          if constexpr (requires { walk.items(list); }) walk.items(list);
        };
        const auto create_pattern = [&](auto& p) {
          if constexpr (requires { walk.create_pattern(p); }) walk.create_pattern(p);
        };
        const auto set_items = [&](auto& list) {
          if constexpr (requires { walk.set_items(list); }) walk.set_items(list);
        };
        const auto nested = [&](auto& query) {
          if constexpr (requires { walk.nested(query); }) walk.nested(query);
        };
        if constexpr (std::is_same_v<T, MatchClause>) {
          if constexpr (requires { walk.patterns(x.patterns); }) walk.patterns(x.patterns);
          where(x.where_clause);
        } else if constexpr (std::is_same_v<T, OptionalMatchClause>) {
          if constexpr (requires { walk.patterns(x.match.patterns); }) walk.patterns(x.match.patterns);
          where(x.match.where_clause);
        } else if constexpr (std::is_same_v<T, WhereClause>) {
          record_parts_detail::hand_predicate(walk, x.predicate);
        } else if constexpr (std::is_same_v<T, FilterClause>) {
          record_parts_detail::hand_predicate(walk, x.where.predicate);
        } else if constexpr (std::is_same_v<T, ReturnClause>) {
          items(x.items);
          if constexpr (requires { walk.having(*x.having); }) {
            if (x.having) walk.having(*x.having);
          }
        } else if constexpr (std::is_same_v<T, WithClause>) {
          items(x.items);
          where(x.where_clause);
        } else if constexpr (std::is_same_v<T, OrderByClause>) {
          if constexpr (requires { walk.order(x.items); }) walk.order(x.items);
        } else if constexpr (std::is_same_v<T, SkipClause> || std::is_same_v<T, LimitClause>) {
          each_expression(x.count);
        } else if constexpr (std::is_same_v<T, UnwindClause>) {
          each_expression(x.expression);
        } else if constexpr (std::is_same_v<T, LoadCsvClause>) {
          each_expression(x.source);
        } else if constexpr (std::is_same_v<T, UnionClause>) {
          nested(*x.query);
        } else if constexpr (std::is_same_v<T, CallSubqueryClause>) {
          nested(*x.body);
        } else if constexpr (std::is_same_v<T, CreateClause>) {
          for (auto& p : x.patterns) create_pattern(p);
        } else if constexpr (std::is_same_v<T, SetClause>) {
          set_items(x.items);
        } else if constexpr (std::is_same_v<T, DeleteClause>) {
          for (auto& e : x.expressions) each_expression(e);
        } else if constexpr (std::is_same_v<T, MergeClause>) {
          create_pattern(x.pattern);
          if (x.on_create) set_items(*x.on_create);
          if (x.on_match) set_items(*x.on_match);
        } else if constexpr (std::is_same_v<T, ForeachClause>) {
          each_expression(x.list);
          if constexpr (requires { walk.body(x.body); }) walk.body(x.body);
        } else if constexpr (std::is_same_v<T, CallClause>) {
          if constexpr (requires { walk.call(x); }) walk.call(x);
        } else if constexpr (std::is_same_v<T, RemoveClause>) {
          if constexpr (requires { walk.remove_items(x.items); }) walk.remove_items(x.items);
        } else if constexpr (std::is_same_v<T, FinishClause> || std::is_same_v<T, SchemaCommand>) {
          // Nothing in them reads rows or calls a function.
        } else {
          static_assert(record_parts_detail::kUnhandled<T>, "every clause kind has its parts");
        }
      },
      clause.v);
}

// Hands the walk's `expression` the expressions a SET item holds, as written: a property path's index
// expressions, then the value; a map's expression. A label item holds none.
template <typename Item, typename Walk>
  requires std::is_same_v<std::remove_const_t<Item>, SetItem>
void visit_set_item_expressions(Item& item, Walk& walk) {
  if (auto* property = std::get_if<set_item::Property>(&item.v)) {
    for (auto& step : property->path)
      if (auto* index = std::get_if<Expression>(&step.v)) walk.expression(*index);
    walk.expression(property->expression);
  } else if (auto* map = std::get_if<set_item::Map>(&item.v)) {
    walk.expression(map->expression);
  }
}

// Calls the walk's functions with the parts of the expression, in the order they are written.
template <typename E, typename Walk>
  requires std::is_same_v<std::remove_const_t<E>, Expression>
void visit_expression_parts(E& e, Walk& walk) {
  std::visit(
      [&](auto& x) {
        using T = std::remove_const_t<std::remove_reference_t<decltype(x)>>;
        const auto expression = [&](auto& sub) { record_parts_detail::hand_expression(walk, sub); };
        const auto predicate = [&](auto& sub) { record_parts_detail::hand_predicate(walk, sub); };
        const auto function = [&](const std::string& name) {
          if constexpr (requires { walk.function(name); }) walk.function(name);
        };
        using namespace expr;
        if constexpr (std::is_same_v<T, FunctionCall>) {
          function(x.name);
          for (auto& a : x.args) expression(a);
        } else if constexpr (std::is_same_v<T, WindowFunction>) {
          function(x.name);
          for (auto& a : x.args) expression(a);
          for (auto& a : x.partition_by) expression(a);
          if constexpr (requires { walk.order(x.order_by); }) walk.order(x.order_by);
        } else if constexpr (std::is_same_v<T, Add> || std::is_same_v<T, Subtract> || std::is_same_v<T, Multiply> ||
                             std::is_same_v<T, Divide> || std::is_same_v<T, Modulo> || std::is_same_v<T, Concat>) {
          expression(*x.left);
          expression(*x.right);
        } else if constexpr (std::is_same_v<T, Negate> || std::is_same_v<T, expr::IsNull> ||
                             std::is_same_v<T, expr::IsNotNull>) {
          expression(*x.operand);
        } else if constexpr (std::is_same_v<T, ListLiteral>) {
          for (auto& a : x.items) expression(a);
        } else if constexpr (std::is_same_v<T, MapLiteral>) {
          for (auto& entry : x.entries) expression(entry.second);
        } else if constexpr (std::is_same_v<T, Case>) {
          if (x.operand) expression(**x.operand);
          for (auto& when : x.when_clauses) {
            if (auto* p = std::get_if<Owned<Predicate>>(&when.first.v)) predicate(**p);
            else expression(*std::get<Owned<Expression>>(when.first.v));
            expression(*when.second);
          }
          if (x.else_expr) expression(**x.else_expr);
        } else if constexpr (std::is_same_v<T, ListComprehension>) {
          expression(*x.list_expr);
          if (x.filter) record_parts_detail::hand_per_element(walk, **x.filter);
          if (x.map_expr) record_parts_detail::hand_per_element(walk, **x.map_expr);
        } else if constexpr (std::is_same_v<T, IndexAccess>) {
          expression(*x.expr);
          expression(*x.index);
        } else if constexpr (std::is_same_v<T, ListSlice>) {
          expression(*x.expr);
          if (x.start) expression(**x.start);
          if (x.end) expression(**x.end);
        } else if constexpr (std::is_same_v<T, MapProjection>) {
          for (auto& item : x.items)
            if (auto* alias = std::get_if<MapProjectionItem::Alias>(&item.v)) expression(*alias->expr);
        } else if constexpr (std::is_same_v<T, QuantifiedList>) {
          expression(*x.list_expr);
          record_parts_detail::hand_per_element(walk, *x.filter);
        } else if constexpr (std::is_same_v<T, Reduce>) {
          expression(*x.init);
          expression(*x.list_expr);
          record_parts_detail::hand_per_element(walk, *x.body);
        } else if constexpr (std::is_same_v<T, PredicateExpr>) {
          predicate(*x.predicate);
        } else if constexpr (std::is_same_v<T, ExprPropertyAccess>) {
          expression(*x.expr);
        } else if constexpr (std::is_same_v<T, CountSubquery>) {
          if constexpr (requires { walk.patterns(x.patterns); }) walk.patterns(x.patterns);
          if (x.where_clause) predicate(**x.where_clause);
        } else if constexpr (std::is_same_v<T, PatternComprehension>) {
          if constexpr (requires { walk.pattern(*x.pattern); }) walk.pattern(*x.pattern);
          if (x.where_clause) predicate(**x.where_clause);
          expression(*x.map_expr);
        } else if constexpr (std::is_same_v<T, PropertyAccess> || std::is_same_v<T, Variable> ||
                             std::is_same_v<T, Literal> || std::is_same_v<T, Star> || std::is_same_v<T, Parameter>) {
          // Leaves.
        } else {
          static_assert(record_parts_detail::kUnhandled<T>, "every expression kind has its parts");
        }
      },
      e.v);
}

// Calls the walk's functions with the parts of the predicate, in the order they are written.
template <typename P, typename Walk>
  requires std::is_same_v<std::remove_const_t<P>, Predicate>
void visit_predicate_parts(P& p, Walk& walk) {
  std::visit(
      [&](auto& x) {
        using T = std::remove_const_t<std::remove_reference_t<decltype(x)>>;
        const auto expression = [&](auto& sub) { record_parts_detail::hand_expression(walk, sub); };
        const auto predicate = [&](auto& sub) { record_parts_detail::hand_predicate(walk, sub); };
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
          for (auto& e : x.list) expression(e);
        } else if constexpr (std::is_same_v<T, StartsWith> || std::is_same_v<T, EndsWith> ||
                             std::is_same_v<T, Contains>) {
          expression(*x.expr);
          expression(*x.pattern);
        } else if constexpr (std::is_same_v<T, Exists>) {
          if constexpr (requires { walk.patterns(x.patterns); }) walk.patterns(x.patterns);
          if (x.where_clause) predicate(**x.where_clause);
        } else if constexpr (std::is_same_v<T, InExpression>) {
          expression(*x.expr);
          expression(*x.list_expr);
        } else if constexpr (std::is_same_v<T, LabelCheck>) {
          // Tests a label of a node some pattern bound.
        } else {
          static_assert(record_parts_detail::kUnhandled<T>, "every predicate kind has its parts");
        }
      },
      p.v);
}

}  // namespace tessel::graph::languages::cypher
