#include "graph/dir_graph/id_index.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "datatypes/value_text.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;

// The entries as sorted text, for comparing two indexes whatever their shards.
std::map<std::string, NodeIndex> entries_of(const IdIndex& index) {
  std::map<std::string, NodeIndex> out;
  index.for_each([&](const Value& id, NodeIndex node) {
    EXPECT_TRUE(out.emplace(datatypes::value_debug(id), node).second) << "entered twice: " << datatypes::value_debug(id);
  });
  return out;
}

// Which ids the members of a build hold.
enum class Ids {
  // Numbers, texts and list texts; the copies of a number alternate between Int64 and Float64 forms.
  Mixed,
  // UniqueIds only: the integer form.
  UniqueIds,
  // UniqueIds but for the last member's text: the form changes in the last block.
  UniqueIdsThenText,
};

// Member m's id: none for every seventh member, and every id shared by `repeat` members far apart, so that
// both copies of an id often fall in different blocks and ranges of the parallel build.
std::optional<Value> id_of_member(std::uint32_t member, std::uint32_t members, std::uint32_t repeat, Ids ids) {
  if (member % 7 == 3) return std::nullopt;
  const std::uint32_t span = members / repeat + 1;
  const std::uint32_t key = member % span;
  if (ids == Ids::UniqueIdsThenText && member + 1 == members) return Value::string("last");
  if (ids != Ids::Mixed) return Value::unique_id(key);
  if (key % 3 == 0) return member / span % 2 == 0 ? Value::int64(key) : Value::float64(key);
  if (key % 3 == 1) return Value::float64(key);
  // Some texts in the list-text form, which the index counts apart from plain texts.
  if (key % 4 == 3) return Value::string("[\"id" + std::to_string(key) + "\"]");
  return Value::string("id" + std::to_string(key));
}

struct BuildCase {
  const char* name;
  std::uint32_t members;
  std::uint32_t repeat;
  unsigned threads;
  Ids ids = Ids::Mixed;
};
void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.name; }

class IdIndexBuild : public ::testing::TestWithParam<BuildCase> {};

