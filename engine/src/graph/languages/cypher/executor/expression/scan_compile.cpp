/*
 * Turns a condition's syntax tree into a scan tree whose leaves read numbered property slots of
 * the scanned variable, hold folded constants, call a resolved function or hand a subtree to the
 * general evaluator. make_scan_compiler comes first, fixing the variable and deciding whether
 * slots may be used. Compilation then recurses from the condition down while the compiler collects
 * property names; a slot number is a position in that list, so the parts of one tree must share
 * one compiler. The two columnar checks run on a finished tree.
 */
#include <algorithm>

#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/expression/constant_folding.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/scan_eval.hpp"
#include "graph/languages/cypher/executor/expression/where_test_eval.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/storage/backend_capabilities.hpp"

// Compiling a predicate and its expressions into scan trees. Constant operands (literals, parameters and
// operators over them) are evaluated once here, so a parameter compared with a property costs nothing per node.
namespace tessel::graph::languages::cypher::executor {

namespace {

// The node keeps a pointer to the parsed expression, not a copy, so the syntax tree must outlive
// the scan tree.
ScanExpr fallback(const Expression& e) { return ScanExpr{scan::ExprFallback{&e}}; }
ScanPredicate fallback(const Predicate& p) { return ScanPredicate{scan::PredicateFallback{expression::StepWhere(p)}}; }

bool is_fallback(const ScanExpr& e) { return std::holds_alternative<scan::ExprFallback>(e.v); }

std::unique_ptr<ScanExpr> boxed(ScanExpr e) { return std::make_unique<ScanExpr>(std::move(e)); }
std::unique_ptr<ScanPredicate> boxed(ScanPredicate p) { return std::make_unique<ScanPredicate>(std::move(p)); }

// The property name when the expression reads a property of the scanned variable.
const std::string* scan_variable_property(const ScanCompiler& compiler, const Expression& e) {
  // A property of another variable gives null here, because slots describe the scanned node alone;
  // such an access ends up with the general evaluator.
  const auto* access = e.as<expr::PropertyAccess>();
  return access != nullptr && access->variable == compiler.node_variable ? &access->property : nullptr;
}

// The constant's value, or none when the expression is not constant or its evaluation fails (it is then left
// to the general evaluator, which reports the failure on the first node as a row-by-row run would).
std::optional<Value> constant_value(const ScanCompiler& compiler, const Expression& e) {
  if (const auto* literal = e.as<expr::Literal>()) return literal->value;
  if (!expression::is_constant_expression(e)) return std::nullopt;
  // An empty row is enough because a constant expression reads nothing from it.
  const ResultRow empty;
  auto value = expression::evaluate_expression(*compiler.ex, e, empty);
  if (!value) return std::nullopt;
  return std::move(*value);
}

std::optional<std::string> string_constant(const ScanCompiler& compiler, const Expression& e) {
  auto value = constant_value(compiler, e);
  // A pattern that folds to null or to a non-text value counts as no constant text, which leaves
  // the whole test to the general evaluator.
  if (!value || !value->is(ValueKind::String)) return std::nullopt;
  return std::move(value->as_string());
}

// A scalar call's function is found once, here, whatever holds the node's cells: the call reads none itself.
// A call holding an aggregate (read back from the row under its text), a DISTINCT call and a name no family
// claims stay with the general evaluator, which answers and reports them as before.
ScanExpr resolved_call_or_fallback(const ScanCompiler& compiler, const Expression& e) {
  const auto* call = e.as<expr::FunctionCall>();
  if (call == nullptr || call->distinct || contains_aggregate(e)) return fallback(e);
  auto function = expression::resolve_scalar_function(*compiler.ex, call->name);
  if (!function) return fallback(e);
  // The call's syntax node is kept by pointer beside the resolved function, so it too must outlive
  // the scan tree.
  return ScanExpr{scan::Call{call, std::move(*function)}};
}

template <int Tag>
ScanExpr compile_arith(ScanCompiler& compiler, const Expression& source, const expr::Binary<Tag>& b, ArithOp op) {
  ScanExpr left = compile_scan_expr(compiler, *b.left);
  ScanExpr right = compile_scan_expr(compiler, *b.right);
  // The source goes to the general evaluator whole when neither side gained anything. One compiled
  // side is enough to keep the operator: for n.age + m.age with n scanned, the left becomes a slot
  // and just the right is evaluated generally.
  if (is_fallback(left) && is_fallback(right)) return fallback(source);
  return ScanExpr{scan::Arith{boxed(std::move(left)), boxed(std::move(right)), op}};
}

// Looks at the folded value, not at the written form, so 2 + 3 qualifies as the integer 5. A float
// constant does not.
bool is_int_literal(const ScanExpr& e) {
  const auto* literal = std::get_if<scan::Literal>(&e.v);
  return literal != nullptr && literal->value.is(ValueKind::Int64);
}

ScanPredicate compile_compare(ScanCompiler& compiler, const Predicate& source, const pred::Comparison& c) {
  ScanExpr left = compile_scan_expr(compiler, *c.left);
  ScanExpr right = compile_scan_expr(compiler, *c.right);
  if (is_fallback(left) && is_fallback(right)) return fallback(source);
  // The side may be set only when one operand is a slot and the other an Int64 literal, since the
  // block scan takes both out of the variants by this tag without checking again. n.age > 30 gives
  // slot_left; 30 < n.age gives slot_right with the operator unchanged, so whoever reads the tag
  // must keep the written operand order.
  scan::IntSide side = scan::IntSide::none;
  // A regular-expression match keeps side none even against an integer: the block scan has no
  // integer form of it and raises an internal fault if one arrives.
  if (c.op != ComparisonOp::RegexMatch) {
    if (std::holds_alternative<scan::Slot>(left.v) && is_int_literal(right)) side = scan::IntSide::slot_left;
    else if (std::holds_alternative<scan::Slot>(right.v) && is_int_literal(left)) side = scan::IntSide::slot_right;
  }
  return ScanPredicate{scan::Compare{c.op, boxed(std::move(left)), boxed(std::move(right)), side}};
}

// STARTS WITH, ENDS WITH and CONTAINS of a property of the scanned variable against a constant text read the
// stored text in place.
template <int Tag>
ScanPredicate compile_string_match(ScanCompiler& compiler, const Predicate& source, const pred::StringMatch<Tag>& m,
                                   StringTestOp op) {
  const std::string* name = scan_variable_property(compiler, *m.expr);
  if (name == nullptr) return fallback(source);
  auto literal = string_constant(compiler, *m.pattern);
  if (!literal) return fallback(source);
  // The slot is requested last, once the pattern is known to be a text, so a test that falls back
  // adds no property name to the compiler's list.
  return ScanPredicate{scan::SlotStringTest{op, scan_slot_for_property(compiler, *name), std::move(*literal)}};
}

// Shared by the tests that have one compiled operand. The caller passes the node with its other
// fields filled in, such as the items of a membership test, and the operand is added here; an
// operand that cannot be compiled discards the node and leaves the whole predicate to the general
// evaluator.
template <class Node>
ScanPredicate compile_operand_test(ScanCompiler& compiler, const Predicate& source, const Expression& operand,
                                   Node node) {
  ScanExpr compiled = compile_scan_expr(compiler, operand);
  if (is_fallback(compiled)) return fallback(source);
  node.operand = boxed(std::move(compiled));
  return ScanPredicate{std::move(node)};
}

}  // namespace

ScanCompiler make_scan_compiler(const CypherExecutor& ex, std::string node_variable) {
  ScanCompiler compiler;
  compiler.ex = &ex;
  compiler.node_variable = std::move(node_variable);
  // The null test must stay first, because the other two conditions read through the graph. When
  // this comes out false, predicates go whole to the general evaluator and expressions gain at
  // most a resolved function.
  compiler.enabled = ex.graph != nullptr && storage::storage_records_resident(graph_backend(*ex.graph)) &&
                     graph_catalogue(*ex.graph).spatial_configs().empty();
  return compiler;
}

std::uint32_t scan_slot_for_property(ScanCompiler& compiler, std::string_view name) {
  // Names are appended and never moved, so a slot number already placed in a tree stays right as
  // more are added. In n.age > 30 AND n.age < 60 both comparisons share one slot, and the property
  // is resolved once. The search is linear over the distinct names.
  const auto it = std::find(compiler.property_names.begin(), compiler.property_names.end(), name);
  if (it != compiler.property_names.end()) return static_cast<std::uint32_t>(it - compiler.property_names.begin());
  compiler.property_names.emplace_back(name);
  return static_cast<std::uint32_t>(compiler.property_names.size() - 1);
}

ScanExpr compile_scan_expr(ScanCompiler& compiler, const Expression& e) {
  if (!compiler.enabled) return resolved_call_or_fallback(compiler, e);
  if (const std::string* name = scan_variable_property(compiler, e))
    return ScanExpr{scan::Slot{scan_slot_for_property(compiler, *name)}};
  // Folding is tried on the whole expression before its parts are visited, so 60 * 60 becomes the
  // single literal 3600 and no arithmetic node. A constant whose evaluation fails goes on to the
  // visit below.
  if (auto value = constant_value(compiler, e)) return ScanExpr{scan::Literal{std::move(*value)}};
  return std::visit(
      [&](const auto& x) -> ScanExpr {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, expr::Add>) return compile_arith(compiler, e, x, ArithOp::Add);
        else if constexpr (std::is_same_v<T, expr::Subtract>) return compile_arith(compiler, e, x, ArithOp::Subtract);
        else if constexpr (std::is_same_v<T, expr::Multiply>) return compile_arith(compiler, e, x, ArithOp::Multiply);
        else if constexpr (std::is_same_v<T, expr::Divide>) return compile_arith(compiler, e, x, ArithOp::Divide);
        else if constexpr (std::is_same_v<T, expr::Modulo>) return compile_arith(compiler, e, x, ArithOp::Modulo);
        else if constexpr (std::is_same_v<T, expr::Concat>) return compile_arith(compiler, e, x, ArithOp::Concat);
        else if constexpr (std::is_same_v<T, expr::Negate>) {
          ScanExpr operand = compile_scan_expr(compiler, *x.operand);
          // A negation of something the compiler cannot read is handed over as one expression,
          // sign included, so the general evaluator is entered once for it.
          if (is_fallback(operand)) return fallback(e);
          return ScanExpr{scan::Neg{boxed(std::move(operand))}};
        } else if constexpr (std::is_same_v<T, expr::FunctionCall>) {
          return resolved_call_or_fallback(compiler, e);
        } else {
          return fallback(e);
        }
      },
      e.v);
}

