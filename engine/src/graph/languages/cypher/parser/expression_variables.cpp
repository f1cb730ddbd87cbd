/*
 * Walks an expression or condition tree and adds to the caller's set the names it reads from its
 * row. Every entry point but the last builds a short-lived walker that dispatches on the form a
 * node holds and recurses, so expressions and conditions can nest in each other. The walker keeps
 * a stack of names bound by enclosing forms, and a name on that stack is not reported. It also
 * raises a flag at forms that read past the row. The last entry point needs no walker, since it
 * lists only the names written on a pattern's elements.
 */
#include "graph/languages/cypher/parser/expression_variables.hpp"

#include <algorithm>
#include <span>
#include <type_traits>
#include <variant>
#include <vector>

#include "graph/languages/cypher/parser/predicate_parts.hpp"
#include "graph/languages/cypher/parser/subexpressions.hpp"

namespace tessel::graph::languages::cypher {

namespace {

// The forms whose reads are exactly those of their direct sub-expressions.
template <typename T>
constexpr bool kReadsThroughChildren =
    kIsArithmeticBinary<T> || std::is_same_v<T, expr::Negate> || std::is_same_v<T, expr::IsNull> ||
    std::is_same_v<T, expr::IsNotNull> || std::is_same_v<T, expr::FunctionCall> ||
    std::is_same_v<T, expr::ListLiteral> || std::is_same_v<T, expr::MapLiteral> ||
    std::is_same_v<T, expr::IndexAccess> || std::is_same_v<T, expr::ListSlice> ||
    std::is_same_v<T, expr::ExprPropertyAccess>;

// One walk, holding the names the enclosing forms bind for their elements: a name among them is the element,
// not the row's variable.
class FreeVariables {
 public:
  // Holds `names` by reference and `scope` by pointer, so both must outlive the walk. Names are
  // added to what the set already holds.
  explicit FreeVariables(std::set<std::string>& names, const std::set<std::string, std::less<>>* scope = nullptr)
      : names_(names), scope_(scope) {}

  // The whole expression goes along with its alternative because for_each_subexpression takes the
  // expression, not the form.
  void expression(const Expression& e) {
    std::visit([&](const auto& x) { form(x, e); }, e.v);
  }

  // Meaningful only after the walk: the flag starts false and is never lowered once raised.
  bool beyond_row() const { return beyond_row_; }

  // EXISTS returns early because its condition must be walked while the names its patterns bind
  // are on the stack. A label check keeps its variable as a plain name, not as an expression, so
  // it is read by hand before the general walk over the parts.
  void predicate(const Predicate& p) {
    if (const auto* exists = std::get_if<pred::Exists>(&p.v)) {
      beyond_row_ = true;
      subquery(exists->patterns, [&] {
        if (exists->where_clause) predicate(**exists->where_clause);
      });
      return;
    }
    if (const auto* check = std::get_if<pred::LabelCheck>(&p.v)) read(check->variable);
    for_each_predicate_part(
        p, [&](const Expression& e) { expression(e); }, [&](const Predicate& nested) { predicate(nested); });
  }

 private:
  // For `[x IN xs WHERE x > y]` this reports xs and y, while x is found in `local_` and dropped.
  void read(const std::string& name) {
    if (std::find(local_.begin(), local_.end(), name) == local_.end()) names_.insert(name);
  }

  // Only the values are looked at, never the property keys. A matcher of a kind not listed here
  // adds no name.
  void matchers(const std::optional<PropertyMatchers>& properties) {
    if (!properties) return;
    for (const auto& [key, matcher] : *properties) {
      if (const auto* var = std::get_if<matcher::EqualsVar>(&matcher.v)) read(var->name);
      else if (const auto* prop = std::get_if<matcher::EqualsNodeProp>(&matcher.v)) read(prop->var);
      else if (const auto* computed = std::get_if<matcher::EqualsExpr>(&matcher.v)) expression(*computed->expr);
    }
  }

  // A subquery's pattern name reads the row's variable unless the scope is known and does not hold it: it is
  // then the subquery's own, and joins `own` for the rest of the subquery.
  void pattern_name(const std::optional<std::string>& name, std::vector<std::string>& own) {
    if (!name) return;
    // With a scope of {a}, the pattern `(a)-[r]->(b)` reads a and puts r and b in `own`. With no
    // scope, all three count as reads.
    if (scope_ == nullptr || scope_->contains(*name)) read(*name);
    else own.push_back(*name);
  }

  void pattern(const Pattern& p, std::vector<std::string>& own) {
    for (const PatternElement& element : p.elements) {
      if (const auto* node = std::get_if<NodePattern>(&element.v)) {
        pattern_name(node->variable, own);
        matchers(node->properties);
      } else {
        // Anything that is not a node is taken to be a relationship; std::get would throw on a
        // third kind of element.
        const auto& edge = std::get<EdgePattern>(element.v);
        pattern_name(edge.variable, own);
        matchers(edge.properties);
      }
    }
  }

  // Walks `within` with `bound` standing for the form's own elements.
  template <typename Within>
  void binding(std::initializer_list<const std::string*> bound, Within within) {
    // Cutting back to the saved depth, rather than erasing by name, keeps shadowing right: if an
    // inner form binds x again, the stack holds x twice inside it and once after it.
    const std::size_t depth = local_.size();
    for (const std::string* name : bound) local_.push_back(*name);
    within();
    local_.resize(depth);
  }

  // Walks the patterns of a subquery, then `within` with the names the patterns bind of their own.
  template <typename Within>
  void subquery(std::span<const Pattern> patterns, Within within) {
    const std::size_t depth = local_.size();
    std::vector<std::string> own;
    for (const Pattern& p : patterns) pattern(p, own);
    // The patterns' own names must be on the stack before `within` runs, or the subquery's
    // condition would report them as reads of the row.
    local_.insert(local_.end(), own.begin(), own.end());
    within();
    local_.resize(depth);
  }

