/*
 * Checks the values that follow the query argument of a vector_score() call and turns them into a
 * metric and an exact flag. The trailing reader decides by count and kind which value is which,
 * then hands each to the metric or options reader and passes on the first error unchanged. No
 * state is kept between calls, and every refusal is a text for the caller to report.
 */
#include "graph/languages/cypher/executor/scalar_functions/vector_score_arguments.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {

using datatypes::Value;
using datatypes::ValueKind;

namespace {

constexpr std::string_view kVectorScoreUsage = "vector_score(): expected (node, property, query [, metric] [, options])";

}  // namespace

std::expected<embeddings::VectorMetric, std::string> vector_score_metric_argument(std::string_view name) {
  if (auto metric = embeddings::parse_vector_metric(name)) return *metric;
  return std::unexpected("vector_score(): unknown metric '" + std::string(name) +
                         "'. Use 'cosine', 'dot_product', 'euclidean', or 'poincare'.");
}

std::expected<bool, std::string> vector_score_options(const Value& value) {
  if (!value.is(ValueKind::Map))
    return std::unexpected(std::string("vector_score(): options must be a map containing an optional boolean 'exact'"));
  // Every key is checked before any value, so a misspelt key is named even beside a bad value.
  for (const auto& [key, entry] : value.as_map()) {
    if (key != "exact") return std::unexpected("vector_score(): unknown options key '" + std::string(key) + "'; use 'exact'");
  }
  // An empty map skips both loops and gives false. Past the key check, an entry here can only be
  // 'exact'.
  bool exact = false;
  for (const auto& [key, entry] : value.as_map()) {
    if (!entry.is(ValueKind::Boolean)) return std::unexpected(std::string("vector_score(): options 'exact' must be a boolean"));
    exact = entry.as_boolean();
  }
  return exact;
}

std::expected<VectorScoreTrailing, std::string> vector_score_trailing_arguments(std::span<const Value> values) {
  VectorScoreTrailing out;
  if (values.empty()) return out;
  if (values.size() > 2) return std::unexpected(std::string(kVectorScoreUsage));
  // A lone value may fill either role, so its kind decides: {exact: true} sets the flag and leaves
  // the metric absent, while 'euclidean' sets the metric and leaves exact false.
  if (values.size() == 1) {
    const Value& only = values[0];
    if (only.is(ValueKind::Map)) {
      auto exact = vector_score_options(only);
      if (!exact) return std::unexpected(std::move(exact.error()));
      out.exact = *exact;
    } else if (only.is(ValueKind::String)) {
      auto metric = vector_score_metric_argument(only.as_string());
      if (!metric) return std::unexpected(std::move(metric.error()));
      out.metric = *metric;
    } else {
      // Null, or a value that names nothing, keeps the default metric whatever the store holds.
      out.metric = embeddings::VectorMetric::Cosine;
    }
    return out;
  }
  // With two values the order is fixed, metric then options, so Null or a map in the first place
  // is refused here rather than defaulted.
  if (!values[0].is(ValueKind::String)) return std::unexpected(std::string(kVectorScoreUsage));
  auto metric = vector_score_metric_argument(values[0].as_string());
  if (!metric) return std::unexpected(std::move(metric.error()));
  out.metric = *metric;
  auto exact = vector_score_options(values[1]);
  if (!exact) return std::unexpected(std::move(exact.error()));
  out.exact = *exact;
  return out;
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
