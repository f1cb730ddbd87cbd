#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/dir_graph/node_deletion.hpp"
#include "graph/io/id_walk.hpp"
#include "graph/io/io_fixtures.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/parallel/worker_team.hpp"
#include "support/cypher_write.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::io {
namespace {

using datatypes::Value;
using dir_graph::SharedGraph;
using dir_graph::TextIdBase;

using testing::keyed_id;

std::map<std::string, std::pair<Value, storage::NodeIndex>> walk_of_type(const dir_graph::DirGraph& graph) {
  return testing::first_node_of_each_id(graph, "Bulk");
}

// Texts that differ only in their last character hash alike: a probe meets many slots of its own hash and
// tag, which only the comparison of the texts tells apart.
std::uint64_t hash_without_last_character(std::string_view text, const datatypes::SipKey& key) {
  return TextIdBase::keyed_hash(text.substr(0, text.empty() ? 0 : text.size() - 1), key);
}

struct OverColumnCase {
  std::string name;
  // The id of the i-th of the type's saved nodes (null for none).
  std::function<Value(int)> id;
  // Written after the first lookup built the index.
  std::vector<std::string> writes;
  // Then the nodes of these ids are deleted outside any statement, where the index is edited rather than
  // dropped.
  std::vector<Value> deleted_outside_statements;
  // Ids no node holds after the writes: each must then find nothing.
  std::vector<Value> absent;
  // Whether the text ids stay in the base over the column (else the index is built without one).
  bool over_column = true;
};

void PrintTo(const OverColumnCase& c, std::ostream* out) { *out << c.name; }

Value text(const std::string& s) { return Value::string(s); }
Value numbered(int i) { return text("b" + std::to_string(i)); }
std::string padded(int i, std::size_t digits) {
  const std::string number = std::to_string(i);
  return std::string(digits - number.size(), '0') + number;
}
// Ids shorter than, as long as, and longer than what a slot of the base holds in itself (11 bytes).
Value sized(int i) {
  if (i % 3 == 0) return numbered(i);
  if (i % 3 == 1) return text("s" + padded(i, 10));
  return text(i % 5 == 0 ? "a-much-longer-identifier-" + std::to_string(i) : "l" + padded(i, 11));
}

class IdIndexOverColumn : public ::testing::TestWithParam<OverColumnCase> {};

// The index the first lookup after an open builds, and the same index after writes, answer as a walk of the
// type does: every id the walk meets finds the walk's first node, the others nothing, and the counts agree.
// Nodes of another type lie among the type's nodes, so that a row of its store is not its node's index.
TEST_P(IdIndexOverColumn, LookupsEqualAWalkOfTheTypeBeforeAndAfterWrites) {
  const OverColumnCase& c = GetParam();
  tessel::testing::TempDir dir;
  SharedGraph graph = testing::sample_graph();
  for (int i = 0; i < 40'000; ++i) {
    testing::add_node(*graph, "Bulk", c.id(i), Value::null(), {{"w", Value::int64(i)}});
    if (i % 7'000 == 0) testing::add_node(*graph, "Other", text("o" + std::to_string(i)), Value::null());
  }
  ASSERT_TRUE(save_graph_locked(graph, dir / "g.tsl").has_value());
  auto loaded = load_graph_path(dir / "g.tsl", LoadOptions{});
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  dir_graph::DirGraph& opened = dir_graph::make_mut(*loaded);

  std::uint64_t entered = 0;
  dir_graph::IdIndex built = dir_graph::build_id_index(opened, "Bulk", entered, hash_without_last_character);
  EXPECT_EQ(built.base() != nullptr, c.over_column);
  graph_id_indices_for_write(opened).install("Bulk", std::move(built));

  const auto check = [&](const std::string& when, const std::vector<Value>& absent) {
    const auto index = dir_graph::current_id_index(opened, "Bulk", nullptr);
    ASSERT_NE(index, nullptr) << when;
    const auto walked = walk_of_type(opened);
    EXPECT_EQ(index->size(), walked.size()) << when;
    for (const auto& [key, entry] : walked) {
      const auto found = index->find(entry.first);
      ASSERT_TRUE(found.has_value()) << when << ": " << key;
      EXPECT_EQ(*found, entry.second) << when << ": " << key;
    }
    for (const Value& id : absent) EXPECT_FALSE(index->find(id).has_value()) << when << ": " << keyed_id(id);
    // The text ids looked up all at once, in runs, answer as each looked up alone: the walk's node, or none.
    std::vector<std::string> texts;
    std::vector<std::optional<storage::NodeIndex>> expected;
    for (const auto& [key, entry] : walked) {
      if (!entry.first.is(datatypes::ValueKind::String)) continue;
      texts.push_back(entry.first.as_string());
      expected.push_back(entry.second);
    }
    for (const Value& id : absent) {
      if (!id.is(datatypes::ValueKind::String)) continue;
      texts.push_back(id.as_string());
      expected.push_back(std::nullopt);
    }
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    std::vector<std::optional<storage::NodeIndex>> nodes(views.size(), storage::NodeIndex{0});
    index->find_texts(views, nodes);
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(nodes[i], expected[i]) << when << ": " << texts[i];
    std::size_t visited = 0;
    index->for_each([&](const Value& id, storage::NodeIndex node) {
      ++visited;
      const auto entry = walked.find(keyed_id(id));
      ASSERT_NE(entry, walked.end()) << when << ": " << keyed_id(id);
      EXPECT_EQ(entry->second.second, node) << when << ": " << keyed_id(id);
    });
    EXPECT_EQ(visited, walked.size()) << when;
  };
  check("after the open", {});
  tessel::testing::run_writes(opened, c.writes);
  // The index is loaded again (the statements' deletions dropped it), so that the deletion edits it.
  ASSERT_NE(dir_graph::current_id_index(opened, "Bulk", nullptr), nullptr);
  hashing::FlatHashSet<storage::NodeIndex> deleted;
  for (const Value& id : c.deleted_outside_statements) deleted.insert(walk_of_type(opened).at(keyed_id(id)).second);
  EXPECT_EQ(dir_graph::delete_with_index_upkeep(opened, deleted).first, deleted.size());
  check("after the writes", c.absent);
  // The writes went into the layer over the base: the index was not built again without it.
  EXPECT_EQ(dir_graph::current_id_index(opened, "Bulk", nullptr)->base() != nullptr, c.over_column);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, IdIndexOverColumn,
    ::testing::Values(
        OverColumnCase{"Texts",
                       numbered,
                       {},
                       {},
                       {text("b40000"), text("b4000x"), text("b1x"), text(""), Value::int64(17)}},
        // Keys that share a held id's bytes but not its length (under a hash that ignores the last byte, the
        // same slots too), at the length a slot holds in itself and past it.
        OverColumnCase{"ShortAndLongTexts",
                       sized,
                       {},
                       {},
                       {text("s0000000001x"), text("s0000000002"), text("l0000000002"), text("s000000000"), text("a-much-longer-identifier-1"),
                        text("a-much-longer-identifier-5x"), text("l00000099998")}},
        OverColumnCase{"RemovedNodes",
                       numbered,
                       {"MATCH (n:Bulk) WHERE n.w IN [0, 17, 39999] DETACH DELETE n"},
                       {numbered(1), numbered(18), numbered(39998)},
                       {text("b0"), text("b17"), text("b39999"), numbered(1), numbered(18), numbered(39998)}},
        OverColumnCase{"WritesAfterTheFirstLookup",
                       numbered,
                       {"CREATE (:Bulk {id: 'fresh1'}), (:Bulk {id: 'fresh2'}), (:Bulk {id: 'b5'})",
                        "CREATE (:Bulk {id: 'fresh3'})", "MATCH (n:Bulk {id: 'fresh3'}) DETACH DELETE n"},
                       {text("fresh2")},
                       {text("fresh2"), text("fresh3"), text("fresh4")}},
        OverColumnCase{"RemovedThenAddedAgain",
                       numbered,
                       {"MATCH (n:Bulk) WHERE n.w IN [3, 30] DETACH DELETE n", "CREATE (:Bulk {id: 'b3', w: -3})"},
                       {},
                       {text("b30")}},
        OverColumnCase{"RepeatedTexts",
                       [](int i) { return numbered(i % 25'000); },
                       {"MATCH (n:Bulk) WHERE n.w = 4 DETACH DELETE n"},
                       {numbered(24'999)},
                       {text("b25000")}},
        OverColumnCase{"MixedKinds",
                       [](int i) {
                         return i % 11 == 0  ? Value::null()
                                : i % 7 == 0 ? Value::int64(i)
                                : i % 13 == 0 ? text("[\"" + std::to_string(i) + "\"]")
                                             : text(std::to_string(i));
                       },
                       {"CREATE (:Bulk {id: 'x1'}), (:Bulk {id: 21})"},
                       {text("1"), Value::int64(14), text("[\"13\"]")},
                       {text("7"), Value::int64(1), text("[\"1\"]"), text("1"), Value::int64(14), text("[\"13\"]")}},
        OverColumnCase{"IntegersOnly",
                       [](int i) { return Value::int64(2 * i); },
                       {},
                       {Value::int64(8)},
                       {Value::int64(1), text("0"), Value::int64(8)},
                       false}),
    [](const auto& info) { return info.param.name; });

// A type whose nodes were written after the open holds them in the layer beside the base over the saved
// rows, the first member of an id keeping it whichever level holds it.
TEST(IdIndexOverColumn, NodesWrittenBeforeTheFirstLookupJoinTheSavedOnes) {
  tessel::testing::TempDir dir;
  SharedGraph graph = testing::sample_graph();
  for (int i = 0; i < 3'000; ++i) testing::add_node(*graph, "Bulk", numbered(i), Value::null());
  ASSERT_TRUE(save_graph_locked(graph, dir / "g.tsl").has_value());
  auto loaded = load_graph_path(dir / "g.tsl", LoadOptions{});
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  dir_graph::DirGraph& opened = dir_graph::make_mut(*loaded);
  tessel::testing::run_writes(opened, {"CREATE (:Bulk {id: 'b7'}), (:Bulk {id: 'late'}), (:Bulk {id: 5})"});
  // Nodes added through the graph's own road hold their ids in their records, beside the column's.
  testing::add_node(opened, "Bulk", numbered(9), Value::null());
  testing::add_node(opened, "Bulk", text("later"), Value::null());

  const auto index = dir_graph::current_id_index(opened, "Bulk", nullptr);
  ASSERT_NE(index, nullptr);
  const auto walked = walk_of_type(opened);
  EXPECT_EQ(index->size(), walked.size());
  for (const auto& [key, entry] : walked) EXPECT_EQ(index->find(entry.first), entry.second) << key;
}

// The one table over several types' bases answers every text as the bases asked one after another do: how
// many of them hold it and the node of the last one. The ids of four types overlap, repeat within a type,
// are shorter and longer than a slot holds, and some are list texts, which no base holds. Built on a team, the
// bases' texts are hashed in pieces side by side and must still enter the table in the bases' order.
struct UnionCase {
  std::string name;
  TextIdBase::Hash hash;
  std::uint32_t seed;
  unsigned helpers = 0;
};
void PrintTo(const UnionCase& c, std::ostream* out) { *out << c.name; }

class TextIdUnionOfBases : public ::testing::TestWithParam<UnionCase> {};

TEST_P(TextIdUnionOfBases, AnswersAsTheBasesOneAfterAnother) {
  const UnionCase& c = GetParam();
  tessel::testing::TempDir dir;
  SharedGraph graph = testing::sample_graph();
  std::mt19937 random(c.seed);
  const std::vector<std::string> types = {"T0", "T1", "T2", "T3"};
  const auto id_of = [&](std::uint32_t n) -> Value {
    switch (n % 5) {
      case 0: return text("i" + std::to_string(n % 3'000));
      case 1: return text("a-much-longer-identifier-" + std::to_string(n % 2'000));
      case 2: return text("[\"" + std::to_string(n % 50) + "\"]");
      case 3: return text("s" + padded(static_cast<int>(n % 4'000), 13));
      default: return text(std::to_string(n % 1'000));
    }
  };
  for (int i = 0; i < 12'000; ++i) {
    const std::uint32_t n = random();
    testing::add_node(*graph, types[n % types.size()], id_of(random()), Value::null());
  }
  ASSERT_TRUE(save_graph_locked(graph, dir / "g.tsl").has_value());
  auto loaded = load_graph_path(dir / "g.tsl", LoadOptions{});
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  dir_graph::DirGraph& opened = dir_graph::make_mut(*loaded);
  std::vector<std::shared_ptr<const dir_graph::IdIndex>> indexes;
  std::vector<const TextIdBase*> bases;
  for (const std::string& type : types) {
    std::uint64_t entered = 0;
    auto index = std::make_shared<const dir_graph::IdIndex>(dir_graph::build_id_index(opened, type, entered, c.hash));
    ASSERT_NE(index->base(), nullptr) << type;
    bases.push_back(index->base());
    indexes.push_back(std::move(index));
  }
  parallel::WorkerTeam team(c.helpers);
  const auto table = dir_graph::TextIdUnion::build(bases, std::uint64_t{1} << 30, team);
  ASSERT_TRUE(table.has_value());
  // Its slots are bounded: past the bound there is no union, and its caller asks the bases in turn.
  EXPECT_FALSE(dir_graph::TextIdUnion::build(bases, table->slot_bytes() - 1, team).has_value());
  EXPECT_TRUE(dir_graph::TextIdUnion::build(bases, table->slot_bytes(), team).has_value());

  // Every id each type's walk meets, ids near them, the empty text and list texts.
  std::vector<std::string> texts = {"", "i", "[\"1\"]", "a-much-longer-identifier-", "s0000000000001x"};
  for (std::uint32_t n = 0; n < 20'000; ++n) {
    const Value id = id_of(n);
    texts.push_back(id.as_string());
    texts.push_back(id.as_string() + "x");
  }
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  std::vector<std::uint8_t> expected_hits(views.size()), hits(views.size(), 7);
  std::vector<std::optional<std::uint32_t>> expected_nodes(views.size()), nodes(views.size(), 0u);
  ASSERT_TRUE(TextIdBase::find_each_in_all(bases, views, expected_hits, expected_nodes));
  table->find_each(views, hits, nodes);
  std::size_t shared = 0, held = 0;
  for (std::size_t i = 0; i < views.size(); ++i) {
    EXPECT_EQ(hits[i], expected_hits[i]) << texts[i];
    EXPECT_EQ(nodes[i], expected_nodes[i]) << texts[i];
    shared += expected_hits[i] > 1 ? 1 : 0;
    held += expected_hits[i] > 0 ? 1 : 0;
  }
  // The ids meet across types, and the probes find texts of every kind a base holds.
  EXPECT_GT(shared, 100u);
  EXPECT_GT(held, 1'000u);

  // Bases keyed otherwise cannot share one hash of a text: no union of them.
  std::uint64_t entered = 0;
  const dir_graph::IdIndex other = dir_graph::build_id_index(
      opened, "T0", entered,
      c.hash == TextIdBase::keyed_hash ? hash_without_last_character : TextIdBase::Hash{TextIdBase::keyed_hash});
  ASSERT_NE(other.base(), nullptr);
  const std::vector<const TextIdBase*> mixed = {bases[1], other.base()};
  EXPECT_FALSE(dir_graph::TextIdUnion::build(mixed, std::uint64_t{1} << 30, team).has_value());
}

INSTANTIATE_TEST_SUITE_P(Hashes, TextIdUnionOfBases,
                         ::testing::Values(UnionCase{"Keyed", TextIdBase::keyed_hash, 11},
                                           // Many texts share a hash and a tag: only their bytes tell them apart.
                                           UnionCase{"Colliding", hash_without_last_character, 12},
                                           UnionCase{"KeyedOnTeam", TextIdBase::keyed_hash, 13, 3},
                                           UnionCase{"CollidingOnTeam", hash_without_last_character, 14, 3}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::io
