/*
 * Checks when TemporalCaches gives back a kept statement resolution and which events remove it.
 * Keys come from key_for, whose defaults let a test change one part at a time, and the kept
 * objects carry a number that value_of reads back, with -1 for a miss. A parameterised test covers
 * key equality; the others cover repeated insertion, a moved stamp, the limit per kind, and
 * removal through declarations, clearing or a mask pushed out of its queue.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graph/features/temporal/temporal_caches.hpp"
#include "valid_time_test_support.hpp"

// What the statement layer resolves for a list of targets at one instant is kept beside the masks it reads:
// found again only for an equal key at the caches' stamp, bounded per kind, and dropped with every clearing,
// every change of declarations and every mask that leaves the queue.
namespace tessel::graph::features::temporal {
namespace {
namespace statement_resolution_cases {

using testing::at;
using testing::day;
using testing::instant_at;

// A resolution whose number tells which insertion a lookup returned. The tests use positive
// numbers, which leaves -1 free to mean a miss.
struct Marked final : StatementResolution {
  explicit Marked(int v) : value(v) {}
  int value;
};

const TemporalConfig kBounds{"vf", "vt", ValidityConvention::HalfOpen, std::nullopt, std::nullopt};

// Makes a key with exactly one target, paired with its configuration. Passing nullopt as the
// configuration gives a key for a target that has no declaration, which must differ from the same
// target with bounds.
StatementResolutionKey key_for(const std::string& label, const ValidInstant& instant,
                               StatementResolutionKind kind = StatementResolutionKind::RowFilter,
                               std::optional<TemporalConfig> config = kBounds) {
  StatementResolutionKey key;
  key.kind = kind;
  key.instant = instant;
  key.targets.emplace_back(DeclarationTarget{DeclarationKind::Node, label, std::nullopt}, std::move(config));
  return key;
}

// The unchecked cast relies on these tests inserting nothing but Marked objects; with another
// StatementResolution type behind the pointer it would be undefined behaviour.
int value_of(const std::shared_ptr<const StatementResolution>& kept) {
  return kept ? static_cast<const Marked&>(*kept).value : -1;
}

const ValidInstant kNewYear = ValidInstant::date(day(2020, 1, 1));

// The label is used as the test's name without any cleaning, so it must be unique and made of
// letters, digits and underscores.
struct KeyCase {
  const char* label;
  StatementResolutionKey asked;
  bool found;
};

class StatementResolutionLookup : public ::testing::TestWithParam<KeyCase> {};

// The kept entry and the stamp are the same in each case, so the asked key alone decides between 1
// and -1.
TEST_P(StatementResolutionLookup, AnswersOnlyAnEqualKey) {
  TemporalCaches caches;
  caches.insert_statement_resolution(4, key_for("Person", kNewYear), std::make_shared<Marked>(1));
  EXPECT_EQ(value_of(caches.find_statement_resolution(4, GetParam().asked)), GetParam().found ? 1 : -1);
}

// Copies kBounds and changes just the convention, so the case using it proves that a single
// differing field of the configuration is enough for a miss.
TemporalConfig closed_bounds() {
  TemporalConfig config = kBounds;
  config.convention = ValidityConvention::Closed;
  return config;
}

// Each case expected to miss departs from the kept key in one part: label, instant, kind or
// configuration. A new part of the key needs a case of its own here, otherwise a comparison that
// ignores it would go unnoticed.
INSTANTIATE_TEST_SUITE_P(
    Keys, StatementResolutionLookup,
    ::testing::Values(KeyCase{"same", key_for("Person", kNewYear), true},
                      KeyCase{"another_label", key_for("Company", kNewYear), false},
                      KeyCase{"another_day", key_for("Person", ValidInstant::date(day(2020, 1, 2))), false},
                      KeyCase{"the_midnight_of_the_day", key_for("Person", instant_at(at(2020, 1, 1, 0, 0))), false},
                      KeyCase{"the_other_kind", key_for("Person", kNewYear, StatementResolutionKind::Summary), false},
                      KeyCase{"other_bounds", key_for("Person", kNewYear, StatementResolutionKind::RowFilter,
                                                      closed_bounds()),
                              false},
                      KeyCase{"declaration_gone", key_for("Person", kNewYear, StatementResolutionKind::RowFilter,
                                                          std::nullopt),
                              false}),
    [](const auto& info) { return std::string(info.param.label); });

// The second insertion under an equal key returns 1, the object already kept, and its own 2 is
// discarded, so the count stays at 1. Inserting "Company" at stamp 5 leaves the count at 1 again,
// because the "Person" entry of stamp 4 goes first.
TEST(StatementResolutionCache, TheFirstKeptAnswersAndAnotherStampMissesThenEmpties) {
  TemporalCaches caches;
  EXPECT_EQ(value_of(caches.insert_statement_resolution(4, key_for("Person", kNewYear), std::make_shared<Marked>(1))), 1);
  EXPECT_EQ(value_of(caches.insert_statement_resolution(4, key_for("Person", kNewYear), std::make_shared<Marked>(2))), 1);
  EXPECT_EQ(caches.statement_resolution_count(), 1u);
  EXPECT_EQ(value_of(caches.find_statement_resolution(5, key_for("Person", kNewYear))), -1);
  caches.insert_statement_resolution(5, key_for("Company", kNewYear), std::make_shared<Marked>(3));
  EXPECT_EQ(caches.statement_resolution_count(), 1u);
  EXPECT_EQ(value_of(caches.find_statement_resolution(5, key_for("Person", kNewYear))), -1);
}

TEST(StatementResolutionCache, EachKindKeepsItsOwnNewestEight) {
  TemporalCaches caches;
  const auto nth = [](std::uint32_t d) { return ValidInstant::date(day(2020, 1, d)); };
  // The Summary entry goes in first, making it the oldest of all. If both kinds shared one queue,
  // the nine insertions that follow would push it out.
  caches.insert_statement_resolution(4, key_for("Person", nth(1), StatementResolutionKind::Summary),
                                     std::make_shared<Marked>(100));
  // The number equals the day, so day 2 must answer 2 and day 9 must answer 9. Day 1 is dropped by
  // the ninth insertion, leaving eight row filters and the one summary, nine in total.
  for (std::uint32_t d = 1; d <= 9; ++d)
    caches.insert_statement_resolution(4, key_for("Person", nth(d)), std::make_shared<Marked>(static_cast<int>(d)));
  EXPECT_EQ(caches.statement_resolution_count(), TemporalCaches::kStatementResolutionLength + 1);
  EXPECT_EQ(value_of(caches.find_statement_resolution(4, key_for("Person", nth(1)))), -1);
  EXPECT_EQ(value_of(caches.find_statement_resolution(4, key_for("Person", nth(2)))), 2);
  EXPECT_EQ(value_of(caches.find_statement_resolution(4, key_for("Person", nth(9)))), 9);
  // Same target and same day as the row filter that was dropped above; the kind alone keeps this
  // entry apart and alive.
  EXPECT_EQ(value_of(caches.find_statement_resolution(
                4, key_for("Person", nth(1), StatementResolutionKind::Summary))),
            100);
}

// The entry is inserted again between the two steps because the first one has already emptied the
// cache; otherwise the clearing would be tried on nothing.
TEST(StatementResolutionCache, ChangedDeclarationsAndClearingsDropEveryResolution) {
  TemporalCaches caches;
  caches.insert_statement_resolution(4, key_for("Person", kNewYear), std::make_shared<Marked>(1));
  caches.declarations_changed();
  EXPECT_EQ(caches.statement_resolution_count(), 0u);
  caches.insert_statement_resolution(4, key_for("Person", kNewYear), std::make_shared<Marked>(1));
  caches.clear();
  EXPECT_EQ(caches.statement_resolution_count(), 0u);
}

TEST(StatementResolutionCache, AMaskLeavingTheQueueDropsEveryResolution) {
  TemporalCaches caches;
  // The targets differ just in the started value, which is enough to make each one a separate mask
  // in the queue.
  const auto covered = [](std::uint64_t started) {
    return std::vector<CoveredTarget>{
        {DeclarationTarget{DeclarationKind::Node, "Person", std::nullopt}, kBounds, started, 0}};
  };
  // Fills the queue exactly, with started values from 0 to the length minus one. The resolution is
  // inserted after this, so that filling the queue cannot be what removes it.
  for (std::uint64_t m = 0; m < TemporalCaches::kMaskQueueLength; ++m)
    ASSERT_TRUE(caches.validity_mask(4, covered(m), {}, 1'000'000));
  caches.insert_statement_resolution(4, key_for("Person", kNewYear), std::make_shared<Marked>(1));
  // A mask found again leaves the queue as it is.
  ASSERT_TRUE(caches.validity_mask(4, covered(0), {}, 1'000'000));
  EXPECT_EQ(caches.statement_resolution_count(), 1u);
  // The queue length is the first started value not yet used, so this is a new mask and the full
  // queue has to let one go. The mask count stays at the limit while the resolutions drop from 1
  // to 0.
  ASSERT_TRUE(caches.validity_mask(4, covered(TemporalCaches::kMaskQueueLength), {}, 1'000'000));
  EXPECT_EQ(caches.mask_count(), TemporalCaches::kMaskQueueLength);
  EXPECT_EQ(caches.statement_resolution_count(), 0u);
}

}  // namespace statement_resolution_cases
}  // namespace
}  // namespace tessel::graph::features::temporal
