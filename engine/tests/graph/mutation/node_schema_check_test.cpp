/*
 * Pins four helpers around writing a node row: the spelling hint, the first schema violation
 * found, the interning of a row's names and the lookup of a connection type's automatic timestamp.
 * The hint and the violation run from tables of cases and compare the whole text, so wording, list
 * order and line breaks all count. The remaining tests build their own interner or graph and share
 * nothing.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "batch_fixture.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/define_schema.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/mutation/node_schema_check.hpp"
#include "graph/schema/schema_definition.hpp"

namespace tessel::graph::mutation {
namespace {

using datatypes::PropMap;

struct HintCase {
  // Becomes the last part of the test's name, so it must be unique in its table and hold letters,
  // digits or underscores, nothing else.
  std::string name;
  std::string target;
  std::vector<std::string> candidates;
  // The full hint with its leading space, ready to be put straight after a sentence; empty when no
  // candidate is close enough.
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name on failure instead
// of the raw bytes of the struct.
void PrintTo(const HintCase& c, std::ostream* out) { *out << c.name; }

class DidYouMean : public ::testing::TestWithParam<HintCase> {};

TEST_P(DidYouMean, PicksTheClosestWithinTheBound) {
  EXPECT_EQ(did_you_mean_hint(GetParam().target, GetParam().candidates), GetParam().expected);
}

// The allowed distance grows with the length of the target: one edit at three characters, two at
// six. 'cat' to 'dot' needs two edits and gets no hint, while 'person' to 'prson_' also needs two
// and gets one. A smaller distance beats an earlier place: 'prsn' is two edits from 'person' and
// 'persn' is one, so the second candidate wins. On a tie the first listed stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, DidYouMean,
    ::testing::Values(HintCase{"NoCandidates", "foo", {}, ""},
                      HintCase{"FirstOfEquallyCloseWins", "cat", {"bat", "cot"}, " Did you mean 'bat'?"},
                      HintCase{"CloserLaterCandidateWins", "person", {"prsn", "persn"}, " Did you mean 'persn'?"},
                      HintCase{"ThreeCharactersAllowOneEdit", "cat", {"dog", "cart"}, " Did you mean 'cart'?"},
                      HintCase{"ThreeCharactersRefuseTwoEdits", "cat", {"dot"}, ""},
                      HintCase{"SixCharactersAllowTwoEdits", "person", {"prson_"}, " Did you mean 'prson_'?"},
                      HintCase{"TranspositionIsOneEdit", "name", {"nmae"}, " Did you mean 'nmae'?"},
                      HintCase{"IdenticalIsNeverOffered", "name", {"name"}, ""},
                      // Characters, not bytes: "café" is one edit from "cafe".
                      HintCase{"CountsCharacters", "caf\u00e9", {"cafe"}, " Did you mean 'cafe'?"}),
    [](const ::testing::TestParamInfo<HintCase>& info) { return info.param.name; });

struct SchemaCase {
  std::string name;
  std::string type;
  PropMap properties;
  // Empty when the node passes, otherwise the whole message of the first violation.
  std::optional<std::string> expected;
};

void PrintTo(const SchemaCase& c, std::ostream* out) { *out << c.name; }

class ValidateNodeAgainstSchema : public ::testing::TestWithParam<SchemaCase> {
 protected:
  // The types and properties already known to the graph. The lists of valid names in the messages
  // come from here in alphabetical order, so 'nickname', known just to the schema below, is absent
  // from them.
  dir_graph::NodeTypeMetadata metadata{
      {"Person", {{"age", "int"}, {"height", "float"}, {"born", "date"}, {"seen", "datetime"}, {"misc", "mixed"}}},
      {"Place", {{"label", "String"}}}};
  NodeSchemas schemas{{"Person", [] {
                         schema::NodeSchemaDefinition d;
                         // Cases that give 'age' without 'name' still pass, so a missing 'name' is
                         // not reported even though it is listed as required.
                         d.required_fields = {"age", "name"};
                         d.optional_fields = {"nickname"};
                         return d;
                       }()}};
};

TEST_P(ValidateNodeAgainstSchema, FirstViolation) {
  const SchemaCase& c = GetParam();
  // Stands for properties that are allowed by some other declaration. It ignores the type name and
  // accepts 'valid_from', which neither the metadata nor the schema knows.
  const ExtraDeclaration valid_from = [](std::string_view, std::string_view property) {
    return property == "valid_from";
  };
  EXPECT_EQ(validate_node_against_schema(c.type, c.properties, metadata, &schemas, valid_from), c.expected);
}

// 43200 seconds are 12 * 3600, a time of day that a plain date cannot hold.
const datatypes::LocalDateTime kNoon{*datatypes::date_from_days(0), 43200, 0};

// The order of the checks matters in these cases. 'hieght' comes without 'age', yet the unknown
// property is reported and not the missing field; likewise a float 'age' is reported before
// anything about required fields. A null satisfies no requirement, but its name still appears
// among the properties provided.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValidateNodeAgainstSchema,
    ::testing::Values(
        SchemaCase{"UnknownTypeWithHint", "Persn", PropMap{},
                   "Schema violation: Unknown node type 'Persn'. Did you mean 'Person'?\n  Valid types: Person, Place"},
        SchemaCase{"UncheckedNamesAndNullsPass", "Place",
                   PropMap::from_entries({{"id", Value::int64(1)}, {"name", Value::int64(2)}, {"title", Value::int64(3)},
                                          {"type", Value::int64(4)}, {"other", Value::null()}}),
                   std::nullopt},
        SchemaCase{"FloatAcceptsInteger", "Person",
                   PropMap::from_entries({{"age", Value::int64(3)}, {"height", Value::int64(180)}}), std::nullopt},
        SchemaCase{"IntRefusesFloat", "Person", PropMap::from_entries({{"age", Value::float64(3.5)}}),
                   "Schema violation: Person.age expects integer, got float."},
        SchemaCase{"DateRefusesTimestamp", "Person",
                   PropMap::from_entries({{"age", Value::int64(3)}, {"born", Value::timestamp(kNoon)}}),
                   "Schema violation: Person.born expects datetime, got timestamp."},
        SchemaCase{"DatetimeAcceptsTimestamp", "Person",
                   PropMap::from_entries({{"age", Value::int64(3)}, {"seen", Value::timestamp(kNoon)}}), std::nullopt},
        SchemaCase{"MixedAcceptsAnything", "Person",
                   PropMap::from_entries({{"age", Value::int64(3)}, {"misc", Value::boolean(true)}}), std::nullopt},
        SchemaCase{"UnknownPropertyWithHint", "Person", PropMap::from_entries({{"hieght", Value::int64(3)}}),
                   "Schema violation: Unknown property 'hieght' on Person. Did you mean 'height'?\n  Valid properties: "
                   "age, born, height, misc, seen"},
        SchemaCase{"OptionalAndValidTimeFieldsPass", "Person",
                   PropMap::from_entries({{"age", Value::int64(3)}, {"nickname", Value::string("x")},
                                          {"valid_from", Value::int64(1)}}),
                   std::nullopt},
        SchemaCase{"RequiredNullCountsAsMissing", "Person",
                   PropMap::from_entries({{"age", Value::null()}, {"name", Value::string("a")}}),
                   "Schema violation: Person nodes require 'age'. Properties provided: age, name."},
        SchemaCase{"NoPropertiesListsNone", "Person", PropMap{},
                   "Schema violation: Person nodes require 'age'. Properties provided: (none)."}),
    [](const ::testing::TestParamInfo<SchemaCase>& info) { return info.param.name; });

// With no known types there is nothing to suggest and nothing to list, so the message ends right
// after 'Valid types: '. The schemas and the callback may both be null.
TEST(ValidateNodeAgainstSchemaEmpty, NoMetadataKnowsNoType) {
  EXPECT_EQ(validate_node_against_schema("Any", PropMap{}, {}, nullptr, nullptr),
            "Schema violation: Unknown node type 'Any'.\n  Valid types: ");
}

TEST(InternNodeRow, RegistersEveryName) {
  storage::StringInterner interner;
  // The entries go in as b, a and come out as a, b, so the pairs are ordered by name.
  const auto [type, pairs] =
      intern_node_row(interner, "Item", PropMap::from_entries({{"b", Value::int64(2)}, {"a", Value::int64(1)}}));
  EXPECT_EQ(type, storage::InternedKey::from_name("Item"));
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].first, storage::InternedKey::from_name("a"));
  // from_name() builds a key without the interner, so equal keys alone would not prove that the
  // names were registered; resolving them back does.
  EXPECT_EQ(interner.resolve(pairs[1].first), "b");
  EXPECT_EQ(interner.resolve(type), "Item");
}

TEST(SchemaAutoTimestamp, OnlyForDeclaredConnectionTypes) {
  DirGraph graph = DirGraph::new_empty();
  EXPECT_FALSE(schema_auto_timestamp(graph, "CALLS"));
  schema::SchemaDefinition declared;
  declared.connection_schemas["CALLS"].auto_timestamp = true;
  // Naming the entry inserts a default schema, which gives a type that is declared but does not
  // ask for timestamps. That differs from 'OTHER', which has no entry at all.
  declared.connection_schemas["USES"];
  ASSERT_TRUE(schema::define_schema(graph, std::move(declared), false).has_value());
  EXPECT_TRUE(schema_auto_timestamp(graph, "CALLS"));
  EXPECT_FALSE(schema_auto_timestamp(graph, "USES"));
  EXPECT_FALSE(schema_auto_timestamp(graph, "OTHER"));
}

}  // namespace
}  // namespace tessel::graph::mutation
