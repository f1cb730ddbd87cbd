/*
 * Checks how an edge property is read by name. A stored value wins; a missing or null one falls
 * through to the keys an edge answers from its own facts, such as its type and the ids of its end
 * nodes. The fixture holds two nodes, and its read helper adds a new edge before each lookup.
 * Relationship values follow the same order without a stored edge. The last tests cover two names
 * that share one key, which are refused when the name is turned into a key, before any read.
 */
#include "graph/storage/edge_property.hpp"

#include <gtest/gtest.h>

#include "graph/storage/backend_adds.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/memory_graph.hpp"
#include "graph/storage/node_view.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::storage {
namespace {

using datatypes::Value;

// Two different names with one 64-bit FNV-1a key (found with a rho search).
constexpr std::string_view kCollidingA = "c9827V4Qv4J";
constexpr std::string_view kCollidingB = "-q__02FKfQH";

class EdgeProperties : public ::testing::Test {
 protected:
  // InternedKey::from_name only hashes a name, so CALLS is registered here to let the type be
  // answered as text. kCollidingB stays out, since no lookup through this fixture uses it.
  EdgeProperties() {
    for (std::string_view name : {std::string_view("Function"), std::string_view("CALLS"), std::string_view("type"),
                                  std::string_view("weight"), kCollidingA}) {
      interner_.intern(name);
    }
    // One id is a string and the other an integer, so an answer taken from the wrong end of the
    // edge cannot match.
    start_ = add_node(Value::string("caller"));
    end_ = add_node(Value::int64(42));
  }

  NodeIndex add_node(Value id) {
    return storage_add_node(
        backend_, NodeRecord{std::move(id), Value::null(), InternedKey::from_name("Function"), PropertyMap{}});
  }

  // Each call adds another edge, so only the first call in a test sees edge index 0. The entries
  // are copied into the record because the lookup needs them again. The name must not collide with
  // a registered one: the result of property_name is dereferenced unchecked.
  Value read(std::vector<EdgeRecord::Property> entries, std::string_view name) {
    const EdgeIndex edge = storage_add_edge(backend_, start_, end_, EdgeRecord{entries, calls_});
    return edge_property_value(backend_, interner_, StoredEdgeFacts{calls_, start_, end_, edge}, entries,
                               *property_name(interner_, name));
  }

