#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "graph/features/temporal/endpoint_index.hpp"
#include "graph/features/temporal/temporal_caches.hpp"
#include "valid_time_test_support.hpp"

namespace tessel::graph::features::temporal {
namespace {

using datatypes::Value;
using testing::at;
using testing::date;
using testing::day;
using testing::instant_at;

// The budget counts reserved slots: a pair of ends costs 48 bytes, an empty row 8.
struct BudgetCase {
  const char* name;
  std::uint64_t budget;
  std::uint64_t empty_rows_first;  // rows without an interval pushed before the intervals
  std::uint64_t intervals_pushed;  // pushes that succeed before the first refusal
};

class EndpointBudget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(EndpointBudget, RefusesThePushThatWouldReservePastTheBudget) {
  const BudgetCase& c = GetParam();
  EndpointIndexBuilder builder(ValidityConvention::Closed, c.budget);
  for (std::uint32_t row = 0; row < c.empty_rows_first; ++row)
    ASSERT_EQ(builder.push(row, std::nullopt), PushStatus::Pushed);
  std::uint64_t pushed = 0;
  while (pushed < 1000 && builder.push(static_cast<std::uint32_t>(pushed), std::pair{std::int64_t{0}, std::int64_t{1}}) ==
                              PushStatus::Pushed)
    ++pushed;
  EXPECT_EQ(pushed, c.intervals_pushed);
  EXPECT_LE(builder.reserved_bytes(), c.budget);
}

INSTANTIATE_TEST_SUITE_P(Budgets, EndpointBudget,
                         ::testing::Values(BudgetCase{"nothing", 0, 0, 0}, BudgetCase{"sixteen_pairs", 768, 0, 16},
                                           BudgetCase{"grows_to_what_it_affords", 1000, 0, 20},
                                           // 16 row slots hold 128 bytes, leaving room for 18 pairs of 1000.
                                           BudgetCase{"rows_take_their_share", 1000, 1, 18}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EndpointBudget, ARowWithoutIntervalIsRefusedOnAZeroBudget) {
  EndpointIndexBuilder builder(ValidityConvention::HalfOpen, 0);
  EXPECT_EQ(builder.push(0, std::nullopt), PushStatus::OverBudget);
}

struct RowCase {
  Value from;
  Value to;
};

// One declaration's rows and, at each instant, how many of them are valid; every count is also checked
// against the row-by-row validity test, so the index and the test cannot drift apart.
struct CountCase {
  const char* name;
  ValidityConvention convention;
  std::vector<RowCase> rows;
  std::vector<ValidInstant> instants;
  std::vector<std::uint64_t> valid;
  std::uint64_t empty_rows;
};

class EndpointCountsTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(EndpointCountsTest, CountsTheRowsTheValidityTestAdmits) {
  const CountCase& c = GetParam();
  EndpointIndexBuilder builder(c.convention, kTemporalIndexMaxBytesDefault);
  for (std::uint32_t row = 0; row < c.rows.size(); ++row) builder.add_row(row, c.rows[row].from, c.rows[row].to);
  const EndpointIndexLookup lookup = std::move(builder).finish();
  ASSERT_TRUE(lookup.index) << static_cast<int>(*lookup.declined);
  EXPECT_EQ(lookup.rows_seen, c.rows.size());
  EXPECT_EQ(lookup.empty_rows, c.empty_rows);
  EXPECT_EQ(lookup.index->covered_rows(), c.rows.size());
  ASSERT_EQ(c.instants.size(), c.valid.size());
  for (std::size_t i = 0; i < c.instants.size(); ++i) {
    const auto counts = valid_time_endpoint_counts(*lookup.index, c.instants[i]);
    ASSERT_TRUE(counts);
    std::uint64_t by_rows = 0;
    for (const RowCase& row : c.rows) by_rows += valid_at_bounds(row.from, row.to, c.instants[i], c.convention).value();
    EXPECT_EQ(counts->valid(), c.valid[i]) << "instant " << i;
    EXPECT_EQ(counts->valid(), by_rows) << "instant " << i;
  }
}

const ValidInstant kMay31 = ValidInstant::date(day(2020, 5, 31));
const ValidInstant kJune1 = ValidInstant::date(day(2020, 6, 1));
const ValidInstant kJune30 = ValidInstant::date(day(2020, 6, 30));
const ValidInstant kJune30Late = instant_at(at(2020, 6, 30, 23, 0));
const ValidInstant kJuly1 = ValidInstant::date(day(2020, 7, 1));

INSTANTIATE_TEST_SUITE_P(
    Rows, EndpointCountsTest,
    ::testing::Values(
        CountCase{"no_rows", ValidityConvention::Closed, {}, {kJune1}, {0}, 0},
        CountCase{"open_on_both_sides", ValidityConvention::Closed, {{Value::null(), Value::null()}},
                  {kMay31, kJuly1}, {1, 1}, 0},
        CountCase{"closed_date_end_covers_its_day",
                  ValidityConvention::Closed,
                  {{date(2020, 6, 1), date(2020, 6, 30)}},
                  {kMay31, kJune1, kJune30, kJune30Late, kJuly1},
                  {0, 1, 1, 1, 0},
                  0},
        CountCase{"half_open_date_end_ends_before_its_day",
                  ValidityConvention::HalfOpen,
                  {{date(2020, 6, 1), date(2020, 6, 30)}},
                  {kJune1, kJune30, kJune30Late},
                  {1, 0, 0},
                  0},
        CountCase{"half_open_equal_bounds_are_empty", ValidityConvention::HalfOpen,
                  {{date(2020, 6, 1), date(2020, 6, 1)}, {date(2020, 6, 1), Value::null()}}, {kJune1}, {1}, 1},
        CountCase{"closed_end_the_day_before_is_empty", ValidityConvention::Closed,
                  {{date(2020, 6, 2), date(2020, 6, 1)}, {Value::null(), date(2020, 6, 1)}}, {kJune1, kMay31},
                  {1, 1}, 1},
        CountCase{"datetime_bounds_within_a_date_instant",
                  ValidityConvention::HalfOpen,
                  {{Value::timestamp(at(2020, 6, 30, 10, 0)), Value::timestamp(at(2020, 6, 30, 11, 0))},
                   {Value::string("2020-06-30T22:00:00"), Value::null()}},
                  {kJune30, kJune30Late, kJuly1, kMay31},
                  {2, 1, 1, 0},
                  0},
        CountCase{"overlapping_intervals",
                  ValidityConvention::Closed,
                  {{date(2020, 1, 1), date(2020, 12, 31)},
                   {date(2020, 6, 1), Value::null()},
                   {Value::null(), date(2020, 5, 31)},
                   {date(2020, 6, 30), date(2020, 6, 30)}},
                  {kMay31, kJune1, kJune30, kJuly1},
                  {2, 2, 3, 2},
                  0}),
    [](const auto& info) { return std::string(info.param.name); });

struct DeclineCase {
  const char* name;
  std::vector<RowCase> rows;
  std::uint64_t budget;
  IndexDeclineReason reason;
  std::uint64_t unreadable_rows;
  std::uint64_t empty_rows;
};

class EndpointDecline : public ::testing::TestWithParam<DeclineCase> {};

TEST_P(EndpointDecline, KeepsCountingAfterItDeclines) {
  const DeclineCase& c = GetParam();
  EndpointIndexBuilder builder(ValidityConvention::HalfOpen, c.budget);
  for (std::uint32_t row = 0; row < c.rows.size(); ++row) builder.add_row(row, c.rows[row].from, c.rows[row].to);
  const EndpointIndexLookup lookup = std::move(builder).finish();
  EXPECT_FALSE(lookup.index);
  ASSERT_TRUE(lookup.declined);
  EXPECT_EQ(*lookup.declined, c.reason);
  EXPECT_EQ(lookup.rows_seen, c.rows.size());
  EXPECT_EQ(lookup.unreadable_rows, c.unreadable_rows);
  EXPECT_EQ(lookup.empty_rows, c.empty_rows);
}

datatypes::LocalDateTime with_nanos(datatypes::LocalDateTime t, std::uint32_t nanos) {
  t.frac = nanos;
  return t;
}

INSTANTIATE_TEST_SUITE_P(
    Causes, EndpointDecline,
    ::testing::Values(
        DeclineCase{"integer_bound",
                    {{date(2020, 1, 1), date(2020, 1, 1)}, {Value::int64(3), Value::null()}, {Value::null(), Value::null()}},
                    kTemporalIndexMaxBytesDefault, IndexDeclineReason::UnreadableBound, 1, 1},
        DeclineCase{"text_that_is_no_instant", {{Value::string("soon"), Value::null()}}, kTemporalIndexMaxBytesDefault,
                    IndexDeclineReason::UnreadableBound, 1, 0},
        DeclineCase{"sub_microsecond_bound",
                    {{Value::timestamp(with_nanos(at(2020, 1, 1, 0, 0), 500)), Value::null()}},
                    kTemporalIndexMaxBytesDefault, IndexDeclineReason::SubMicrosecond, 0, 0},
        DeclineCase{"no_budget_for_an_empty_row", {{date(2020, 1, 2), date(2020, 1, 1)}}, 0,
                    IndexDeclineReason::OverBudget, 0, 1},
        // An unreadable bound names the cause even after the budget ran out.
        DeclineCase{"unreadable_after_over_budget",
                    {{date(2020, 1, 1), Value::null()}, {Value::boolean(true), Value::null()}}, 0,
                    IndexDeclineReason::UnreadableBound, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EndpointCountsTest, AnInstantBelowMicrosecondsHasNoCounts) {
  EndpointIndexBuilder builder(ValidityConvention::Closed, kTemporalIndexMaxBytesDefault);
  builder.add_row(0, Value::null(), Value::null());
  const auto lookup = std::move(builder).finish();
  ASSERT_TRUE(lookup.index);
  EXPECT_FALSE(valid_time_endpoint_counts(*lookup.index, instant_at(with_nanos(at(2020, 1, 1, 0, 0), 1500))));
  EXPECT_TRUE(valid_time_endpoint_counts(*lookup.index, instant_at(with_nanos(at(2020, 1, 1, 0, 0), 2000))));
}

struct SettingCase {
  const char* name;
  const char* text;  // null: unset
  std::uint64_t value;
};

class EnvironmentSetting : public ::testing::TestWithParam<SettingCase> {};

TEST_P(EnvironmentSetting, ReadsUnsignedDecimalsOrGivesTheDefault) {
  constexpr const char* kName = "TESSEL_TEMPORAL_TEST_SETTING";
  if (GetParam().text == nullptr) {
    ::unsetenv(kName);
  } else {
    ::setenv(kName, GetParam().text, 1);
  }
  EXPECT_EQ(unsigned_environment_setting(kName, 77), GetParam().value);
  ::unsetenv(kName);
}

INSTANTIATE_TEST_SUITE_P(Texts, EnvironmentSetting,
                         ::testing::Values(SettingCase{"unset", nullptr, 77}, SettingCase{"zero", "0", 0},
                                           SettingCase{"plus", "+12", 12}, SettingCase{"empty", "", 77},
                                           SettingCase{"lone_plus", "+", 77}, SettingCase{"minus", "-1", 77},
                                           SettingCase{"blank", " 5", 77},
                                           SettingCase{"too_large", "18446744073709551616", 77},
                                           SettingCase{"largest", "18446744073709551615",
                                                       std::numeric_limits<std::uint64_t>::max()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TemporalCachesTest, AStampBehindTheGraphEmptiesTheCachesAndTheCapRefusesAnIndex) {
  TemporalCaches caches;
  const DeclarationTarget target{DeclarationKind::Node, "Function", std::nullopt};
  const TemporalConfig config{"vf", "vt", ValidityConvention::Closed, std::nullopt, std::nullopt};
  const auto build = [] {
    EndpointIndexBuilder builder(ValidityConvention::Closed, kTemporalIndexMaxBytesDefault);
    builder.add_row(0, Value::null(), Value::null());
    return std::move(builder).finish();
  };
  const auto stored = caches.insert_endpoint_index(1, target, config, build(), kTemporalIndexMaxBytesDefault);
  ASSERT_TRUE(stored.index);
  ASSERT_TRUE(caches.find_endpoint_index(1, target, config));
  EXPECT_EQ(caches.find_endpoint_index(1, target, config)->index, stored.index);
  EXPECT_FALSE(caches.find_endpoint_index(2, target, config));
  TemporalConfig other = config;
  other.convention = ValidityConvention::HalfOpen;
  EXPECT_FALSE(caches.find_endpoint_index(1, target, other));
  EXPECT_EQ(caches.endpoint_budget(1, 100), 100 - stored.index->byte_size());
  // A second build of the same request keeps the first.
  EXPECT_EQ(caches.insert_endpoint_index(1, target, config, build(), kTemporalIndexMaxBytesDefault).index, stored.index);
  const auto refused = caches.insert_endpoint_index(2, target, config, build(), 0);
  EXPECT_FALSE(refused.index);
  EXPECT_EQ(refused.declined, IndexDeclineReason::OverBudget);
  EXPECT_EQ(caches.entry_count(), 1u);
}

}  // namespace
}  // namespace tessel::graph::features::temporal
