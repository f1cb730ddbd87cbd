#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <optional>
#include <string>
#include <vector>

#include "graph/features/temporal/endpoint_index.hpp"
#include "graph/features/temporal/temporal_caches.hpp"
#include "graph/features/temporal/validity_mask.hpp"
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
void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.name; }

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
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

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
void PrintTo(const DeclineCase& c, std::ostream* os) { *os << c.name; }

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

// Equal bounds keep the rows in ascending order, and a negative bound (before the epoch) sorts first.
TEST(EndpointSplit, SortsByBoundThenRowAndSplitsIntoParallelLists) {
  const SplitEndpoints split = sort_and_split_endpoints({{5, 2}, {5, 1}, {-3, 9}});
  EXPECT_EQ(split.bounds, (std::vector<std::int64_t>{-3, 5, 5}));
  EXPECT_EQ(split.rows, (std::vector<std::uint32_t>{9, 1, 2}));
}

struct SettingCase {
  const char* name;
  const char* text;  // null: unset
  std::uint64_t value;
};
void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.name; }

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
  EXPECT_EQ(caches.build_budget(1, 100), 100 - stored.index->byte_size());
  // A second build of the same request keeps the first.
  EXPECT_EQ(caches.insert_endpoint_index(1, target, config, build(), kTemporalIndexMaxBytesDefault).index, stored.index);
  const auto refused = caches.insert_endpoint_index(2, target, config, build(), 0);
  EXPECT_FALSE(refused.index);
  EXPECT_EQ(refused.declined, IndexDeclineReason::OverBudget);
  EXPECT_EQ(caches.entry_count(), 1u);
}

struct MaskRow {
  Value from;
  Value to;
};

// Bounds on the first days of months of 2019-2021, absent one time in three; the to bound is drawn apart
// from the from bound, so empty and inverted intervals occur.
std::vector<MaskRow> random_mask_rows(std::uint64_t seed, std::size_t n) {
  std::mt19937_64 draw(seed);
  const auto bound = [&]() {
    if (draw() % 3 == 0) return Value::null();
    return date(2019 + static_cast<std::int32_t>(draw() % 3), 1 + static_cast<std::uint32_t>(draw() % 12), 1);
  };
  std::vector<MaskRow> rows;
  for (std::size_t i = 0; i < n; ++i) {
    Value from = bound();
    rows.push_back({std::move(from), bound()});
  }
  return rows;
}

std::shared_ptr<const EndpointIndex> mask_index_of(const std::vector<MaskRow>& rows, ValidityConvention convention) {
  EndpointIndexBuilder builder(convention, kTemporalIndexMaxBytesDefault);
  for (std::uint32_t row = 0; row < rows.size(); ++row) builder.add_row(row, rows[row].from, rows[row].to);
  return std::move(builder).finish().index;
}

MaskPart mask_part_at(const std::shared_ptr<const EndpointIndex>& index, const ValidInstant& t, bool relationship) {
  return MaskPart{index, *valid_time_endpoint_counts(*index, t), relationship};
}

const std::vector<ValidInstant> kMaskInstants = {
    ValidInstant::date(day(2018, 6, 1)),  ValidInstant::date(day(2019, 1, 1)), ValidInstant::date(day(2019, 12, 31)),
    ValidInstant::date(day(2020, 6, 1)),  instant_at(at(2020, 6, 1, 12, 0)),   instant_at(at(2021, 2, 28, 23, 59)),
    ValidInstant::date(day(2021, 12, 1)), ValidInstant::date(day(2022, 1, 1))};

class MaskBuild : public ::testing::TestWithParam<ValidityConvention> {};

