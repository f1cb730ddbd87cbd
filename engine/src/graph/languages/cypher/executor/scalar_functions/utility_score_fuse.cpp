#include <cmath>
#include <optional>
#include <string>

#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/scalar_functions/numeric_input.hpp"
#include "graph/languages/cypher/executor/scalar_functions/utility_bodies.hpp"
#include "graph/languages/cypher/value_to_string.hpp"

// score_fuse blends the scores of several retrievals into one weighted mean. A retrieval that found nothing for
// a row gives Null (or a non-finite score); that lane drops out with its weight instead of dragging the mean
// to zero.
namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

constexpr std::string_view kUsage =
    "score_fuse() takes 2 or more scores and an optional trailing weights list: score_fuse(s1, s2, \u2026 [, [w1, "
    "w2, \u2026]])";

// Weight `position` (1-based): a finite number, not negative (-0.0 passes).
Outcome<double> checked_weight(const Value& weight, std::size_t position) {
  const auto w = numeric_input(weight);
  if (!w)
    return fail("score_fuse(): weight " + std::to_string(position) + " must be a number, got " +
                std::string(datatypes::value_kind_name(weight.kind())));
  if (!std::isfinite(*w) || *w < 0.0)
    return fail("score_fuse(): weight " + std::to_string(position) + " must be a finite number \u2265 0, got " +
                value_to_string(weight));
  return *w;
}

}  // namespace

EvalResult score_fuse_body(const expression::ScalarCall& call) {
  const auto& [ex, name, args, row] = call;
  if (args.size() < 2) return fail(std::string(kUsage));
  // The last argument decides whether weights were given; it is evaluated once, first.
  auto last = expression::evaluate_expression(ex, args.back(), row);
  if (!last) return last;
  const Value::List* weights = last->is(ValueKind::List) ? &last->as_list() : nullptr;
  const std::size_t score_count = weights != nullptr ? args.size() - 1 : args.size();
  if (weights != nullptr) {
    if (score_count < 2) return fail(std::string(kUsage));
    if (weights->size() != score_count)
      return fail("score_fuse(): " + std::to_string(weights->size()) + " weights for " + std::to_string(score_count) +
                  " scores \u2014 the weights list needs one entry per score, in the same order");
  }
  double weight_sum = 0.0;
  double total = 0.0;
  for (std::size_t i = 0; i < score_count; ++i) {
    double weight = 1.0;
    if (weights != nullptr) {
      auto w = checked_weight((*weights)[i], i + 1);
      if (!w) return fail(std::move(w.error()));
      weight = *w;
    }
    EvalResult evaluated = Value::null();
    const bool reuse_last = weights == nullptr && i + 1 == score_count;
    if (!reuse_last) {
      evaluated = expression::evaluate_expression(ex, args[i], row);
      if (!evaluated) return evaluated;
    }
    const Value& score = reuse_last ? *last : *evaluated;
    if (score.is_null()) continue;
    const auto s = numeric_input(score);
    if (!s)
      return fail("score_fuse(): argument " + std::to_string(i + 1) + " must be a number or null, got " +
                  std::string(datatypes::value_kind_name(score.kind())));
    if (!std::isfinite(*s)) continue;
    weight_sum += weight;
    total += weight * *s;
  }
  if (weight_sum == 0.0) return Value::null();
  return Value::float64(total / weight_sum);
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
