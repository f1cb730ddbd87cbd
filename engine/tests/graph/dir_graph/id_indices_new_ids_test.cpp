#include "graph/dir_graph/id_indices.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// New nodes' ids entered into the id table one after another, the type written last remembered between
// writes: whatever happens to the table between two writes (a reader's handle, a copy of the record, an
// index dropped, stored or built by a reader, another type written), each write lands in the type's
// current index, and no handle taken before it sees it.
namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;

Value text(const std::string& id) { return Value::string(id); }

IdIndex index_of(const std::vector<std::pair<std::string, NodeIndex>>& entries) {
  IdIndex index;
  for (const auto& [id, node] : entries) index.try_emplace(text(id), node);
  return index;
}

// The node the type's current index answers for the id; none when the type has no current index.
std::optional<NodeIndex> current(const IdIndices& ids, const std::string& type, const std::string& id) {
  const auto index = ids.get(type);
  if (index == nullptr) return std::nullopt;
  return index->find(text(id));
}

struct BetweenWrites {
  const char* name;
  // Runs after the first write ("a" for node 1) and before the second ("b" for node 2), both of type T.
  std::function<void(IdIndices&, std::vector<std::shared_ptr<const IdIndex>>& held, std::vector<IdIndices>& copies)>
      between;
  // The nodes T's current index answers for "a" and "b" after both writes (none for a dropped index).
  std::optional<NodeIndex> a;
  std::optional<NodeIndex> b;
  // Whether the handles and copies taken between the writes answer "a" and not "b".
  bool earlier_views_see_only_a;
};

class IdIndicesNewIds : public ::testing::TestWithParam<BetweenWrites> {};

TEST_P(IdIndicesNewIds, LandInTheTypesCurrentIndexAndNowhereElse) {
  const BetweenWrites& step = GetParam();
  IdIndices ids;
  ids.install("T", IdIndex());
  std::vector<std::shared_ptr<const IdIndex>> held;
  std::vector<IdIndices> copies;

  EXPECT_TRUE(ids.index_new_id("T", text("a"), 1));
  step.between(ids, held, copies);
  EXPECT_TRUE(ids.index_new_id("T", text("b"), 2));

  EXPECT_EQ(current(ids, "T", "a"), step.a);
  EXPECT_EQ(current(ids, "T", "b"), step.b);
  if (step.earlier_views_see_only_a) {
    ASSERT_FALSE(held.empty() && copies.empty());
    for (const auto& index : held) {
      EXPECT_EQ(index->find(text("a")), 1u);
      EXPECT_EQ(index->find(text("b")), std::nullopt);
    }
    for (const IdIndices& copy : copies) {
      EXPECT_EQ(current(copy, "T", "a"), 1u);
      EXPECT_EQ(current(copy, "T", "b"), std::nullopt);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, IdIndicesNewIds,
    ::testing::Values(
        BetweenWrites{"Nothing", [](auto&, auto&, auto&) {}, 1, 2, false},
        BetweenWrites{"AReaderTakesAHandle", [](IdIndices& ids, auto& held, auto&) { held.push_back(ids.get("T")); },
                      1, 2, true},
        BetweenWrites{"TheRecordIsCopied", [](IdIndices& ids, auto&, auto& copies) { copies.push_back(ids); }, 1, 2,
                      true},
        BetweenWrites{"AnotherTypeIsWritten",
                      [](IdIndices& ids, auto&, auto&) {
                        ids.install("U", IdIndex());
                        ids.index_new_id("U", text("u"), 9);
                      },
                      1, 2, false},
        BetweenWrites{"ManyOtherTypesAreStored",
                      [](IdIndices& ids, auto&, auto&) {
                        for (int type = 0; type < 200; ++type) ids.install("U" + std::to_string(type), IdIndex());
                      },
                      1, 2, false},
        BetweenWrites{"TheIndexIsDropped", [](IdIndices& ids, auto&, auto&) { ids.invalidate_type("T"); },
                      std::nullopt, std::nullopt, false},
        BetweenWrites{"AnotherIndexIsStored",
                      [](IdIndices& ids, auto&, auto&) { ids.install("T", index_of({{"z", 7}})); }, std::nullopt, 2,
                      false},
        BetweenWrites{"TheIndexIsDroppedAndAReaderBuildsIt",
                      [](IdIndices& ids, auto&, auto&) {
                        ids.invalidate_type("T");
                        ids.fill("T", index_of({{"a", 1}}));
                      },
                      1, 2, false}),
    [](const ::testing::TestParamInfo<BetweenWrites>& info) { return std::string(info.param.name); });

TEST(IdIndicesNewId, OfATypeWithoutIndexDropsItUntilAReaderBuildsIt) {
  IdIndices ids;
  EXPECT_TRUE(ids.index_new_id("T", text("a"), 1));
  EXPECT_FALSE(ids.has_type("T"));
  // Dropped, not scanned: a first lookup of a type being written builds its index.
  EXPECT_FALSE(ids.lookup_road("T", true).scan);
  EXPECT_TRUE(ids.index_new_id("T", text("b"), 2));
  EXPECT_EQ(ids.get("T"), nullptr);

  ids.fill("T", index_of({{"a", 1}, {"b", 2}}));
  EXPECT_TRUE(ids.index_new_id("T", text("c"), 3));
  EXPECT_EQ(current(ids, "T", "c"), 3u);
}

TEST(IdIndicesNewId, AlreadyEnteredIsLeftToTheFirstNode) {
  IdIndices ids;
  ids.install("T", IdIndex());
  EXPECT_TRUE(ids.index_new_id("T", text("a"), 1));
  EXPECT_FALSE(ids.index_new_id("T", text("a"), 2));
  EXPECT_EQ(current(ids, "T", "a"), 1u);
}

}  // namespace
}  // namespace tessel::graph::dir_graph
