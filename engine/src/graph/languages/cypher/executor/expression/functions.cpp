/*
 * Turns a function name in whatever ASCII case into the body that answers it: the name is lowered,
 * then sought family by family in table order, by binary search inside a family. One entry point
 * runs the body at once; the other hands back the lowered name with the body, so a caller can
 * repeat the call without another search. Both treat a statement without a table like one whose
 * table lacks the name.
 */
#include "graph/languages/cypher/executor/expression/functions.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "text/ascii_case.hpp"

namespace tessel::graph::languages::cypher::executor::expression {
namespace {

// Function names are short; a longer one is lowered into a string of its own.
constexpr std::size_t kShortName = 48;

ScalarFunctionBody find_in_family(ScalarFunctionFamily family, std::string_view lowered_name) noexcept {
  const auto it = std::lower_bound(family.begin(), family.end(), lowered_name,
                                   [](const ScalarFunction& f, std::string_view n) { return f.name < n; });
  // The search stops at the first name not less than the one sought, so equality still has to be
  // tested: with abs and ceil in a family, "b" lands on ceil and is rejected.
  if (it == family.end() || it->name != lowered_name) return nullptr;
  return it->body;
}

EvalResult call_lowered(const CypherExecutor& ex, std::string_view lowered, std::span<const Expression> args,
                        const ResultRow& row) {
  if (ex.functions != nullptr) {
    if (const ScalarFunctionBody body = ex.functions->find(lowered)) return body(ScalarCall{ex, lowered, args, row});
  }
  return fail(CypherErrorClass::Semantic, "Unknown function: " + std::string(lowered));
}

}  // namespace

ScalarFunctionBody ScalarFunctionTable::find(std::string_view lowered_name) const noexcept {
  for (const ScalarFunctionFamily family : families) {
    if (const ScalarFunctionBody body = find_in_family(family, lowered_name)) return body;
  }
  return nullptr;
}

std::optional<ResolvedScalarFunction> resolve_scalar_function(const CypherExecutor& ex, std::string_view name) {
  if (ex.functions == nullptr) return std::nullopt;
  std::string lowered(name);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), text::ascii_lower);
  const ScalarFunctionBody body = ex.functions->find(lowered);
  if (body == nullptr) return std::nullopt;
  return ResolvedScalarFunction{std::move(lowered), body};
}

EvalResult dispatch_function_call(const CypherExecutor& ex, std::string_view name, std::span<const Expression> args,
                                  const ResultRow& row) {
  if (name.size() <= kShortName) {
    // Only the first name.size() characters are written and viewed. The view points into this
    // frame, so a body must copy the name if it is to outlive the call.
    std::array<char, kShortName> buffer;
    std::transform(name.begin(), name.end(), buffer.begin(), text::ascii_lower);
    return call_lowered(ex, std::string_view(buffer.data(), name.size()), args, row);
  }
  std::string lowered(name);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), text::ascii_lower);
  return call_lowered(ex, lowered, args, row);
}

}  // namespace tessel::graph::languages::cypher::executor::expression
