#pragma once

#include <span>
#include <string_view>

#include <absl/container/inlined_vector.h>

#include "graph/languages/cypher/parser/records.hpp"
#include "graph/storage/names/interner.hpp"

// The references an expression or a condition reads from a row, bound once before the first row: each
// variable reference and each `variable.property` read reached through the operands, arguments, list and map
// items, subscripts and CASE parts (parser/subexpressions.hpp) and the parts of a condition
// (parser/predicate_parts.hpp), and each label test of a condition. A property read or a label test carries its key interned here, so a row
// reads the store by key instead of hashing the name once per row. A map projection `v {...}` is the reference of its own
// variable, and the values it takes under keys are walked like any operand. Forms that bring their own variables (comprehensions,
// quantifiers, subqueries) are left out: what they read is read by name, in their own scope.
namespace tessel::graph::languages::cypher::semantic {

// The names are borrowed from the expression bound, like `at`: a binding lives no longer than what it binds.
struct BoundReference {
  const Expression* at = nullptr;  // the reference as written (a map projection for its variable); none for a label test
  std::string_view variable;
  bool property_read = false;  // `variable.property`, else the variable itself
  std::string_view property;   // a property read's name, a label test's label
  storage::InternedKey key;    // a property read's key in the store, a label test's label
  // A condition's `variable:Label` written with its label (one named by a parameter is read by name).
  const pred::LabelCheck* label_at = nullptr;
};

struct BoundExpression {
  // In the order the walk reaches them. A condition or an item reads a handful: binding one allocates nothing.
  absl::InlinedVector<BoundReference, 4> references;
};

BoundExpression bind_expression(const Expression& e);
BoundExpression bind_condition(const Predicate& p);
// Several expressions read by one operator (the items of a projection, the keys of a grouping).
BoundExpression bind_expressions(std::span<const Expression* const> expressions);

}  // namespace tessel::graph::languages::cypher::semantic