// A build on any number of threads holds exactly what entering the members one by one in member order
// holds: the first member with an id keeps it (in any form of its number), members without one are left
// out, and the integer form is kept while every id is a UniqueId.
TEST_P(IdIndexBuild, MatchesEnteringTheMembersInOrder) {
  const BuildCase& c = GetParam();
  std::vector<std::uint32_t> members(c.members);
  // Node indexes that are not the member positions, so that a mix-up of the two shows.
  for (std::uint32_t m = 0; m < c.members; ++m) members[m] = 3 * m + 1;
  const auto read = [&](std::uint32_t node) { return id_of_member((node - 1) / 3, c.members, c.repeat, c.ids); };

  IdIndex one_by_one;
  std::uint64_t with_id = 0;
  bool unique_ids_only = true;
  for (std::uint32_t m = 0; m < c.members; ++m) {
    if (auto id = read(members[m])) {
      ++with_id;
      unique_ids_only = unique_ids_only && id->is(datatypes::ValueKind::UniqueId);
      one_by_one.try_emplace(std::move(*id), members[m]);
    }
  }
  std::uint64_t entered = 0;
  const IdIndex built = IdIndex::of_members(members, c.threads, read, entered);
  EXPECT_EQ(entered, with_id);
  EXPECT_EQ(built.size(), one_by_one.size());
  EXPECT_EQ(entries_of(built), entries_of(one_by_one));
  EXPECT_EQ(built.integer_form(), unique_ids_only);
  EXPECT_EQ(one_by_one.integer_form(), unique_ids_only);
  if (c.members > 10) {
    EXPECT_EQ(unique_ids_only, c.ids == Ids::UniqueIds);
  }
  if (c.ids != Ids::Mixed && c.members > 10) {
    EXPECT_EQ(built.at(Value::int64(2)), members[2]);
    EXPECT_EQ(built.at(Value::float64(4)), members[4]);
  }
  // Spot checks through the lookup itself: the earliest member of a repeated id answers.
  if (c.ids == Ids::Mixed && c.members > 10) {
    ASSERT_NE(built.find(Value::string("id2")), std::nullopt);
    EXPECT_EQ(built.at(Value::string("id2")), members[2]);
    EXPECT_EQ(built.at(Value::int64(0)), members[0]);
    EXPECT_EQ(built.at(Value::float64(1)), members[1]);
    // Int64 0 and Float64 0.0 are one number.
    EXPECT_EQ(built.at(Value::float64(0)), members[0]);
    EXPECT_EQ(built.at(Value::unique_id(1)), members[1]);
    EXPECT_EQ(built.at(Value::string("[\"id11\"]")), members[11]);
    EXPECT_EQ(built.find(Value::string("id11")), std::nullopt);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, IdIndexBuild,
    ::testing::Values(BuildCase{"empty", 0, 1, 4}, BuildCase{"one_member", 1, 1, 4}, BuildCase{"small_serial", 50, 2, 1},
                      BuildCase{"small_parallel", 50, 2, 8}, BuildCase{"unique_parallel", 20'000, 1, 3},
                      // Past one block of the one-thread build (65,536 members), with each id twice.
                      BuildCase{"blocks_serial", 140'000, 2, 1}, BuildCase{"blocks_two_threads", 140'000, 2, 2},
                      BuildCase{"repeats_many_threads", 140'000, 5, 8},
                      BuildCase{"unique_ids_serial", 50, 2, 1, Ids::UniqueIds},
                      BuildCase{"unique_ids_blocks", 140'000, 2, 3, Ids::UniqueIds},
                      BuildCase{"unique_ids_then_text", 140'000, 2, 3, Ids::UniqueIdsThenText}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IdIndex, FirstEntryKeepsTheIdAndEraseNeedsItsNode) {
  struct Step {
    const char* what;
    bool erase;
    Value id;
    NodeIndex node;
    bool answer;
    std::optional<NodeIndex> then_found;
  };
  const std::vector<Step> steps = {
      {"enter a", false, Value::string("a"), 1, true, 1},
      {"enter a again", false, Value::string("a"), 2, false, 1},
      {"enter Int64 7", false, Value::int64(7), 3, true, 3},
      {"Float64 7 is the same number", false, Value::float64(7), 4, false, 3},
      {"erase a for another node", true, Value::string("a"), 2, false, 1},
      {"erase a for its node", true, Value::string("a"), 1, true, std::nullopt},
      {"erase a once more", true, Value::string("a"), 1, false, std::nullopt},
      {"a enters anew", false, Value::string("a"), 2, true, 2},
      {"erase an id never entered", true, Value::int64(8), 3, false, std::nullopt},
      // Ids that are not plain text are counted apart; each must still be found once entered again.
      {"enter a list text", false, Value::string("[\"a\"]"), 5, true, 5},
      {"a is not its list text", false, Value::string("a"), 6, false, 2},
      {"erase the list text", true, Value::string("[\"a\"]"), 5, true, std::nullopt},
      {"the list text enters anew", false, Value::string("[\"a\"]"), 6, true, 6},
      {"erase Float64 7 for another node", true, Value::float64(7), 4, false, 3},
      {"Int64 7 stays", false, Value::int64(7), 9, false, 3},
      {"erase Float64 7 for the node of Int64 7", true, Value::float64(7), 3, true, std::nullopt},
      {"Int64 7 is gone", true, Value::int64(7), 3, false, std::nullopt},
      {"Float64 7 enters anew", false, Value::float64(7), 7, true, 7},
  };
  IdIndex index;
  std::size_t size = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const bool answer = step.erase ? index.erase_if_entered_for(step.id, step.node) : index.try_emplace(step.id, step.node);
    EXPECT_EQ(answer, step.answer);
    if (answer) size = step.erase ? size - 1 : size + 1;
    EXPECT_EQ(index.size(), size);
    EXPECT_EQ(index.find(step.id), step.then_found);
  }
  EXPECT_EQ(index.at(Value::int64(7)), 7u);

  // A copy keeps the keys of its hash: it finds every entry, and changes to it leave the original alone.
  IdIndex copy = index;
  EXPECT_EQ(entries_of(copy), entries_of(index));
  EXPECT_TRUE(copy.erase_if_entered_for(Value::int64(7), 7));
  EXPECT_EQ(copy.find(Value::int64(7)), std::nullopt);
  EXPECT_EQ(index.at(Value::int64(7)), 7u);
}

}  // namespace
}  // namespace tessel::graph::dir_graph