// Two declarations share the node bits (a node carrying both labels is admitted only when both admit it)
// and a third has the relationship bits; every bit must agree with the row-by-row validity test.
TEST_P(MaskBuild, HidesExactlyTheRowsTheValidityTestRefuses) {
  const ValidityConvention convention = GetParam();
  const std::vector<MaskRow> first = random_mask_rows(7, 90);
  const std::vector<MaskRow> second = random_mask_rows(8, 60);
  const std::vector<MaskRow> relationships = random_mask_rows(9, 75);
  const auto a = mask_index_of(first, convention);
  const auto b = mask_index_of(second, convention);
  const auto r = mask_index_of(relationships, convention);
  ASSERT_TRUE(a && b && r);
  const auto valid = [&](const std::vector<MaskRow>& rows, std::size_t i, const ValidInstant& t) {
    return i >= rows.size() || valid_at_bounds(rows[i].from, rows[i].to, t, convention).value();
  };
  for (std::size_t k = 0; k < kMaskInstants.size(); ++k) {
    const ValidInstant& t = kMaskInstants[k];
    const std::vector<MaskPart> parts = {mask_part_at(a, t, false), mask_part_at(b, t, false), mask_part_at(r, t, true)};
    const ValidityMask mask = validity_mask_build(parts);
    EXPECT_EQ(mask.byte_size(), validity_mask_bytes(parts));
    std::size_t hidden = 0;
    for (std::size_t i = 0; i < first.size(); ++i) {
      EXPECT_EQ(mask.nodes.admits(i), valid(first, i, t) && valid(second, i, t)) << "instant " << k << " node " << i;
      hidden += !mask.nodes.admits(i);
    }
    for (std::size_t i = 0; i < relationships.size(); ++i)
      EXPECT_EQ(mask.relationships.admits(i), valid(relationships, i, t)) << "instant " << k << " relationship " << i;
    EXPECT_GT(hidden, 0u) << "instant " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Conventions, MaskBuild, ::testing::Values(ValidityConvention::Closed, ValidityConvention::HalfOpen),
                         [](const auto& info) { return info.param == ValidityConvention::Closed ? "closed" : "half_open"; });

TEST(MaskBuild, ABitmapReachesOnlyTheLargestRowItsIndexesHold) {
  const auto index = mask_index_of({{date(2020, 1, 1), Value::null()}, {date(2030, 1, 1), Value::null()}},
                              ValidityConvention::Closed);
  const ValidityMask mask = validity_mask_build({mask_part_at(index, ValidInstant::date(day(2021, 1, 1)), false)});
  EXPECT_EQ(mask.nodes.length, 2u);
  EXPECT_EQ(mask.relationships.length, 0u);
  EXPECT_TRUE(mask.nodes.admits(0));
  EXPECT_FALSE(mask.nodes.admits(1));
  // Slots past the length are admitted: they belong to rows no part holds.
  EXPECT_TRUE(mask.nodes.admits(2));
  EXPECT_TRUE(mask.relationships.admits(0));
}

// The caches' mask queue: one mask per covered list at a stamp, at most eight, within the cap beside the
// endpoint indexes, which are never dropped for a mask.
class MaskQueue : public ::testing::Test {
 protected:
  static constexpr std::uint64_t kStamp = 5;

  MaskQueue() : index_(mask_index_of(random_mask_rows(11, 200), ValidityConvention::HalfOpen)) {}

  // The covered list of the declaration at the k-th distinct instant, and the parts of its mask.
  std::vector<CoveredTarget> covered(std::size_t k) const {
    const MaskPart part = mask_part_at(index_, kMaskInstants[k], false);
    return {CoveredTarget{target_, config_, part.counts.started, part.counts.ended}};
  }
  std::vector<MaskPart> parts(std::size_t k) const { return {mask_part_at(index_, kMaskInstants[k], false)}; }
  std::shared_ptr<const ValidityMask> mask(std::size_t k, std::uint64_t cap = kTemporalIndexMaxBytesDefault) {
    return caches_.validity_mask(kStamp, covered(k), parts(k), cap);
  }

  TemporalCaches caches_;
  const DeclarationTarget target_{DeclarationKind::Node, "Function", std::nullopt};
  const TemporalConfig config_{"vf", "vt", ValidityConvention::HalfOpen, std::nullopt, std::nullopt};
  std::shared_ptr<const EndpointIndex> index_;
};

TEST_F(MaskQueue, AnEqualCoveredListSharesTheMaskAndOtherCountsBuildAnother) {
  // The instants must fix different valid rows, or the lists below would be equal.
  ASSERT_NE(covered(1), covered(3));
  const auto first = mask(1);
  ASSERT_TRUE(first);
  EXPECT_EQ(mask(1), first);
  const auto other = mask(3);
  ASSERT_TRUE(other);
  EXPECT_NE(other, first);
  EXPECT_EQ(caches_.mask_count(), 2u);
  // Another stamp empties the queue before looking.
  EXPECT_NE(caches_.validity_mask(kStamp + 1, covered(1), parts(1), kTemporalIndexMaxBytesDefault), first);
  EXPECT_EQ(caches_.mask_count(), 1u);
}

TEST_F(MaskQueue, ANinthListDropsTheOldestMask) {
  // Eight distinct lists from eight counts of a declaration over the rows' ids. The test holds the masks
  // weakly, as no statement holds them: the queue is their only owner.
  std::vector<std::weak_ptr<const ValidityMask>> masks;
  std::vector<std::vector<CoveredTarget>> lists;
  for (std::uint64_t k = 0; k < TemporalCaches::kMaskQueueLength + 1; ++k) {
    std::vector<CoveredTarget> list = covered(3);
    list.front().started += 1000 * (k + 1);  // distinct keys; the mask itself follows `parts`
    lists.push_back(list);
    masks.push_back(caches_.validity_mask(kStamp, list, parts(3), kTemporalIndexMaxBytesDefault));
  }
  EXPECT_EQ(caches_.mask_count(), TemporalCaches::kMaskQueueLength);
  // The second list is still queued; the first was dropped and is built anew.
  EXPECT_EQ(caches_.validity_mask(kStamp, lists[1], parts(3), kTemporalIndexMaxBytesDefault), masks[1].lock());
  EXPECT_TRUE(masks[0].expired());
  EXPECT_TRUE(caches_.validity_mask(kStamp, lists[0], parts(3), kTemporalIndexMaxBytesDefault));
}

// A mask dropped from the queue while a statement still holds it answers its list again instead of a second
// build beside it, and its bytes count under the cap until the statement lets it go.
TEST_F(MaskQueue, ADroppedMaskAStatementHoldsIsAnsweredAndCounted) {
  const std::uint64_t mask_bytes = validity_mask_bytes(parts(3));
  std::vector<std::vector<CoveredTarget>> lists;
  for (std::uint64_t k = 0; k < TemporalCaches::kMaskQueueLength + 1; ++k) {
    lists.push_back(covered(3));
    lists.back().front().started += 1000 * (k + 1);
  }
  const auto held = caches_.validity_mask(kStamp, lists[0], parts(3), kTemporalIndexMaxBytesDefault);
  ASSERT_TRUE(held);
  for (std::size_t k = 1; k < lists.size(); ++k)
    ASSERT_TRUE(caches_.validity_mask(kStamp, lists[k], parts(3), kTemporalIndexMaxBytesDefault));
  ASSERT_EQ(caches_.mask_count(), TemporalCaches::kMaskQueueLength);
  EXPECT_EQ(caches_.validity_mask(kStamp, lists[0], parts(3), kTemporalIndexMaxBytesDefault), held);
  EXPECT_EQ(caches_.mask_count(), TemporalCaches::kMaskQueueLength);

  // Room for two masks: the queue gives up everything, the held mask still takes its share.
  TemporalCaches caches;
  const auto kept = caches.validity_mask(kStamp, lists[0], parts(3), 2 * mask_bytes);
  ASSERT_TRUE(caches.validity_mask(kStamp, lists[1], parts(3), 2 * mask_bytes));
  EXPECT_FALSE(caches.admit_peer_histogram(kStamp, 2 * mask_bytes, 2 * mask_bytes));
  EXPECT_TRUE(caches.admit_peer_histogram(kStamp, mask_bytes, 2 * mask_bytes));
  EXPECT_EQ(caches.mask_count(), 0u);
  EXPECT_EQ(caches.validity_mask(kStamp, lists[0], parts(3), 2 * mask_bytes), kept);
}

TEST_F(MaskQueue, TheCapHoldsTheEndpointIndexesFirst) {
  EndpointIndexLookup built;
  built.index = index_;
  const std::uint64_t index_bytes = index_->byte_size();
  const std::uint64_t mask_bytes = validity_mask_bytes(parts(1));
  const std::uint64_t cap = index_bytes + mask_bytes;
  ASSERT_TRUE(caches_.insert_endpoint_index(kStamp, target_, config_, built, cap).index);
  // One byte short of the mask beside the index: no mask, and the index stays.
  EXPECT_FALSE(mask(1, cap - 1));
  EXPECT_EQ(caches_.mask_count(), 0u);
  EXPECT_TRUE(caches_.find_endpoint_index(kStamp, target_, config_)->index);
  // Exactly room for one mask: a second one drops the first to make room.
  const std::weak_ptr<const ValidityMask> first = mask(1, cap);
  ASSERT_FALSE(first.expired());
  ASSERT_EQ(validity_mask_bytes(parts(3)), mask_bytes);
  ASSERT_TRUE(mask(3, cap));
  EXPECT_EQ(caches_.mask_count(), 1u);
  EXPECT_TRUE(first.expired());
  EXPECT_TRUE(mask(1, cap));
  // An index admitted later takes the room of the queued masks.
  EndpointIndexLookup second;
  second.index = mask_index_of(random_mask_rows(12, 10), ValidityConvention::HalfOpen);
  const DeclarationTarget file{DeclarationKind::Node, "File", std::nullopt};
  EXPECT_TRUE(caches_.insert_endpoint_index(kStamp, file, config_, second, cap + second.index->byte_size() - 1).index);
  EXPECT_EQ(caches_.mask_count(), 0u);
}

TEST_F(MaskQueue, RoomForAHistogramDropsTheOldestMasksAndKeepsTheRest) {
  const std::uint64_t mask_bytes = validity_mask_bytes(parts(3));
  const std::uint64_t cap = 3 * mask_bytes;
  std::vector<std::vector<CoveredTarget>> lists;
  // Held weakly: no statement holds the masks, so a dropped one frees its bytes.
  std::vector<std::weak_ptr<const ValidityMask>> masks;
  for (std::uint64_t k = 0; k < 3; ++k) {
    std::vector<CoveredTarget> list = covered(3);
    list.front().started += 1000 * (k + 1);
    lists.push_back(list);
    masks.push_back(caches_.validity_mask(kStamp, list, parts(3), cap));
    ASSERT_FALSE(masks.back().expired());
  }
  ASSERT_EQ(caches_.mask_count(), 3u);
  // Room for one mask's bytes more: only the oldest goes.
  EXPECT_TRUE(caches_.admit_peer_histogram(kStamp, mask_bytes, cap));
  EXPECT_EQ(caches_.mask_count(), 2u);
  EXPECT_EQ(caches_.validity_mask(kStamp, lists[1], parts(3), cap), masks[1].lock());
  EXPECT_EQ(caches_.validity_mask(kStamp, lists[2], parts(3), cap), masks[2].lock());
  // Room for two more: the hits above left lists[2] the newest, so lists[1] goes.
  EXPECT_TRUE(caches_.admit_peer_histogram(kStamp, 2 * mask_bytes, cap));
  EXPECT_EQ(caches_.mask_count(), 1u);
  EXPECT_EQ(caches_.validity_mask(kStamp, lists[2], parts(3), cap), masks[2].lock());
  // More than the whole cap: refused without dropping a mask for it.
  EXPECT_FALSE(caches_.admit_peer_histogram(kStamp, cap + 1, cap));
  EXPECT_EQ(caches_.mask_count(), 1u);
}

}  // namespace
}  // namespace tessel::graph::features::temporal
