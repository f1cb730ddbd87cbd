/*
 * Checks that property indexes are built with the right entries and that lookups either answer or
 * decline. Nodes go in first, a build call reads them into equality, range or composite indexes,
 * and lookups or the index maps themselves then show what was stored. Two negative results are
 * kept apart throughout: an empty list means the index found no match, while nullopt means it
 * gives no answer. Further tests follow the catalog's key lists through deferred builds, compare
 * built and updated indexes with a plain model, and cover the name predicates and a warning text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/index_predicates.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/index_upkeep.hpp"
#include "datatypes/civil_date.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph_builder.hpp"
#include "support/graph_fixture.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;
using testing::add_node;
using testing::names;

class IndexRegistry : public ::testing::Test {
 protected:
  DirGraph g = DirGraph::new_empty();
};

TEST_F(IndexRegistry, EqualityLookupProbesEveryEquivalentNumber) {
  const NodeIndex as_int = add_node(g, "T", Value::int64(1), Value::null(), {{"p", Value::int64(1)}});
  const NodeIndex as_float = add_node(g, "T", Value::int64(2), Value::null(), {{"p", Value::float64(1.0)}});
  add_node(g, "T", Value::int64(3), Value::null(), {{"p", Value::int64(2)}});
  // Int64 1 and Float64 1.0 are stored as separate keys, which with Int64 2 makes three. It is
  // therefore the lookup that has to bring equal numbers together, by probing one key per number
  // kind.
  EXPECT_EQ(build_equality_index(g, "T", "p"), 3u);
  EXPECT_EQ(equality_index_lookup(g, "T", "p", Value::int64(1)), (NodeList{as_int, as_float}));
  // The probe keys of UniqueId 1 are itself, Int64 1 and Float64 1.0, in that order.
  EXPECT_EQ(equality_index_lookup(g, "T", "p", Value::unique_id(1)), (NodeList{as_int, as_float}));
  // Null is answered with an empty list, but a list value and the unindexed property q are
  // declined. Mixing up the two results would turn "no answer" into "no node matches".
  EXPECT_EQ(equality_index_lookup(g, "T", "p", Value::null()), NodeList{});
  EXPECT_EQ(equality_index_lookup(g, "T", "p", Value::list({Value::int64(1)})), std::nullopt);
  EXPECT_EQ(equality_index_lookup(g, "T", "q", Value::int64(1)), std::nullopt);
}

TEST_F(IndexRegistry, TemporalLookupGivesUpWhenTheIndexHoldsDateLikeText) {
  const auto date = *datatypes::date_from_ymd(2024, 1, 5);
  const NodeIndex dated = add_node(g, "T", Value::int64(1), Value::null(), {{"d", Value::date(date)}});
  build_equality_index(g, "T", "d");
  EXPECT_EQ(equality_index_lookup(g, "T", "d", Value::date(date)), NodeList{dated});
  // One date-like string in the index is enough to turn the answer for the same Date from a list
  // into nullopt, although the dated node is still there. The index is built again so that it
  // takes in the new node.
  add_node(g, "T", Value::int64(2), Value::null(), {{"d", Value::string("2024-01-05")}});
  build_equality_index(g, "T", "d");
  EXPECT_EQ(equality_index_lookup(g, "T", "d", Value::date(date)), std::nullopt);
}

// For type T, "name" and "title" mean the same value, so an index built under either name has to
// serve both. Both directions are tried, because the index is stored only under the name it was
// built with.
TEST_F(IndexRegistry, AliasesResolveToTheIndexedCounterpart) {
  (*DirGraphBuilder::store(g).title_field_aliases)["T"] = "name";
  add_node(g, "T", Value::int64(1), Value::string("Ada"));
  build_equality_index(g, "T", "name");
  EXPECT_EQ(resolve_indexed_property_name(g, "T", "title"), "name");
  EXPECT_EQ(equality_index_lookup(g, "T", "title", Value::string("Ada")), NodeList{0});
  // The index under "name" has to go first; otherwise "name" could resolve to itself and the step
  // from "name" to "title" would not be exercised.
  DirGraphBuilder::indexes(g).property_indices.clear();
  build_equality_index(g, "T", "title");
  EXPECT_EQ(resolve_indexed_property_name(g, "T", "name"), "title");
  // Names that stand for the node's type never resolve to a property index.
  for (const char* type_name : {"type", "node_type", "label"}) {
    EXPECT_EQ(resolve_indexed_property_name(g, "T", type_name), std::nullopt);
  }
}

TEST_F(IndexRegistry, CompositeIndexSortsItsPropertiesAndSkipsAllNullNodes) {
  add_node(g, "T", Value::int64(1), Value::null(), {{"title2", Value::string("a")}, {"age", Value::int64(3)}});
  add_node(g, "T", Value::int64(2), Value::null(), {{"age", Value::int64(4)}});
  add_node(g, "T", Value::int64(3), Value::null());
  // Two keys result from three nodes: the third has neither property and is left out, while the
  // second has only age and is kept with a null in the other place.
  EXPECT_EQ(build_composite_index(g, "T", names({"title2", "age"})), 2u);
  EXPECT_TRUE(has_composite_index(g, "T", names({"age", "title2"})));
  const CompositeIndex& index =
      DirGraphBuilder::indexes(g).composite_indices.at(CompositeIndexKey{"T", names({"age", "title2"})});
  // Key values follow the sorted property names, not the order given to the build: age comes
  // before title2, so the second node is found under {4, null}.
  EXPECT_NE(index.get({Value::int64(4), Value::null()}), nullptr);
  // A build that finds no nodes returns 0 but still registers the index, which is why the first
  // drop succeeds and the second finds nothing to remove.
  EXPECT_EQ(build_composite_index(g, "Empty", names({"x"})), 0u);
  EXPECT_TRUE(drop_composite_index(g, "Empty", names({"x"})));
  EXPECT_FALSE(drop_composite_index(g, "Empty", names({"x"})));
}

TEST_F(IndexRegistry, RangeIndexBuildsInTypeIndexOrder) {
  add_node(g, "T", Value::int64(1), Value::null(), {{"p", Value::float64(-0.0)}});
  add_node(g, "T", Value::int64(2), Value::null(), {{"p", Value::float64(0.0)}});
  add_node(g, "T", Value::int64(3), Value::null());
  // The count is of distinct keys, not nodes: -0.0 and 0.0 fall under one key, and the node
  // without p adds none. Both nodes must then be listed under that key, lower index first.
  EXPECT_EQ(build_range_index(g, "T", "p"), 1u);
  EXPECT_EQ(*DirGraphBuilder::indexes(g).range_indices.at(PropertyIndexKey{"T", "p"}).get(Value::float64(0.0)),
            (NodeList{0, 1}));
  EXPECT_EQ(build_range_index(g, "T", "missing"), 0u);
}

TEST_F(IndexRegistry, RefreshListsEveryBuiltIndexSortedUnlessDeferred) {
  add_node(g, "B", Value::int64(1), Value::null(), {{"x", Value::int64(1)}});
  add_node(g, "A", Value::int64(2), Value::null(), {{"y", Value::int64(1)}});
  build_equality_index(g, "B", "x");
  build_equality_index(g, "A", "y");
  build_range_index(g, "A", "y");
  refresh_index_keys(g);
  // The B index was built before the A index, so this order can only come from sorting. The range
  // index on A.y appears in its own list and not here.
  EXPECT_EQ(DirGraphBuilder::catalog(g).property_index_keys, (std::vector<PropertyIndexKey>{{"A", "y"}, {"B", "x"}}));
  EXPECT_EQ(DirGraphBuilder::catalog(g).range_index_keys, (std::vector<PropertyIndexKey>{{"A", "y"}}));

  DirGraph loaded = DirGraph::new_empty();
  add_node(loaded, "B", Value::int64(1), Value::null(), {{"x", Value::int64(1)}, {"y", Value::int64(2)}});
  // Imitates a graph whose catalog names indexes that have not been built. The list is unsorted
  // and holds B.x twice, and the composite key below has its properties out of order; after the
  // next two calls the lists are sorted, free of duplicates and have x before y.
  DirGraphBuilder::catalog(loaded).property_index_keys = {{"B", "x"}, {"A", "q"}, {"B", "x"}};
  DirGraphBuilder::catalog(loaded).composite_index_keys = {{"B", {"y", "x"}}};
  normalize_index_key_lists(loaded);
  EXPECT_TRUE(DirGraphBuilder::indexes(loaded).defer_index_builds);
  // While builds are deferred, the catalog is the sole record of which indexes are wanted.
  // Refreshing from the built indexes, of which there are none yet, would wipe that record, so the
  // lists must survive this call.
  refresh_index_keys(loaded);
  EXPECT_EQ(DirGraphBuilder::catalog(loaded).property_index_keys,
            (std::vector<PropertyIndexKey>{{"A", "q"}, {"B", "x"}}));
  EXPECT_EQ(DirGraphBuilder::catalog(loaded).composite_index_keys, (std::vector<CompositeIndexKey>{{"B", {"x", "y"}}}));
  EXPECT_TRUE(DirGraphBuilder::indexes(loaded).property_indices.empty());
  SharedGraph handle = testing::shared(std::move(loaded));
  // Asking for a writable graph is what carries out the deferred builds: the flag is down
  // afterwards, and both the equality and the composite lookup answer.
  DirGraph& writable = graph_mut(handle);
  EXPECT_FALSE(DirGraphBuilder::indexes(writable).defer_index_builds);
  EXPECT_EQ(equality_index_lookup(writable, "B", "x", Value::int64(1)), NodeList{0});
  EXPECT_EQ(lookup_composite_index(writable, "B", names({"x", "y"}), std::vector{Value::int64(1), Value::int64(2)}),
            NodeList{0});
  // With the flag down, the list now comes from the built indexes. A.q is still in it although the
  // graph has no node of type A, so an index without entries counts as built.
  refresh_index_keys(writable);
  EXPECT_EQ(DirGraphBuilder::catalog(writable).property_index_keys,
            (std::vector<PropertyIndexKey>{{"A", "q"}, {"B", "x"}}));
}

TEST_F(IndexRegistry, BuildingARangeIndexFirstDrainsDeferredBuilds) {
  add_node(g, "T", Value::int64(1), Value::null(), {{"p", Value::int64(1)}});
  DirGraphBuilder::catalog(g).property_index_keys = {{"T", "p"}};
  // The flag and the catalog entry are set by hand to create a pending equality build on T.p.
  // Asking for a range index on the same property must complete that build too, not just add its
  // own index.
  DirGraphBuilder::indexes(g).defer_index_builds = true;
  build_range_index(g, "T", "p");
  EXPECT_FALSE(DirGraphBuilder::indexes(g).defer_index_builds);
  EXPECT_TRUE(has_equality_index(g, "T", "p"));
}

// One lookup against the indexes of the test below. Values pair with properties by position, and
// an expected nullopt means the lookup declines, whereas an empty list means it answers with no
// nodes.
struct CompositeCase {
  const char* name;
  std::vector<std::string> properties;
  std::vector<Value> values;
  std::optional<NodeList> expected;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in
// place of a dump of the struct's bytes.
void PrintTo(const CompositeCase& c, std::ostream* os) { *os << c.name; }

class CompositeLookup : public ::testing::TestWithParam<CompositeCase> {};

// The three nodes hold (a, b) = (1, 2), (7.0, 2.5) and (1, 1). Only the last also has c and d, so
// it is the only possible match for the longer indexes, and the lookup must pick the index whose
// property set fits exactly.
TEST_P(CompositeLookup, AnswersOrDeclines) {
  DirGraph g = DirGraph::new_empty();
  add_node(g, "T", Value::int64(0), Value::null(), {{"a", Value::int64(1)}, {"b", Value::int64(2)}});
  add_node(g, "T", Value::int64(1), Value::null(), {{"a", Value::float64(7.0)}, {"b", Value::float64(2.5)}});
  add_node(g, "T", Value::int64(2), Value::null(),
           {{"a", Value::int64(1)}, {"b", Value::int64(1)}, {"c", Value::int64(1)}, {"d", Value::int64(1)}});
  build_composite_index(g, "T", names({"a", "b"}));
  build_composite_index(g, "T", names({"a", "b", "c"}));
  build_composite_index(g, "T", names({"a", "b", "c", "d"}));
  EXPECT_EQ(lookup_composite_index(g, "T", GetParam().properties, GetParam().values), GetParam().expected);
}

// An integer in the query has three probe keys, one per number kind, and a composite lookup tries
// their combinations: three such values give 3*3*3 = 27 and are answered, four give 81 and are
// declined. "stored_float" finds 7.0 by asking for Int64 7. "beyond_2_53" uses 2^54, past the
// range in which a double holds every integer exactly, and is declined. A null value gives an
// empty list.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompositeLookup,
    ::testing::Values(
        CompositeCase{"ordered", names({"a", "b"}), {Value::int64(1), Value::int64(2)}, NodeList{0}},
        CompositeCase{"reversed", names({"b", "a"}), {Value::int64(2), Value::int64(1)}, NodeList{0}},
        CompositeCase{"stored_float", names({"a", "b"}), {Value::int64(7), Value::float64(2.5)}, NodeList{1}},
        CompositeCase{"beyond_2_53", names({"a", "b"}), {Value::int64(std::int64_t{1} << 54), Value::int64(2)},
                      std::nullopt},
        CompositeCase{"null_value", names({"a", "b"}), {Value::null(), Value::int64(2)}, NodeList{}},
        CompositeCase{"no_index", names({"a", "c"}), {Value::int64(1), Value::int64(1)}, std::nullopt},
        CompositeCase{"type_name", names({"a", "type"}), {Value::int64(1), Value::string("T")}, std::nullopt},
        CompositeCase{"length_mismatch", names({"a", "b"}), {Value::int64(1)}, std::nullopt},
        CompositeCase{"27_combinations", names({"a", "b", "c"}), {Value::int64(1), Value::int64(1), Value::int64(1)},
                      NodeList{2}},
        CompositeCase{"81_combinations", names({"a", "b", "c", "d"}),
                      {Value::int64(1), Value::int64(1), Value::int64(1), Value::int64(1)}, std::nullopt}),
    test_support::CaseName{});

// Index builds against what the nodes were given: per case the value of node i (none for a node without the
// property) over `rows` nodes of T. Large enough cases are read on several threads, sampled to size the
// table, and placed in type order, so the lists must come out in node order.
struct EqualityBuildCase {
  const char* name;
  std::size_t rows;
  // Must return the same value for the same i, since the test stores its result both in the node
  // and in the model.
  std::function<std::optional<Value>(std::size_t)> value_of;
};

void PrintTo(const EqualityBuildCase& c, std::ostream* os) { *os << c.name; }

using KeyLists = std::vector<std::pair<Value, NodeList>>;

// The index's visible entries, ordered by key.
KeyLists entries_of(const DirGraph& g) {
  KeyLists out;
  DirGraphBuilder::indexes(g)
      .property_indices.at(PropertyIndexKey{"T", "p"})
      .for_each_entry([&](const Value& key, const NodeList& nodes) { out.emplace_back(key, nodes); });
  // Sorting removes any dependence on the order in which the index visits its entries. The node
  // lists are left as they are, so their order is still compared.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first.cmp(b.first) < 0; });
  return out;
}

// What the index must hold for the values the nodes carry, node lists in node order.
KeyLists expected_entries(const std::vector<std::optional<Value>>& values) {
  KeyLists out;
  for (std::size_t node = 0; node < values.size(); ++node) {
    if (!values[node]) continue;
    // A linear search keeps the model independent of any hashing of values, at a quadratic cost:
    // 5000 different texts take about 12.5 million comparisons.
    auto at = std::find_if(out.begin(), out.end(), [&](const auto& entry) { return entry.first.eq(*values[node]); });
    // Inserting may move the vector's storage, so the iterator is taken again from the result of
    // insert.
    if (at == out.end()) at = out.insert(out.end(), {*values[node], NodeList{}});
    at->second.push_back(static_cast<NodeIndex>(node));
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first.cmp(b.first) < 0; });
  return out;
}

class EqualityBuild : public ::testing::TestWithParam<EqualityBuildCase> {};

TEST_P(EqualityBuild, HoldsEveryValueInNodeOrderAndKeepsAnsweringAfterWrites) {
  DirGraph g = DirGraph::new_empty();
  std::vector<std::optional<Value>> values;
  for (std::size_t i = 0; i < GetParam().rows; ++i) {
    values.push_back(GetParam().value_of(i));
    testing::Props props;
    if (values.back()) props.emplace_back("p", *values.back());
    add_node(g, "T", Value::int64(static_cast<std::int64_t>(i)), Value::null(), props);
  }
  // The model is computed before any later write, so the build is judged on the original nodes
  // alone and must return the number of distinct keys.
  const KeyLists expected = expected_entries(values);
  EXPECT_EQ(build_equality_index(g, "T", "p"), expected.size());
  EXPECT_EQ(entries_of(g), expected);

  // A node with a key already held, one with a new key, and a node whose value changes.
  const auto create = [&](const Value& value) {
    // The id text uses the current size of values, which grows with each call, so the ids differ
    // from one another and from the integer ids above.
    const NodeIndex node = add_node(g, "T", Value::string("new" + std::to_string(values.size())), Value::null(), {{"p", value}});
    index_new_node(g, "T", node);
    values.emplace_back(value);
  };
  if (!expected.empty()) create(expected.front().first);
  create(Value::string("a key no node had"));
  // Node 0 exists even in the case with no rows, because the create call just above then makes it.
  const NodeIndex changed = 0;
  // The old value has to be read before the write, since storage holds only the new one afterwards
  // and upkeep needs the old one to find the entry to leave. It is empty when the node had no p.
  auto old = storage::storage_node_property(graph_backend(g), changed, InternedKey::from_name("p"));
  // No case produces a negative number, so -7 is a new key in each of them.
  testing::set_property(g, changed, "p", Value::int64(-7));
  reindex_node_property(g, "T", changed, "p", old, Value::int64(-7));
  values[changed] = Value::int64(-7);
  // With no initial rows, node 0 moves from "a key no node had" to -7 and leaves the old key
  // without nodes. The model has no such key, so an emptied key must not show up among the index's
  // entries.
  EXPECT_EQ(entries_of(g), expected_entries(values));
}

// The sizes give very different list shapes: 5000 lists of one node, 7 lists of about 714, 2500
// lists of two neighbours, and none at all. The one-row and zero-row cases cover the lower end.
INSTANTIATE_TEST_SUITE_P(
    Cases, EqualityBuild,
    ::testing::Values(
        EqualityBuildCase{"unique_texts", 5000, [](std::size_t i) { return Value::string("c" + std::to_string(i)); }},
        EqualityBuildCase{"few_keys_repeated", 5000, [](std::size_t i) { return Value::int64(static_cast<std::int64_t>(i % 7)); }},
        EqualityBuildCase{"each_key_twice", 5000,
                          [](std::size_t i) { return Value::string("k" + std::to_string(i / 2)); }},
        EqualityBuildCase{"most_nodes_without_it", 5000,
                          [](std::size_t i) -> std::optional<Value> {
                            // Only every third node has the property, so 5000 rows give 1667 keys
                            // and the gaps must not shift the node numbers in the lists.
                            if (i % 3 != 0) return std::nullopt;
                            return Value::string("c" + std::to_string(i));
                          }},
        EqualityBuildCase{"no_node_has_it", 300, [](std::size_t) -> std::optional<Value> { return std::nullopt; }},
        EqualityBuildCase{"numbers_of_three_kinds_stay_apart", 3000,
                          [](std::size_t i) {
                            // The same numbers 0 to 999 appear as Int64, then Float64, then
                            // UniqueId. Any merging of kinds during the build would join nodes n,
                            // n + 1000 and n + 2000 in one list.
                            const auto n = static_cast<std::int64_t>(i % 1000);
                            return i < 1000 ? Value::int64(n) : i < 2000 ? Value::float64(static_cast<double>(n))
                                                                          : Value::unique_id(static_cast<std::uint32_t>(n));
                          }},
        EqualityBuildCase{"single_node", 1, [](std::size_t) { return Value::string("only"); }},
        EqualityBuildCase{"empty_type", 0, [](std::size_t) { return Value::string("never"); }}),
    test_support::CaseName{});

// The alias belongs to T alone, so on U "name" is an ordinary stored property. The answer turns
// false when the two names differ, and also for "name" without a type, although the same pair is
// accepted for U.
TEST(IndexPredicates, StoredPropertyNames) {
  DirGraph g = DirGraph::new_empty();
  (*DirGraphBuilder::store(g).title_field_aliases)["T"] = "name";
  EXPECT_FALSE(is_stored_property_name(g, "T", "type", "type"));
  EXPECT_TRUE(is_stored_property_name(g, "T", "age", "age"));
  EXPECT_TRUE(is_stored_property_name(g, "U", "name", "name"));
  EXPECT_FALSE(is_stored_property_name(g, "U", "name", "title"));
  EXPECT_FALSE(is_stored_property_name(g, std::nullopt, "name", "name"));
  EXPECT_TRUE(is_type_property_name(g, "T", "label"));
  EXPECT_FALSE(is_type_property_name(g, "T", "name"));
}

// The warning depends on how the label is used at the moment: an unknown name gives none, a label
// carried only as a secondary one gives the text, and a node with that primary type silences it
// again.
TEST(IndexPredicates, SecondaryLabelWarningNamesTheLabel) {
  ::tessel::testing::GraphFixture f;
  DirGraph& g = f.graph();
  EXPECT_EQ(secondary_label_index_warning(g, "Hot"), std::nullopt);
  ASSERT_TRUE(f.label(f.node("Cup", Value::int64(1)), "Hot"));
  EXPECT_EQ(secondary_label_index_warning(g, "Hot"),
            "'Hot' is a secondary label, not a node type: property indexes are keyed by primary type, so this index "
            "would never be consulted. MATCH (n:Hot) already resolves through the secondary-label candidate index; "
            "create property indexes on the nodes' primary type instead.");
  // From here on Hot is a primary type as well, so a property index keyed by it has a node to
  // cover.
  f.node("Hot", Value::int64(2));
  EXPECT_EQ(secondary_label_index_warning(g, "Hot"), std::nullopt);
}

}  // namespace
}  // namespace tessel::graph::dir_graph
