/*
 * Runs TemporalCaches through insert and find pairs to pin down which kept answer a lookup gets
 * and what makes it disappear. Each test builds its own TemporalCaches, so no state passes between
 * tests, and the small integers given as first argument play the part of the stamp. The usual path
 * is to insert, look up under the same or another stamp or key, then compare the value or the
 * count left behind. Guards are built with different labels, so comparing by value shows which
 * insertion answered.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <expected>
#include <ostream>
#include <string>
#include <vector>

#include "graph/features/temporal/temporal_caches.hpp"
#include "valid_time_test_support.hpp"

// The answers read from the list of declarations: the full guard, the retrieval guards and, per instant,
// whether the full guard hides nothing. All belong to the caches' stamp and go with every clearing; a change of
// declarations drops them alone.
namespace tessel::graph::features::temporal {
namespace {

using testing::at;
using testing::day;
using testing::instant_at;

// Builds a list with a single node declaration. Two results differ just in the label, so a guard
// made from "A" can be told from one made from "B" by plain equality.
DeclaredTargets one_label(const std::string& label) {
  return {{DeclarationTarget{DeclarationKind::Node, label, std::nullopt},
           TemporalConfig{"vf", "vt", ValidityConvention::HalfOpen, std::nullopt, std::nullopt}}};
}

// The kept instant is inserted and the asked one looked up; the label also becomes the test's name
// once its spaces and hyphens are replaced.
struct LookupCase {
  std::string label;
  ValidInstant kept;
  ValidInstant asked;
  bool found;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LookupCase; without it a failure would print the parameter in a less readable form.
void PrintTo(const LookupCase& c, std::ostream* out) { *out << c.label; }

class PlainRouteLookup : public ::testing::TestWithParam<LookupCase> {};

// Both calls use stamp 7, so the instant alone decides between hit and miss. The check is on
// presence, not on the kept answer.
TEST_P(PlainRouteLookup, MatchesOnlyTheSameKindAndValue) {
  const LookupCase& c = GetParam();
  TemporalCaches caches;
  caches.insert_plain_route(7, c.kept, true);
  EXPECT_EQ(caches.find_plain_route(7, c.asked).has_value(), c.found);
}

// The midnight case matters most: the date 2020-01-01 and the date-time 2020-01-01 00:00 start at
// the same point, yet one must not answer for the other.
INSTANTIATE_TEST_SUITE_P(
    Instants, PlainRouteLookup,
    ::testing::Values(
        LookupCase{"same date", ValidInstant::date(day(2020, 1, 1)), ValidInstant::date(day(2020, 1, 1)), true},
        LookupCase{"another date", ValidInstant::date(day(2020, 1, 1)), ValidInstant::date(day(2020, 1, 2)), false},
        LookupCase{"a date against its midnight", ValidInstant::date(day(2020, 1, 1)),
                   instant_at(at(2020, 1, 1, 0, 0)), false},
        LookupCase{"same date-time", instant_at(at(2020, 1, 1, 10, 30)), instant_at(at(2020, 1, 1, 10, 30)), true},
        LookupCase{"another time of the day", instant_at(at(2020, 1, 1, 10, 30)), instant_at(at(2020, 1, 1, 10, 31)),
                   false}),
    [](const auto& info) {
      // GoogleTest accepts letters, digits and underscores in these names, so "same date-time"
      // becomes "same_date_time". Two labels that turn into the same name would clash. The cast is
      // needed because isalnum is undefined for a negative char.
      std::string name;
      for (const char c : info.param.label) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(PlainRouteQueue, ANinthInstantDropsTheFirst) {
  TemporalCaches caches;
  // Even days keep true and odd days false, so the lookups below also show that an answer belongs
  // to its own day: day 2 gives true and day 9 gives false. With nine insertions and day 1 gone,
  // days 2 to 9 fill the eight places.
  for (std::uint32_t d = 1; d <= 9; ++d) caches.insert_plain_route(3, ValidInstant::date(day(2020, 1, d)), d % 2 == 0);
  EXPECT_EQ(caches.plain_route_count(), TemporalCaches::kPlainRouteLength);
  EXPECT_FALSE(caches.find_plain_route(3, ValidInstant::date(day(2020, 1, 1))).has_value());
  // Comparing with a bool demands a hit as well, since an empty result equals neither true nor
  // false.
  EXPECT_EQ(caches.find_plain_route(3, ValidInstant::date(day(2020, 1, 2))), true);
  EXPECT_EQ(caches.find_plain_route(3, ValidInstant::date(day(2020, 1, 9))), false);
}

// Equal instants are not merged: the second insertion takes a place of its own, giving a count of
// 2, but the lookup still returns the older false.
TEST(PlainRouteQueue, TheFirstOfTwoEntriesForAnInstantAnswers) {
  TemporalCaches caches;
  caches.insert_plain_route(3, ValidInstant::date(day(2020, 1, 1)), false);
  caches.insert_plain_route(3, ValidInstant::date(day(2020, 1, 1)), true);
  EXPECT_EQ(caches.plain_route_count(), 2u);
  EXPECT_EQ(caches.find_plain_route(3, ValidInstant::date(day(2020, 1, 1))), false);
}

// The insertion returns the guard that is kept, which need not be the one passed in. A caller that
// builds a guard should therefore go on with the returned value.
TEST(FullGuardSlot, TheFirstKeptGuardAnswersUntilTheStampMoves) {
  TemporalCaches caches;
  EXPECT_FALSE(caches.find_full_guard(5).has_value());
  EXPECT_EQ(caches.insert_full_guard(5, one_label("A")), FullGuard(one_label("A")));
  // Another build of the same stamp finds the first one's guard.
  EXPECT_EQ(caches.insert_full_guard(5, FullGuard(std::unexpected(std::string("refused")))), FullGuard(one_label("A")));
  EXPECT_EQ(caches.find_full_guard(5), FullGuard(one_label("A")));
  EXPECT_FALSE(caches.find_full_guard(6).has_value());
  // The next stamp's insertion empties what the last one kept, the refusal is kept like a guard.
  EXPECT_EQ(caches.insert_full_guard(6, FullGuard(std::unexpected(std::string("refused")))),
            FullGuard(std::unexpected(std::string("refused"))));
  // Guards of two stamps are not held side by side: once stamp 6 has been inserted, asking for 5
  // again is a miss.
  EXPECT_FALSE(caches.find_full_guard(5).has_value());
}

// Everything is inserted and looked up at stamp 4, so the misses come from the change of
// declarations and not from a moved stamp.
TEST(FullGuardSlot, ChangedDeclarationsDropTheGuardAndTheRouteAnswersOnly) {
  TemporalCaches caches;
  const DeclarationTarget target{DeclarationKind::Node, "A", std::nullopt};
  const TemporalConfig config{"vf", "vt", ValidityConvention::HalfOpen, std::nullopt, std::nullopt};
  caches.insert_endpoint_index(4, target, config, EndpointIndexLookup{}, 1 << 20);
  caches.insert_full_guard(4, one_label("A"));
  caches.insert_plain_route(4, ValidInstant::date(day(2020, 1, 1)), true);
  caches.declarations_changed();
  EXPECT_FALSE(caches.find_full_guard(4).has_value());
  EXPECT_EQ(caches.plain_route_count(), 0u);
  // An endpoint index is looked up by its declaration's whole configuration, so it stays.
  EXPECT_TRUE(caches.find_endpoint_index(4, target, config).has_value());
}

// The lookups repeat the stamp used for inserting, so the clearing alone explains the misses. The
// count adds that the entry is really gone, not just unmatched.
TEST(FullGuardSlot, AClearingEmptiesBoth) {
  TemporalCaches caches;
  caches.insert_full_guard(4, one_label("A"));
  caches.insert_plain_route(4, ValidInstant::date(day(2020, 1, 1)), true);
  caches.clear();
  EXPECT_FALSE(caches.find_full_guard(4).has_value());
  EXPECT_FALSE(caches.find_plain_route(4, ValidInstant::date(day(2020, 1, 1))).has_value());
  EXPECT_EQ(caches.plain_route_count(), 0u);
}

// The retrieval guards, one per ranked type and one for nodes alone: a type is never answered with another's.
TEST(RetrievalGuardSlots, EachTypeKeepsItsOwnUntilTheStampOrTheDeclarationsMove) {
  TemporalCaches caches;
  EXPECT_EQ(*caches.insert_retrieval_guard(5, std::nullopt, one_label("A")), RetrievalGuard(one_label("A")));
  EXPECT_EQ(*caches.insert_retrieval_guard(5, "CALLS", one_label("B")), RetrievalGuard(one_label("B")));
  // Another build of a kept type finds the first one's guard.
  EXPECT_EQ(*caches.insert_retrieval_guard(5, "CALLS", one_label("C")), RetrievalGuard(one_label("B")));
  // A miss is a null pointer, so this has to be an ASSERT: an EXPECT would carry on and
  // dereference null in the next check.
  ASSERT_NE(caches.find_retrieval_guard(5, std::nullopt), nullptr);
  EXPECT_EQ(*caches.find_retrieval_guard(5, std::nullopt), RetrievalGuard(one_label("A")));
  EXPECT_EQ(*caches.find_retrieval_guard(5, "CALLS"), RetrievalGuard(one_label("B")));
  // A type without a guard of its own is a miss; it does not fall back to the guard kept for nodes
  // alone.
  EXPECT_EQ(caches.find_retrieval_guard(5, "LINKS"), nullptr);
  EXPECT_EQ(caches.find_retrieval_guard(6, "CALLS"), nullptr);
  caches.declarations_changed();
  EXPECT_EQ(caches.retrieval_guard_count(), 0u);
  // The guard for "CALLS" is put back at stamp 5 so that the insertion at stamp 6 has something to
  // empty. The final count is then 1, for "LINKS", and not 2.
  caches.insert_retrieval_guard(5, "CALLS", one_label("B"));
  caches.insert_retrieval_guard(6, "LINKS", one_label("D"));
  EXPECT_EQ(caches.find_retrieval_guard(6, "CALLS"), nullptr);
  EXPECT_EQ(caches.retrieval_guard_count(), 1u);
}

// The limit applies to types under one stamp: after T1 to T9, T1 has gone while T2 and T9 remain,
// which leaves eight.
TEST(RetrievalGuardSlots, ANinthTypeDropsTheFirst) {
  TemporalCaches caches;
  for (int t = 1; t <= 9; ++t) caches.insert_retrieval_guard(3, "T" + std::to_string(t), one_label("A"));
  EXPECT_EQ(caches.retrieval_guard_count(), TemporalCaches::kRetrievalGuardLength);
  EXPECT_EQ(caches.find_retrieval_guard(3, "T1"), nullptr);
  EXPECT_NE(caches.find_retrieval_guard(3, "T2"), nullptr);
  EXPECT_NE(caches.find_retrieval_guard(3, "T9"), nullptr);
}

}  // namespace
}  // namespace tessel::graph::features::temporal
