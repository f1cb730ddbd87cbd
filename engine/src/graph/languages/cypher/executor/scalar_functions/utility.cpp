#include "graph/languages/cypher/executor/scalar_functions/families.hpp"

#include <array>
#include <string>

namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

using expression::ScalarCall;
using expression::ScalarFunction;

// An aggregate written where no projection aggregates (a WHERE, a SET) reaches the scalar library.
EvalResult misplaced_aggregate(const ScalarCall& call) {
  return fail("Aggregate function '" + std::string(call.name) + "' cannot be used outside of RETURN/WITH");
}

// Sorted by name.
constexpr std::array<ScalarFunction, 9> kFunctions{{
    {"avg", misplaced_aggregate},
    {"collect", misplaced_aggregate},
    {"count", misplaced_aggregate},
    {"max", misplaced_aggregate},
    {"mean", misplaced_aggregate},
    {"min", misplaced_aggregate},
    {"std", misplaced_aggregate},
    {"stdev", misplaced_aggregate},
    {"sum", misplaced_aggregate},
}};

}  // namespace

ScalarFunctionFamily utility_functions() noexcept { return kFunctions; }

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
