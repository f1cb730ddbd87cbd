/*
 * Turns one property condition into text by visiting the variant and appending the held form's
 * name and fields to the caller's string, so text already in `out` stays in front. A null-or
 * wrapper sends its inner condition back through the same function.
 */
#include "graph/languages/cypher/plan/element_conditions.hpp"

#include <type_traits>

#include "graph/languages/cypher/parser/render_support.hpp"

namespace tessel::graph::languages::cypher {

void put(std::string& out, const ElementCondition& condition) {
  using render_detail::tuple;
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        // The bounds share one template and the text matches another, but each tag makes a
        // distinct type, so the exact type comparison is enough to pick the right name.
        if constexpr (std::is_same_v<T, condition::Equals>) tuple(out, "Equals", x.value);
        else if constexpr (std::is_same_v<T, condition::In>) tuple(out, "In", x.set);
        else if constexpr (std::is_same_v<T, condition::GreaterThan>) tuple(out, "GreaterThan", x.value);
        else if constexpr (std::is_same_v<T, condition::GreaterOrEqual>) tuple(out, "GreaterOrEqual", x.value);
        else if constexpr (std::is_same_v<T, condition::LessThan>) tuple(out, "LessThan", x.value);
        else if constexpr (std::is_same_v<T, condition::LessOrEqual>) tuple(out, "LessOrEqual", x.value);
        else if constexpr (std::is_same_v<T, condition::Range>)
          render_detail::Rec(out, "Range")
              .f("lower", x.lower)
              .f("lower_inclusive", x.lower_inclusive)
              .f("upper", x.upper)
              .f("upper_inclusive", x.upper_inclusive);
        else if constexpr (std::is_same_v<T, condition::StartsWith>) tuple(out, "StartsWith", x.text);
        else if constexpr (std::is_same_v<T, condition::Contains>) tuple(out, "Contains", x.text);
        else if constexpr (std::is_same_v<T, condition::EndsWith>) tuple(out, "EndsWith", x.text);
        else {
          // The remaining alternative, NullOr. The recursion writes the inner condition between
          // the brackets, so a wrapped StartsWith appears inside `NullOr(...)`. A new alternative
          // without an `inner` member stops compiling here until it gets its own branch.
          out += "NullOr(";
          put(out, *x.inner);
          out += ')';
        }
      },
      condition.v);
}

}  // namespace tessel::graph::languages::cypher
