#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "datatypes/value.hpp"
#include "graph/embeddings/vector_metric.hpp"

// The arguments a vector_score() call reads after its entity, property and query: a metric name and an options
// map. The scalar function and the retrieval roads read them here, so each refuses a bad call with one text.
namespace tessel::graph::languages::cypher::executor::scalar_functions {

struct VectorScoreTrailing {
  bool exact = false;
  // Absent: the store's own metric, then cosine.
  std::optional<embeddings::VectorMetric> metric;
};

// The fourth and fifth arguments of the call, evaluated.
std::expected<VectorScoreTrailing, std::string> vector_score_trailing_arguments(std::span<const datatypes::Value> values);
// {exact: <boolean>}; an empty map asks for no exact scan.
std::expected<bool, std::string> vector_score_options(const datatypes::Value& value);
std::expected<embeddings::VectorMetric, std::string> vector_score_metric_argument(std::string_view name);

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