  StringInterner interner_;
  GraphBackend backend_;
  InternedKey calls_ = InternedKey::from_name("CALLS");
  NodeIndex start_ = kNoIndex;
  NodeIndex end_ = kNoIndex;
};

TEST_F(EdgeProperties, StoredValuesComeFirst) {
  const InternedKey weight = InternedKey::from_name("weight");
  EXPECT_EQ(read({{weight, Value::float64(0.5)}}, "weight"), Value::float64(0.5));
  // A registered name alone gives no value: weight is not a built-in key, so an edge without it
  // reads null.
  EXPECT_EQ(read({}, "weight"), Value::null());
}

struct BuiltInCase {
  const char* name;
  Value expected;
};

// GoogleTest finds this by argument-dependent lookup and shows the case name in a failure.
void PrintTo(const BuiltInCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class BuiltInKeys : public EdgeProperties, public ::testing::WithParamInterface<BuiltInCase> {};

TEST_P(BuiltInKeys, AnswerTheEdgeAndItsEndpoints) {
  // The edge is the first of the fixture, so its index is 0.
  EXPECT_EQ(read({}, GetParam().name), GetParam().expected);
}

// Several names share one answer, as start and start_id both give the id of the source node. Type
// with a capital reads null because the built-in keys are case-sensitive.
INSTANTIATE_TEST_SUITE_P(EdgeProperties, BuiltInKeys,
                         ::testing::Values(BuiltInCase{"id", Value::int64(0)},
                                         BuiltInCase{"type", Value::string("CALLS")},
                                         BuiltInCase{"connection_type", Value::string("CALLS")},
                                         BuiltInCase{"start", Value::string("caller")},
                                         BuiltInCase{"start_id", Value::string("caller")},
                                         BuiltInCase{"end", Value::int64(42)}, BuiltInCase{"end_id", Value::int64(42)},
                                         BuiltInCase{"Type", Value::null()}, BuiltInCase{"weight", Value::null()}),
    test_support::CaseName{});

TEST_F(EdgeProperties, AStoredNullFallsThroughToTheBuiltInKey) {
  EXPECT_EQ(read({{InternedKey::from_name("type"), Value::null()}}, "type"), Value::string("CALLS"));
}

TEST_F(EdgeProperties, RelationshipValuesUseTheirSortedProperties) {
  datatypes::RelValue rel;
  // No edge is added here, so 9 can only come from the value itself. The start and end fields hold
  // node indices, and the backend turns the end index into the node's id, 42.
  rel.id = 9;
  rel.start_id = start_;
  rel.end_id = end_;
  rel.rel_type = "CALLS";
  rel.properties = datatypes::PropMap::from_entries({{"type", Value::null()}, {"weight", Value::int64(2)}});
  EXPECT_EQ(rel_value_property(backend_, rel, "weight"), Value::int64(2));
  EXPECT_EQ(rel_value_property(backend_, rel, "type"), Value::string("CALLS"));
  EXPECT_EQ(rel_value_property(backend_, rel, "id"), Value::int64(9));
  EXPECT_EQ(rel_value_property(backend_, rel, "end"), Value::int64(42));
}

TEST_F(EdgeProperties, TheIdOfARemovedNodeIsNull) {
  EXPECT_EQ(node_id_value(backend_, start_), Value::string("caller"));
  // start_ still holds the old index, which now names a vacant slot; the read must give null and
  // not the former id.
  memory_graph_remove_node(*backend_.memory_graph_for_write(), start_);
  EXPECT_EQ(node_id_value(backend_, start_), Value::null());
}

TEST(PropertyNames, ACollidingNameIsReportedAndNeverReadsTheOtherProperty) {
  // The rest of the test means nothing unless both names hash to the same key, so this stops it at
  // once.
  ASSERT_EQ(InternedKey::from_name(kCollidingA), InternedKey::from_name(kCollidingB));
  StringInterner interner;
  interner.intern(kCollidingA);
  // Registration order decides the roles in the error: the interned name is the existing one, the
  // name asked for is the conflicting one.
  auto refused = property_name(interner, kCollidingB);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().existing, kCollidingA);
  EXPECT_EQ(refused.error().conflicting, kCollidingB);
  EXPECT_EQ(refused.error().message(),
            "InternedKey hash collision at 12454101842642933575: '-q__02FKfQH' conflicts with 'c9827V4Qv4J'");

  // The registered name itself, and a name nobody registered, read normally.
  EXPECT_TRUE(property_name(interner, kCollidingA));
  // An unregistered name is no error. It gets its hashed key, under which a lookup simply finds
  // nothing.
  auto unknown = property_name(interner, "never_registered");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->key(), InternedKey::from_name("never_registered"));
}

TEST(PropertyNames, ANodeReadByACollidingNameCannotBeMade) {
  StringInterner interner;
  interner.intern(kCollidingA);
  GraphBackend backend;
  PropertyMap props;
  // The value sits under the key both names share, so a lookup by the bare hash of kCollidingB
  // would return it.
  props[InternedKey::from_name(kCollidingA)] = Value::string("secret");
  const NodeIndex node = storage_add_node(
      backend, NodeRecord{Value::null(), Value::null(), InternedKey::from_name("Function"), std::move(props)});
  // The only road to a by-name read goes through property_name, which refuses B.
  EXPECT_FALSE(property_name(interner, kCollidingB));
  auto a = property_name(interner, kCollidingA);
  EXPECT_EQ(*node_properties_get_by_name(*storage_node_view(backend, node), *a).get(), Value::string("secret"));
}

}  // namespace
}  // namespace tessel::graph::storage