ScanPredicate compile_scan_predicate(ScanCompiler& compiler, const Predicate& p) {
  if (!compiler.enabled) return fallback(p);
  return std::visit(
      [&](const auto& x) -> ScanPredicate {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, pred::Comparison>) {
          return compile_compare(compiler, p, x);
        } else if constexpr (std::is_same_v<T, pred::And>) {
          // Connectives are rebuilt even when a side falls back, so one unreadable part does not
          // stop the other from reading its slots. The left side is compiled first, which gives
          // its new properties the lower slot numbers.
          auto left = compile_scan_predicate(compiler, *x.left);
          return ScanPredicate{scan::And{boxed(std::move(left)), boxed(compile_scan_predicate(compiler, *x.right))}};
        } else if constexpr (std::is_same_v<T, pred::Or>) {
          auto left = compile_scan_predicate(compiler, *x.left);
          return ScanPredicate{scan::Or{boxed(std::move(left)), boxed(compile_scan_predicate(compiler, *x.right))}};
        } else if constexpr (std::is_same_v<T, pred::Xor>) {
          auto left = compile_scan_predicate(compiler, *x.left);
          return ScanPredicate{scan::Xor{boxed(std::move(left)), boxed(compile_scan_predicate(compiler, *x.right))}};
        } else if constexpr (std::is_same_v<T, pred::Not>) {
          return ScanPredicate{scan::Not{boxed(compile_scan_predicate(compiler, *x.operand))}};
        } else if constexpr (std::is_same_v<T, pred::IsNull>) {
          return compile_operand_test(compiler, p, *x.operand, scan::IsNull{});
        } else if constexpr (std::is_same_v<T, pred::IsNotNull>) {
          return compile_operand_test(compiler, p, *x.operand, scan::IsNotNull{});
        } else if constexpr (std::is_same_v<T, pred::In>) {
          scan::In in;
          in.items.reserve(x.list.size());
          // All items must fold, since the scan node holds plain values; one that depends on the
          // row sends the whole test to the general evaluator. This happens before the operand is
          // compiled, so no slot is registered for nothing. An item that folds to null is kept as
          // a null value, and an empty list compiles to a test without items.
          for (const Expression& item : x.list) {
            auto value = constant_value(compiler, item);
            if (!value) return fallback(p);
            in.items.push_back(std::move(*value));
          }
          return compile_operand_test(compiler, p, *x.expr, std::move(in));
        } else if constexpr (std::is_same_v<T, pred::StartsWith>) {
          return compile_string_match(compiler, p, x, StringTestOp::StartsWith);
        } else if constexpr (std::is_same_v<T, pred::EndsWith>) {
          return compile_string_match(compiler, p, x, StringTestOp::EndsWith);
        } else if constexpr (std::is_same_v<T, pred::Contains>) {
          return compile_string_match(compiler, p, x, StringTestOp::Contains);
        } else {
          return fallback(p);
        }
      },
      p.v);
}

