#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/parser/stack_guard.hpp"

// The recursive records hold variants over many alternatives, each holding further records; copying, moving,
// dropping and comparing one instantiates the variant's work over every alternative and everything they hold.
// Defined here, that work is compiled once for the library instead of in every unit that copies a statement.
// Copying, comparing and dropping recurse as deep as the tree and go through the stack guard.
namespace tessel::graph::languages::cypher {

Expression::Expression(const Expression& other) : v(copy_with_stack_guard(other.v)) {}
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(const Expression& other) {
  if (this != &other) v = copy_with_stack_guard(other.v);
  return *this;
}
Expression& Expression::operator=(Expression&&) noexcept = default;
Expression::~Expression() { drop_with_stack_guard(v); }
bool Expression::operator==(const Expression& other) const { return equal_with_stack_guard(v, other.v); }

Predicate::Predicate(const Predicate& other) : v(copy_with_stack_guard(other.v)) {}
Predicate::Predicate(Predicate&&) noexcept = default;
Predicate& Predicate::operator=(const Predicate& other) {
  if (this != &other) v = copy_with_stack_guard(other.v);
  return *this;
}
Predicate& Predicate::operator=(Predicate&&) noexcept = default;
Predicate::~Predicate() { drop_with_stack_guard(v); }
bool Predicate::operator==(const Predicate& other) const { return equal_with_stack_guard(v, other.v); }

Clause::Clause(const Clause& other) : v(copy_with_stack_guard(other.v)) {}
Clause::Clause(Clause&&) noexcept = default;
Clause& Clause::operator=(const Clause& other) {
  if (this != &other) v = copy_with_stack_guard(other.v);
  return *this;
}
Clause& Clause::operator=(Clause&&) noexcept = default;
Clause::~Clause() { drop_with_stack_guard(v); }
bool Clause::operator==(const Clause& other) const { return equal_with_stack_guard(v, other.v); }

}  // namespace tessel::graph::languages::cypher
