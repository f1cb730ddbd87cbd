/*
 * Checks the list of values an index must be probed with to find whatever equals a given value,
 * and the removal of repeated node ids from a list. Numbers, texts and dates can be equal across
 * stored types, so one value may need several keys. An empty list and an absent one are different
 * answers, and the table of cases covers both.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "datatypes/civil_date.hpp"
#include "graph/dir_graph/equality_lookup_keys.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::LocalDateTime;
using datatypes::Value;

const datatypes::Date kDay = *datatypes::date_from_ymd(2024, 1, 5);

Value zoned_utc(LocalDateTime t) { return Value::zoned(datatypes::ZonedDateTime{t, {}, 0}); }

// With keys set to an empty list, the case expects no key at all, as for null and NaN; with
// nullopt, it expects the function to give no list, as for a point.
struct KeysCase {
  const char* name;
  Value value;
  std::optional<std::vector<Value>> keys;
};

void PrintTo(const KeysCase& c, std::ostream* os) { *os << c.name; }

class EqualityLookupKeys : public ::testing::TestWithParam<KeysCase> {};

// Vectors compare element by element, so the order of the keys is checked too; in the cases that
// have keys, the value itself comes first.
TEST_P(EqualityLookupKeys, ListEveryStoredFormOfAnEqualValue) {
  EXPECT_EQ(equality_lookup_keys(GetParam().value), GetParam().keys);
}

// The integer 7 is also looked up as a float and a unique id, but -7 has no unique id form. From
// 2^53 on, doubles can't hold every integer (2^53 + 1 rounds to 2^53), and no list is given. A
// date equals a timestamp only at midnight, so the one at 43200 seconds, noon, lists no date. Text
// pairs with its one-element list form in both directions: "ab" adds ["ab"], and ["ab"] adds "ab".
INSTANTIATE_TEST_SUITE_P(
    Cases, EqualityLookupKeys,
    ::testing::Values(
        KeysCase{"unique_id", Value::unique_id(7), std::vector{Value::unique_id(7), Value::int64(7), Value::float64(7)}},
        KeysCase{"int_in_id_range", Value::int64(7), std::vector{Value::int64(7), Value::float64(7), Value::unique_id(7)}},
        KeysCase{"negative_int", Value::int64(-7), std::vector{Value::int64(-7), Value::float64(-7)}},
        KeysCase{"int_beyond_2_53", Value::int64(std::int64_t{1} << 53), std::nullopt},
        KeysCase{"integral_float", Value::float64(7.0), std::vector{Value::float64(7), Value::int64(7), Value::unique_id(7)}},
        KeysCase{"fractional_float", Value::float64(2.5), std::vector{Value::float64(2.5)}},
        KeysCase{"nan", Value::float64(std::nan("")), std::vector<Value>{}},
        KeysCase{"infinity", Value::float64(INFINITY), std::nullopt},
        KeysCase{"null", Value::null(), std::vector<Value>{}},
        KeysCase{"boolean", Value::boolean(true), std::vector{Value::boolean(true)}},
        KeysCase{"plain_text", Value::string("ab"), std::vector{Value::string("ab"), Value::string("[\"ab\"]")}},
        KeysCase{"list_text", Value::string("[\"ab\"]"),
                 std::vector{Value::string("[\"ab\"]"), Value::string("[\"[\"ab\"]\"]"), Value::string("ab")}},
        KeysCase{"date_text", Value::string("2024-01-05"),
                 std::vector{Value::string("2024-01-05"), Value::string("[\"2024-01-05\"]"), Value::date(kDay),
                             Value::timestamp(LocalDateTime{kDay, 0, 0})}},
        KeysCase{"date", Value::date(kDay),
                 std::vector{Value::date(kDay), Value::timestamp(LocalDateTime{kDay, 0, 0}),
                             zoned_utc(LocalDateTime{kDay, 0, 0})}},
        KeysCase{"timestamp_at_noon", Value::timestamp(LocalDateTime{kDay, 43200, 0}),
                 std::vector{Value::timestamp(LocalDateTime{kDay, 43200, 0}), zoned_utc(LocalDateTime{kDay, 43200, 0})}},
        KeysCase{"point", Value::point(1, 2), std::nullopt},
        KeysCase{"list", Value::list({Value::int64(1)}), std::nullopt}),
    test_support::CaseName{});

TEST(DedupNodeIds, KeepsFirstOccurrencesInOrder) {
  NodeList short_list{3, 1, 3, 2, 1};
  dedup_node_ids(short_list);
  EXPECT_EQ(short_list, (NodeList{3, 1, 2}));
  NodeList long_list;
  // The remainder is taken first, so the values run from 99 down to 50 and then repeat; 50
  // distinct ids remain, and the unsigned subtraction can't wrap.
  for (NodeIndex i = 0; i < 100; ++i) long_list.push_back(99 - i % 50);
  dedup_node_ids(long_list);
  ASSERT_EQ(long_list.size(), 50u);
  EXPECT_EQ(long_list.front(), 99u);
  EXPECT_EQ(long_list.back(), 50u);
}

}  // namespace
}  // namespace tessel::graph::dir_graph
