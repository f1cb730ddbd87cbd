#include "graph/dir_graph/type_member_list.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graph/storage/disk/type_index_layer.hpp"

// The members of a type as the id readers take them by position: the index's own list where it holds one,
// a copy in the walk's order otherwise.
namespace tessel::graph::dir_graph {
namespace {

using storage::disk::TypeIndexLevel;
using storage::disk::TypeIndexLevelRef;
using storage::disk::TypeIndexView;

struct MembersCase {
  std::string name;
  std::vector<TypeIndexLevel> levels;  // one level: a Single view; more: a Levels view
  std::vector<std::uint32_t> expected;
};
void PrintTo(const MembersCase& c, std::ostream* out) { *out << c.name; }

class TypeMemberList : public ::testing::TestWithParam<MembersCase> {};

TEST_P(TypeMemberList, GivesTheWalksNodesReadInPlaceWhereTheIndexHoldsOneList) {
  std::vector<TypeIndexLevelRef> levels;
  for (const TypeIndexLevel& level : GetParam().levels) levels.push_back(std::make_shared<TypeIndexLevel>(level));
  TypeIndexView view;
  if (levels.size() == 1) {
    view.kind = TypeIndexView::Kind::Single;
    view.single = *levels.front();
  } else {
    view.kind = TypeIndexView::Kind::Levels;
    view.levels = levels;
  }
  std::vector<std::uint32_t> copy = {77};  // left over from an earlier reader
  const std::span<const std::uint32_t> members = type_member_list(view, copy);
  EXPECT_EQ(std::vector<std::uint32_t>(members.begin(), members.end()), GetParam().expected);
  if (levels.size() == 1) {
    EXPECT_EQ(members.data(), levels.front()->data()) << "one list is read in place, not copied";
  } else {
    EXPECT_EQ(members.data(), copy.data()) << "the levels are read from the copy";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Views, TypeMemberList,
    ::testing::Values(MembersCase{"one_list", {{4, 9, 2}}, {4, 9, 2}},
                      MembersCase{"one_list_of_one", {{5}}, {5}},
                      MembersCase{"two_levels_in_order", {{1, 3}, {8, 2}}, {1, 3, 8, 2}},
                      MembersCase{"levels_with_an_empty_one", {{}, {6}, {0, 7}}, {6, 0, 7}},
                      MembersCase{"all_levels_empty", {{}, {}}, {}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::dir_graph