namespace {

// A prepared test's leaves compile as the condition's would, a membership test against the plan's set; a
// needle the compiler cannot read leaves that test to the general evaluator.
ScanPredicate compile_scan_test(ScanCompiler& compiler, const WhereTest& test) {
  return std::visit(
      [&](const auto& x) -> ScanPredicate {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, where_test::Written>) {
          return compile_scan_predicate(compiler, x.predicate);
        } else if constexpr (std::is_same_v<T, where_test::Member>) {
          ScanExpr needle = compile_scan_expr(compiler, x.needle);
          // Just this membership test falls back, in its prepared form; the connectives around it
          // stay compiled.
          if (is_fallback(needle)) return ScanPredicate{scan::PredicateFallback{expression::StepWhere::of_test(test)}};
          // The set is used by address and the item list left empty, so the prepared test must
          // outlive the scan tree.
          return ScanPredicate{scan::In{boxed(std::move(needle)), &x.set, {}}};
        } else if constexpr (std::is_same_v<T, where_test::Not>) {
          return ScanPredicate{scan::Not{boxed(compile_scan_test(compiler, *x.operand))}};
        } else {
          // The remaining kinds are And, Or and Xor, which differ only in the node built.
          // Compiling the sides in separate statements keeps slot numbering left to right.
          auto left = boxed(compile_scan_test(compiler, *x.left));
          auto right = boxed(compile_scan_test(compiler, *x.right));
          if constexpr (std::is_same_v<T, where_test::And>) return ScanPredicate{scan::And{std::move(left), std::move(right)}};
          else if constexpr (std::is_same_v<T, where_test::Or>) return ScanPredicate{scan::Or{std::move(left), std::move(right)}};
          else return ScanPredicate{scan::Xor{std::move(left), std::move(right)}};
        }
      },
      test.v);
}

}  // namespace

