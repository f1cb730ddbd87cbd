/*
 * Checks that NodePropertyHome, which says where a node's properties are, is one of three things
 * at a time: a column row, a map or the vacancy. home_seen asks a home all three questions, and
 * the parameterised test compares the answers with those expected of homes that were built, moved,
 * copied or written to. The last test covers ownership, where a copied map has to be separate from
 * its original.
 */
#include "graph/storage/node_property_home.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace tessel::graph::storage {
namespace {

using datatypes::Value;

// from_name works at compile time, so these keys need no interner.
constexpr InternedKey kHomeName = InternedKey::from_name("name");
constexpr InternedKey kHomeLine = InternedKey::from_name("line");

// Gives 0, 1 or 2 entries; a larger argument still gives 2.
PropertyMap home_map_of(std::size_t entries) {
  PropertyMap map;
  if (entries > 0) map.insert_or_assign(kHomeName, Value::string("main"));
  if (entries > 1) map.insert_or_assign(kHomeLine, Value::int64(3));
  return map;
}

// What a home answers: a row, a map of some size, or the vacancy, and never two of them.
struct HomeSeen {
  std::optional<std::uint32_t> row;
  std::optional<std::size_t> map_size;
  bool vacancy = false;
};

HomeSeen home_seen(const NodePropertyHome& home) {
  // All three questions are put to every home, so one that answered as two kinds would show up as
  // two filled fields.
  HomeSeen out;
  if (const ColumnRow* row = home.row()) out.row = row->row;
  if (const PropertyMap* map = home.map()) out.map_size = map->size();
  out.vacancy = home.is_vacancy();
  return out;
}

// make is a function so that each home is built inside the running test, where an EXPECT in the
// lambda is reported against that case.
struct HomeCase {
  std::string name;
  std::function<NodePropertyHome()> make;
  HomeSeen expected;
};

void PrintTo(const HomeCase& c, std::ostream* out) { *out << c.name; }

class PropertyHomeKinds : public ::testing::TestWithParam<HomeCase> {};

// Every row number stays a row, whatever its bits (those equal to the kinds' marks among them), every map
// stays a map of its own entries, and a home handed away by a move is left an empty map.
TEST_P(PropertyHomeKinds, AnswerTheirOwnKindOnly) {
  const NodePropertyHome home = GetParam().make();
  const HomeSeen got = home_seen(home);
  const HomeSeen& want = GetParam().expected;
  EXPECT_EQ(got.row, want.row);
  EXPECT_EQ(got.map_size, want.map_size);
  EXPECT_EQ(got.vacancy, want.vacancy);
}

// Takes the home by value, so it owns what it empties. Returning from moves it once more, which
// means that a moved-out home must itself be movable and still read as an empty map.
NodePropertyHome home_moved_out(NodePropertyHome from) {
  NodePropertyHome to(std::move(from));
  return from;  // NOLINT(bugprone-use-after-move): what a move leaves behind is the point
}

// The target already holds something, so the assignment has to let go of the old content as it
// takes the new. The cases put a row over a map and a map over a row, which covers both changes of
// kind.
NodePropertyHome home_move_assigned(NodePropertyHome to, NodePropertyHome from) {
  to = std::move(from);
  return to;
}

// The source is const, so its map has to be duplicated and cannot be handed over.
NodePropertyHome home_copy_assigned(NodePropertyHome to, const NodePropertyHome& from) {
  to = from;
  return to;
}

// The expected triple is row, map size and vacancy: {2u, std::nullopt, false} means row 2 and
// nothing else. A default home and one given an empty map look the same, a map of size 0.
// Arguments such as ColumnRow{2} or home_map_of(2) turn into a NodePropertyHome implicitly when a
// helper is called.
INSTANTIATE_TEST_SUITE_P(
    Homes, PropertyHomeKinds,
    ::testing::Values(
        HomeCase{"Default", [] { return NodePropertyHome{}; }, {std::nullopt, 0, false}},
        HomeCase{"RowZero", [] { return NodePropertyHome{ColumnRow{0}}; }, {0u, std::nullopt, false}},
        HomeCase{"RowOne", [] { return NodePropertyHome{ColumnRow{1}}; }, {1u, std::nullopt, false}},
        HomeCase{"RowTwo", [] { return NodePropertyHome{ColumnRow{2}}; }, {2u, std::nullopt, false}},
        HomeCase{"RowEight", [] { return NodePropertyHome{ColumnRow{8}}; }, {8u, std::nullopt, false}},
        HomeCase{"HighestRow", [] { return NodePropertyHome{ColumnRow{0xFFFF'FFFFu}}; },
                 {0xFFFF'FFFFu, std::nullopt, false}},
        HomeCase{"EmptyMapHoldsNoBlock", [] { return NodePropertyHome{home_map_of(0)}; }, {std::nullopt, 0, false}},
        HomeCase{"MapOfTwo", [] { return NodePropertyHome{home_map_of(2)}; }, {std::nullopt, 2, false}},
        HomeCase{"Vacancy", [] { return NodePropertyHome::vacancy(); }, {std::nullopt, std::nullopt, true}},
        HomeCase{"MovedOutOfARow", [] { return home_moved_out(ColumnRow{2}); }, {std::nullopt, 0, false}},
        HomeCase{"MovedOutOfAMap", [] { return home_moved_out(home_map_of(2)); }, {std::nullopt, 0, false}},
        HomeCase{"MovedOutOfTheVacancy", [] { return home_moved_out(NodePropertyHome::vacancy()); },
                 {std::nullopt, 0, false}},
        HomeCase{"RowOverAMap", [] { return home_move_assigned(home_map_of(2), ColumnRow{1}); }, {1u, std::nullopt, false}},
        HomeCase{"MapOverARow", [] { return home_move_assigned(ColumnRow{7}, home_map_of(1)); }, {std::nullopt, 1, false}},
        HomeCase{"RowCopiedOverAMap", [] { return home_copy_assigned(home_map_of(1), NodePropertyHome{ColumnRow{2}}); },
                 {2u, std::nullopt, false}},
        HomeCase{"MapCopiedOverARow", [] { return home_copy_assigned(ColumnRow{9}, NodePropertyHome{home_map_of(2)}); },
                 {std::nullopt, 2, false}},
        HomeCase{"RowGivesNoMapToWrite",
                 [] {
                   NodePropertyHome home{ColumnRow{3}};
                   // A row has no map to hand out. Asking for one must return null and must not
                   // turn the home into a map, which the expected row 3 checks afterwards.
                   EXPECT_EQ(home.map_mut(), nullptr);
                   return home;
                 },
                 {3u, std::nullopt, false}},
        HomeCase{"WrittenThroughAFreshBlock",
                 [] {
                   NodePropertyHome home;
                   // A default home must give a writable map on request, since the pointer is used
                   // without a check. The insert takes its size from 0 to 1.
                   home.map_mut()->insert_or_assign(kHomeLine, Value::int64(1));
                   return home;
                 },
                 {std::nullopt, 1, false}}),
    [](const ::testing::TestParamInfo<HomeCase>& info) { return info.param.name; });

// A copy owns its block: a write to it never reaches the original, and the original's end leaves it whole.
TEST(PropertyHomeCopy, OwnsItsMap) {
  // Held by pointer so that the original can be destroyed while the copy lives on.
  auto original = std::make_unique<NodePropertyHome>(home_map_of(1));
  NodePropertyHome copy(*original);
  // One address for both would mean that the write below reaches the original too.
  ASSERT_NE(copy.map(), original->map());
  copy.map_mut()->insert_or_assign(kHomeLine, Value::int64(4));
  EXPECT_EQ(original->map()->size(), 1u);
  original.reset();
  ASSERT_NE(copy.map(), nullptr);
  // The name entry came with the copy and the line entry was added to it, so 2, while the original
  // stayed at 1.
  EXPECT_EQ(copy.map()->size(), 2u);
  EXPECT_EQ(copy.map()->find(kHomeName)->second, Value::string("main"));
}

}  // namespace
}  // namespace tessel::graph::storage
