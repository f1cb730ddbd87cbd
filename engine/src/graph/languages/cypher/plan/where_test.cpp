/*
 * Turns prepared WHERE tests into text. The tree overload visits one node at a time and picks its
 * form from the node's type, and the list overload labels each test with its slot before handing
 * it to the tree overload. Both append to the caller's string and leave what it already holds in
 * place.
 */
#include "graph/languages/cypher/plan/where_test.hpp"

#include <cstddef>
#include <type_traits>

#include "graph/languages/cypher/parser/render_support.hpp"
#include "graph/languages/cypher/parser/stack_guard.hpp"

namespace tessel::graph::languages::cypher {

void put(std::string& out, const WhereTest& test) {
  // Conditions can nest deeply. When this returns true, the nested call has already written the
  // whole test, so going on would render it twice.
  if (rerun_on_fresh_stack([&] { put(out, test); })) return;
  using render_detail::tuple;
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, where_test::Written>) render_detail::put(out, x.predicate);
        else if constexpr (std::is_same_v<T, where_test::Member>)
          render_detail::Rec(out, "InLiteralSet").f("expr", x.needle).f("values", x.set);
        else if constexpr (std::is_same_v<T, where_test::And>) tuple(out, "And", x.left, x.right);
        else if constexpr (std::is_same_v<T, where_test::Or>) tuple(out, "Or", x.left, x.right);
        else if constexpr (std::is_same_v<T, where_test::Xor>) tuple(out, "Xor", x.left, x.right);
        else tuple(out, "Not", x.operand);
      },
      test.v);
}

namespace {

const char* slot_name(WhereSlot slot) {
  switch (slot) {
    case WhereSlot::Clause: return "Clause";
    case WhereSlot::Match: return "Match";
    case WhereSlot::With: return "With";
    case WhereSlot::Filter: return "Filter";
    case WhereSlot::Remainder: return "Remainder";
    case WhereSlot::JoinMatch: return "JoinMatch";
    case WhereSlot::JoinWhere: return "JoinWhere";
    case WhereSlot::JoinResidual: return "JoinResidual";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}

}  // namespace

// An empty list gives `PreparedWhere()`; tests for Match and With give `PreparedWhere(Match: ...,
// With: ...)`.
void put(std::string& out, const std::vector<PreparedWhere>& prepared) {
  out += "PreparedWhere(";
  for (std::size_t i = 0; i < prepared.size(); ++i) {
    if (i > 0) out += ", ";
    out += slot_name(prepared[i].slot);
    out += ": ";
    put(out, prepared[i].test);
  }
  out += ')';
}

}  // namespace tessel::graph::languages::cypher
