/*
 * Checks how cdc_watched_properties_changed compares the watched names between the old and new
 * property lists of an event. A table supplies the names, both lists and the expected answer, and
 * the single test body asks the question in both directions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "datatypes/value_test_support.hpp"
#include "graph/dir_graph/watched_properties.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;
using Props = std::vector<std::pair<std::string, Value>>;

struct WatchCase {
  std::string name;
  std::vector<std::string> watched;
  // Holds a property list, or std::nullopt where the event carries no list for that side.
  EventProperties old_properties;
  EventProperties new_properties;
  bool changed;
};

void PrintTo(const WatchCase& c, std::ostream* out) { *out << c.name; }

class WatchedProperties : public ::testing::TestWithParam<WatchCase> {};

TEST_P(WatchedProperties, AnswersWhetherAWatchedPropertyChanged) {
  const WatchCase& c = GetParam();
  EXPECT_EQ(cdc_watched_properties_changed(c.watched, c.old_properties, c.new_properties), c.changed);
  // The answer does not depend on which side is the old one.
  EXPECT_EQ(cdc_watched_properties_changed(c.watched, c.new_properties, c.old_properties), c.changed);
}

using datatypes::testing::kNaN;

// With no watched names the answer is true even when both lists are absent, and one absent list
// also counts as a change. A watched name that neither side holds is unchanged, although "y" goes
// from 1 to 2 beside it. When a name occurs twice the first entry counts: 1 then 9 against 1 is no
// change. Two NaN values count as equal.
INSTANTIATE_TEST_SUITE_P(
    Cases, WatchedProperties,
    ::testing::Values(
        WatchCase{"UnwatchedPropertyAdded", {"status"}, Props{{"status", Value::int64(1)}},
                  Props{{"status", Value::int64(1)}, {"owner", Value::int64(2)}}, false},
        WatchCase{"WatchedValueChanged", {"status"}, Props{{"status", Value::int64(1)}},
                  Props{{"status", Value::int64(2)}}, true},
        WatchCase{"NoNewList", {"status"}, Props{{"status", Value::int64(1)}}, std::nullopt, true},
        WatchCase{"NothingWatched", {}, std::nullopt, std::nullopt, true},
        WatchCase{"WatchedOnNeitherSide", {"x"}, Props{{"y", Value::int64(1)}}, Props{{"y", Value::int64(2)}}, false},
        WatchCase{"NaNEqualsNaN", {"w"}, Props{{"w", Value::float64(kNaN)}}, Props{{"w", Value::float64(kNaN)}}, false},
        WatchCase{"FirstEntryOfANameDecides", {"w"}, Props{{"w", Value::int64(1)}, {"w", Value::int64(9)}},
                  Props{{"w", Value::int64(1)}}, false},
        WatchCase{"LaterWatchedNameChanged", {"a", "b"}, Props{{"a", Value::int64(1)}, {"b", Value::int64(1)}},
                  Props{{"a", Value::int64(1)}, {"b", Value::int64(3)}}, true}),
    [](const ::testing::TestParamInfo<WatchCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::dir_graph
