/*
 * Registers the utility family of scalar functions: one sorted table pairs lower-case names with
 * bodies, and utility_functions() hands it out. A body receives the call with its argument
 * expressions unevaluated and decides itself whether to evaluate them. Some names share a body, as
 * rand and random do, and the aggregate names and text_score are listed so that a misplaced call
 * gets a specific error rather than a result.
 */
#include <algorithm>
#include <array>
#include <string>

#include "graph/languages/cypher/executor/scalar_functions/families.hpp"
#include "graph/languages/cypher/executor/scalar_functions/retrieval_bodies.hpp"
#include "graph/languages/cypher/executor/scalar_functions/utility_bodies.hpp"
#include "graph/languages/cypher/executor/scalar_functions/utility_random.hpp"
#include "graph/languages/cypher/executor/scalar_functions/validity_bodies.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

using expression::ScalarCall;
using expression::ScalarFunction;

// An aggregate written where no projection aggregates (a WHERE, a SET) reaches the scalar library.
EvalResult misplaced_aggregate(const ScalarCall& call) {
  return fail(CypherErrorClass::Semantic,
              "Aggregate function '" + std::string(call.name) + "' cannot be used outside of RETURN/WITH");
}

// Query texts of text_score become vectors before a statement runs; a call left here had no embedder to do it.
EvalResult text_score_without_embedder(const ScalarCall&) {
  return fail("text_score() requires set_embedder(). Call g.set_embedder(model) first.");
}

// Arguments are ignored and never evaluated.
EvalResult rand_body(const ScalarCall&) { return Value::float64(random_unit_interval()); }

EvalResult random_uuid_body(const ScalarCall& call) {
  // Arguments are refused unevaluated here, whereas rand() ignores them.
  if (!call.args.empty()) return fail("randomUUID() takes no arguments");
  const auto [high, low] = random_u128();
  return Value::string(uuid_v4_text(high, low));
}

// Names stand in byte order, in which a prefix comes before the longer name and '_' before the
// lower-case letters: embedding, embedding_norm, from_json. A new entry goes in at its sorted
// place and raises the 23; out of place it would stop the build at the assertion below.
constexpr std::array<ScalarFunction, 23> kUtilityFunctions{{
    {"avg", misplaced_aggregate},
    {"collect", misplaced_aggregate},
    {"count", misplaced_aggregate},
    {"embedding", embedding_body},
    {"embedding_norm", embedding_norm_body},
    {"from_json", parse_json_body},
    {"max", misplaced_aggregate},
    {"mean", misplaced_aggregate},
    {"min", misplaced_aggregate},
    {"parse_json", parse_json_body},
    {"rand", rand_body},
    {"random", rand_body},
    {"randomuuid", random_uuid_body},
    {"score_fuse", score_fuse_body},
    {"std", misplaced_aggregate},
    {"stdev", misplaced_aggregate},
    {"sum", misplaced_aggregate},
    {"text_bm25", text_bm25_body},
    {"text_score", text_score_without_embedder},
    {"valid_at", valid_at_body},
    {"valid_during", valid_during_body},
    {"valid_instant", valid_instant_body},
    {"vector_score", vector_score_body},
}};
static_assert(std::ranges::is_sorted(kUtilityFunctions, {}, &ScalarFunction::name), "the lookup is a binary search");

}  // namespace

ScalarFunctionFamily utility_functions() noexcept { return kUtilityFunctions; }

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
