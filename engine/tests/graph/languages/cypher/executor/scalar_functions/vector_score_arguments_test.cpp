/*
 * The values that follow a vector_score() query go through one reader, which yields an exactness
 * flag and an optional metric or an error text. Each table row holds the argument values and
 * either the expected reading or the expected message. The rows cover the accepted orders, the
 * defaults when an argument is left out, and the refusals for a wrong count, order, key, type or
 * metric name.
 */
#include "graph/languages/cypher/executor/scalar_functions/vector_score_arguments.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "datatypes/prop_map.hpp"

// The metric name and options map a vector_score() call takes after its query, read as every road reads them.
namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

using datatypes::Value;
using embeddings::VectorMetric;

// Builds the options map from key and value pairs; an empty list gives an empty map, which is
// still a valid options argument.
Value options(std::vector<std::pair<std::string, Value>> entries) {
  return Value::map(datatypes::PropMap::from_entries(std::move(entries)));
}

struct TrailingCase {
  std::string label;
  std::vector<Value> values;
  bool exact = false;
  // Unset means that the call named no metric, which is a different reading from cosine.
  std::optional<VectorMetric> metric;
  std::string error;  // empty when the arguments are read
};

void PrintTo(const TrailingCase& c, std::ostream* out) { *out << c.label; }

class TrailingArguments : public ::testing::TestWithParam<TrailingCase> {};

TEST_P(TrailingArguments, ReadOrRefuseWithTheirTexts) {
  const TrailingCase& c = GetParam();
  const auto read = vector_score_trailing_arguments(c.values);
  // An expected error ends the test here, since a refused reading has no flag or metric to
  // compare.
  if (!c.error.empty()) {
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), c.error);
    return;
  }
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->exact, c.exact);
  EXPECT_EQ(read->metric, c.metric);
}

// Shared by the rows whose arguments are each of a valid kind but come in the wrong order or
// number.
const std::string kUsageText = "vector_score(): expected (node, property, query [, metric] [, options])";

// Options may stand alone in the first place, but nothing may follow them. Metric names are
// matched by case, so "Euclidean" is refused while "euclidean" is read. An unknown key is refused
// even beside a valid 'exact', and the text "true" does not count as a boolean.
INSTANTIATE_TEST_SUITE_P(
    Calls, TrailingArguments,
    ::testing::Values(
        TrailingCase{"none", {}, false, std::nullopt, ""},
        TrailingCase{"metric alone", {Value::string("euclidean")}, false, VectorMetric::Euclidean, ""},
        TrailingCase{"options alone", {options({{"exact", Value::boolean(true)}})}, true, std::nullopt, ""},
        TrailingCase{"empty options", {options({})}, false, std::nullopt, ""},
        TrailingCase{"metric then options", {Value::string("cosine"), options({{"exact", Value::boolean(true)}})}, true,
                     VectorMetric::Cosine, ""},
        // A lone null names no metric: cosine, whatever the store was built with.
        TrailingCase{"a lone null", {Value::null()}, false, VectorMetric::Cosine, ""},
        TrailingCase{"options then metric", {options({}), Value::string("cosine")}, false, std::nullopt, kUsageText},
        TrailingCase{"three", {Value::string("cosine"), options({}), options({})}, false, std::nullopt, kUsageText},
        TrailingCase{"unknown key", {options({{"exact", Value::boolean(true)}, {"top", Value::int64(3)}})}, false,
                     std::nullopt, "vector_score(): unknown options key 'top'; use 'exact'"},
        TrailingCase{"exact not a boolean", {options({{"exact", Value::string("true")}})}, false, std::nullopt,
                     "vector_score(): options 'exact' must be a boolean"},
        TrailingCase{"options not a map", {Value::string("dot_product"), Value::int64(1)}, false, std::nullopt,
                     "vector_score(): options must be a map containing an optional boolean 'exact'"},
        TrailingCase{"metric in another case", {Value::string("Euclidean")}, false, std::nullopt,
                     "vector_score(): unknown metric 'Euclidean'. Use 'cosine', 'dot_product', 'euclidean', or "
                     "'poincare'."}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter name, so the spaces
      // in the labels are replaced. Labels must stay distinct after that, as test names must be
      // unique.
      std::string name = info.param.label;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

}  // namespace
}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