ScanPredicate compile_scan_condition(ScanCompiler& compiler, expression::StepWhere where) {
  // Without a prepared test the written predicate is dereferenced, so one of the two must be set.
  if (where.prepared == nullptr) return compile_scan_predicate(compiler, *where.written);
  // With slots disabled the condition is wrapped once as it stands, prepared form included,
  // instead of being split into a tree whose leaves would each fall back.
  if (!compiler.enabled) return ScanPredicate{scan::PredicateFallback{where}};
  return compile_scan_test(compiler, *where.prepared);
}

// True when no part of the expression, at any depth, needs the general evaluator or a function
// call. n.age + 1 passes, as a slot and a literal; toUpper(n.name) + 'x' does not, because of the
// call.
bool scan_expr_is_columnar(const ScanExpr& e) {
  return std::visit(
      [](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, scan::Arith>) return scan_expr_is_columnar(*x.left) && scan_expr_is_columnar(*x.right);
        else if constexpr (std::is_same_v<T, scan::Neg>) return scan_expr_is_columnar(*x.operand);
        else return !std::is_same_v<T, scan::ExprFallback> && !std::is_same_v<T, scan::Call>;
      },
      e.v);
}

// One general leaf anywhere makes the answer false, and a predicate fallback is such a leaf. For a
// membership test the needle alone is checked, because its items or set are already values. This
// accepts more than the block scan does: Or, Not and null tests can pass here.
bool scan_predicate_is_columnar(const ScanPredicate& p) {
  return std::visit(
      [](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, scan::And> || std::is_same_v<T, scan::Or> || std::is_same_v<T, scan::Xor>)
          return scan_predicate_is_columnar(*x.left) && scan_predicate_is_columnar(*x.right);
        else if constexpr (std::is_same_v<T, scan::Not>) return scan_predicate_is_columnar(*x.operand);
        else if constexpr (std::is_same_v<T, scan::Compare>)
          return scan_expr_is_columnar(*x.left) && scan_expr_is_columnar(*x.right);
        else if constexpr (std::is_same_v<T, scan::IsNull> || std::is_same_v<T, scan::IsNotNull> ||
                           std::is_same_v<T, scan::In>)
          return scan_expr_is_columnar(*x.operand);
        else if constexpr (std::is_same_v<T, scan::SlotStringTest>) return true;
        else return false;
      },
      p.v);
}

}  // namespace tessel::graph::languages::cypher::executor
