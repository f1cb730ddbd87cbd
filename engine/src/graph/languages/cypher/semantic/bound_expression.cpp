/*
 * Walks an expression or condition tree and lists the places where it reads a row variable, a
 * property or a fixed label. Two mutually recursive walkers, one for expressions and one for
 * predicates, append to one shared result, so references come out in the order the walk meets them
 * and repeated reads stay separate entries. The entries carry addresses of tree nodes, so the tree
 * must stay in place while they are used.
 */
#include "graph/languages/cypher/semantic/bound_expression.hpp"

#include "graph/languages/cypher/parser/predicate_parts.hpp"
#include "graph/languages/cypher/parser/subexpressions.hpp"

namespace tessel::graph::languages::cypher::semantic {
namespace {

void bind_into(const Expression& e, BoundExpression& bound) {
  if (const auto* v = e.as<expr::Variable>()) {
    bound.references.push_back(BoundReference{&e, v->name, false, {}, {}});
    return;
  }
  if (const auto* access = e.as<expr::PropertyAccess>()) {
    bound.references.push_back(
        BoundReference{&e, access->variable, true, access->property, storage::InternedKey::from_name(access->property)});
    return;
  }
  if (const auto* projection = e.as<expr::MapProjection>()) {
    // The projection reads its variable's binding itself, at its own address; the values it takes under
    // keys are ordinary expressions of the row.
    bound.references.push_back(BoundReference{&e, projection->variable, false, {}, {}});
    // Only alias items hold an expression to descend into; the other kinds of item add no
    // reference.
    for (const expr::MapProjectionItem& item : projection->items)
      if (const auto* alias = std::get_if<expr::MapProjectionItem::Alias>(&item.v)) bind_into(*alias->expr, bound);
    return;
  }
  for_each_subexpression(e, [&](const Expression& sub) { bind_into(sub, bound); });
}

void bind_into(const Predicate& p, BoundExpression& bound) {
  if (const auto* check = p.as<pred::LabelCheck>()) {
    // A label supplied through a parameter has no fixed name to intern here, so such a check adds
    // no reference.
    if (!check->label_param)
      bound.references.push_back(BoundReference{
          nullptr, check->variable, false, check->label, storage::InternedKey::from_name(check->label), check});
    return;
  }
  for_each_predicate_part(
      p, [&](const Expression& e) { bind_into(e, bound); }, [&](const Predicate& sub) { bind_into(sub, bound); });
}

}  // namespace

BoundExpression bind_expression(const Expression& e) {
  BoundExpression bound;
  bind_into(e, bound);
  return bound;
}

BoundExpression bind_condition(const Predicate& p) {
  BoundExpression bound;
  bind_into(p, bound);
  return bound;
}

// Puts the references of all the expressions into one list, in the order of the span. The pointers
// must not be null, and an empty span gives an empty result.
BoundExpression bind_expressions(std::span<const Expression* const> expressions) {
  BoundExpression bound;
  for (const Expression* e : expressions) bind_into(*e, bound);
  return bound;
}

}  // namespace tessel::graph::languages::cypher::semantic