  template <typename T>
  void form(const T& x, const Expression& e) {
    if constexpr (std::is_same_v<T, expr::Variable>) {
      read(x.name);
    } else if constexpr (std::is_same_v<T, expr::PropertyAccess>) {
      read(x.variable);
    } else if constexpr (std::is_same_v<T, expr::Literal> || std::is_same_v<T, expr::Parameter> ||
                         std::is_same_v<T, expr::Star>) {
    } else if constexpr (kReadsThroughChildren<T>) {
      for_each_subexpression(e, [&](const Expression& child) { expression(child); });
    } else if constexpr (std::is_same_v<T, expr::Case>) {
      if (x.operand) expression(**x.operand);
      for (const auto& [condition, result] : x.when_clauses) {
        // A WHEN holds either a value, as in `CASE n WHEN 1`, or a full condition, as in `CASE
        // WHEN n > 1`.
        if (const auto* value = std::get_if<Owned<Expression>>(&condition.v)) expression(**value);
        else predicate(*std::get<Owned<Predicate>>(condition.v));
        expression(*result);
      }
      if (x.else_expr) expression(**x.else_expr);
    } else if constexpr (std::is_same_v<T, expr::MapProjection>) {
      read(x.variable);
      for (const expr::MapProjectionItem& item : x.items)
        if (const auto* alias = std::get_if<expr::MapProjectionItem::Alias>(&item.v)) expression(*alias->expr);
    } else if constexpr (std::is_same_v<T, expr::ListComprehension>) {
      // The list is walked before the variable is bound, since it is evaluated outside the
      // element's reach: `[x IN x | x + 1]` still reports x, from the list.
      expression(*x.list_expr);
      binding({&x.variable}, [&] {
        if (x.filter) predicate(**x.filter);
        if (x.map_expr) expression(**x.map_expr);
      });
    } else if constexpr (std::is_same_v<T, expr::QuantifiedList>) {
      expression(*x.list_expr);
      binding({&x.variable}, [&] { predicate(*x.filter); });
    } else if constexpr (std::is_same_v<T, expr::Reduce>) {
      // The initial value and the list see neither the accumulator nor the element, so both are
      // walked before the binding.
      expression(*x.init);
      expression(*x.list_expr);
      binding({&x.accumulator, &x.variable}, [&] { expression(*x.body); });
    } else if constexpr (std::is_same_v<T, expr::PredicateExpr>) {
      predicate(*x.predicate);
    } else if constexpr (std::is_same_v<T, expr::WindowFunction>) {
      // The flag tells callers that the names are not the whole story, yet the names in the
      // arguments, partition and order are still collected.
      beyond_row_ = true;
      for (const Expression& a : x.args) expression(a);
      for (const Expression& a : x.partition_by) expression(a);
      for (const OrderItem& o : x.order_by) expression(*o.expression);
    } else if constexpr (std::is_same_v<T, expr::CountSubquery>) {
      beyond_row_ = true;
      subquery(x.patterns, [&] {
        if (x.where_clause) predicate(**x.where_clause);
      });
    } else {
      // A new expression form fails to compile here until it gets a branch of its own.
      static_assert(std::is_same_v<T, expr::PatternComprehension>, "every expression form says what it reads");
      beyond_row_ = true;
      // The path variable names the comprehension's own walk.
      const std::string* path = x.path_variable ? &*x.path_variable : nullptr;
      subquery(std::span<const Pattern>(&*x.pattern, 1), [&] {
        const auto within = [&] {
          if (x.where_clause) predicate(**x.where_clause);
          expression(*x.map_expr);
        };
        // The path name is bound on top of the pattern's own names, so neither the condition nor
        // the mapped expression reports it.
        if (path != nullptr) binding({path}, within);
        else within();
      });
    }
  }

  std::set<std::string>& names_;
  // Null means the scope is unknown. An empty set means something else: nothing is in scope, so
  // every name a pattern writes is the subquery's own.
  const std::set<std::string, std::less<>>* scope_;
  // Used as a stack; it may hold the same name more than once.
  std::vector<std::string> local_;
  bool beyond_row_ = false;
};

}  // namespace

void collect_variables(const Expression& e, std::set<std::string>& names) { FreeVariables(names).expression(e); }

void collect_variables_in_scope(const Expression& e, const std::set<std::string, std::less<>>& scope,
                                std::set<std::string>& names) {
  FreeVariables(names, &scope).expression(e);
}

bool collect_variables_beyond_row(const Expression& e, std::set<std::string>& names) {
  FreeVariables walk(names);
  walk.expression(e);
  return walk.beyond_row();
}

void collect_predicate_variables(const Predicate& p, std::set<std::string>& names) {
  FreeVariables(names).predicate(p);
}

bool collect_predicate_variables_beyond_row(const Predicate& p, std::set<std::string>& names) {
  FreeVariables walk(names);
  walk.predicate(p);
  return walk.beyond_row();
}

// Takes only the variables on the elements: property values are not followed, unnamed elements are
// skipped, and a repeated variable is kept once.
void collect_pattern_variables(const Pattern& p, std::set<std::string>& names) {
  for (const PatternElement& element : p.elements) {
    if (const auto* node = std::get_if<NodePattern>(&element.v)) {
      if (node->variable) names.insert(*node->variable);
    } else if (const auto& edge = std::get<EdgePattern>(element.v); edge.variable) {
      names.insert(*edge.variable);
    }
  }
}

}  // namespace tessel::graph::languages::cypher
