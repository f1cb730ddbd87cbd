#include "graph/languages/cypher/plan/where_test.hpp"

#include <type_traits>

#include "graph/languages/cypher/parser/render_support.hpp"
#include "graph/languages/cypher/parser/stack_guard.hpp"

namespace tessel::graph::languages::cypher {

void put(std::string& out, const WhereTest& test) {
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

}  // namespace tessel::graph::languages::cypher
