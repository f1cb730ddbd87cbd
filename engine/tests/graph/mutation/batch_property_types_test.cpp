/*
 * Checks how a batch's columns change what a type records about its properties: the dtype names,
 * the warnings about conflicts, and the id and title field aliases. These tests call
 * record_batch_property_types directly on frames built column by column, without writing nodes.
 * Any earlier metadata or alias is installed beforehand through the test support helpers. The last
 * suite tests reconcile_type_names, the rule for a pair of type names, on its own.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "batch_fixture.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/mutation/batch_property_types.hpp"
#include "support/type_tables.hpp"

namespace tessel::graph::mutation {
namespace {

using datatypes::FrameCells;
using datatypes::FrameColumnKind;
using Dtypes = std::map<std::string, std::string, std::less<>>;

// An absent recorded map means that the type has no metadata at all, which differs from a map that
// lacks "price". An empty warnings list asserts that nothing is reported.
struct DtypeCase {
  std::string name;
  std::optional<Dtypes> recorded;  // the type's metadata before the batch
  FrameColumnKind kind;
  FrameCells cells;  // the "price" column
  Dtypes expected;
  std::vector<std::string> warnings;
};

void PrintTo(const DtypeCase& c, std::ostream* out) { *out << c.name; }

// These helpers fix the element type of a braced list before it becomes FrameCells; a nullopt
// element is an empty cell.
FrameCells ints(std::vector<std::optional<std::int64_t>> v) { return v; }
FrameCells floats(std::vector<std::optional<double>> v) { return v; }
FrameCells texts(std::vector<std::optional<std::string>> v) { return v; }
FrameCells bools(std::vector<std::optional<bool>> v) { return v; }

// Builds the expected warning up to the caller's tail. The property name is fixed, so it fits
// cases about the "price" column alone.
std::string mismatch(const char* existing, const char* incoming, const std::string& tail) {
  return std::string("Type mismatch for property 'price': existing schema has '") + existing + "', but data has '" +
         incoming + "'. The values " + tail;
}

class BatchPropertyTypes : public ::testing::TestWithParam<DtypeCase> {};

TEST_P(BatchPropertyTypes, RecordsAndWarns) {
  const DtypeCase& c = GetParam();
  DirGraph graph = DirGraph::new_empty();
  // Without recorded types nothing is installed, so the call has to create the entry for "Item"
  // itself.
  if (c.recorded) tessel::testing::install_node_type_metadata(graph, {{"Item", *c.recorded}});
  DataFrame frame;
  ASSERT_TRUE(frame.add_column("price", c.kind, c.cells).has_value());
  std::vector<std::string> warnings;
  // Both field arguments are "id", which is not a column of this frame, so "price" is handled as
  // an ordinary property.
  record_batch_property_types(graph, "Item", frame, "id", "id", false, warnings);
  // The whole map is compared, so properties that the batch does not mention, such as "other",
  // must survive too.
  EXPECT_EQ(graph_node_type_metadata(graph)->at("Item"), c.expected);
  EXPECT_EQ(warnings, c.warnings);
}

// A recorded String gives way to incoming Int64, while Int64 against Float64 ends as mixed; both
// warn. A recorded mixed or Unknown gives no warning. A column without a filled cell leaves a
// recorded name alone, but a new property still gets an entry: Unknown for text, the kind's own
// name for Float64.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchPropertyTypes,
    ::testing::Values(
        DtypeCase{"FirstBatchRecordsTheKind", std::nullopt, FrameColumnKind::Int64, ints({1, 2}), {{"price", "Int64"}}, {}},
        DtypeCase{"StringMeetsInt64", Dtypes{{"price", "String"}}, FrameColumnKind::Int64, ints({1}),
                  {{"price", "Int64"}},
                  {mismatch("String", "Int64", "were written, and the property's recorded type is now 'Int64'")}},
        DtypeCase{"Int64MeetsFloat64", Dtypes{{"price", "Int64"}}, FrameColumnKind::Float64, floats({1.5}),
                  {{"price", "mixed"}},
                  {mismatch("Int64", "Float64", "were written, and the property's recorded type is now 'mixed'")}},
        DtypeCase{"MixedMeetsInt64", Dtypes{{"price", "mixed"}}, FrameColumnKind::Int64, ints({1}),
                  {{"price", "mixed"}}, {}},
        DtypeCase{"UnknownMeetsBoolean", Dtypes{{"price", "Unknown"}}, FrameColumnKind::Boolean, bools({true}),
                  {{"price", "Boolean"}}, {}},
        DtypeCase{"EmptyColumnKeepsTheRecordedKind", Dtypes{{"price", "Int64"}}, FrameColumnKind::Float64,
                  floats({std::nullopt}), {{"price", "Int64"}}, {}},
        DtypeCase{"EmptyTextColumnOfANewPropertyIsUnknown", Dtypes{{"other", "Int64"}}, FrameColumnKind::String,
                  texts({std::nullopt}), {{"other", "Int64"}, {"price", "Unknown"}}, {}},
        DtypeCase{"EmptyColumnOfAnotherKindKeepsItsName", std::nullopt, FrameColumnKind::Float64,
                  floats({std::nullopt}), {{"price", "Float64"}}, {}}),
    [](const ::testing::TestParamInfo<DtypeCase>& info) { return info.param.name; });

// Repeated batches of one shape leave the shared metadata map alone: no copy is made for them.
TEST(BatchPropertyTypesSharing, SameShapeDoesNotCopyTheSharedMap) {
  DirGraph graph = DirGraph::new_empty();
  tessel::testing::install_node_type_metadata(graph, {{"Item", Dtypes{{"price", "Int64"}}}});
  // Kept across the call, so the later check compares the map handle itself; a copy with equal
  // contents would not pass.
  const auto held = graph_node_type_metadata(graph);
  DataFrame frame;
  ASSERT_TRUE(frame.add_column("price", FrameColumnKind::Int64, ints({3})).has_value());
  std::vector<std::string> warnings;
  record_batch_property_types(graph, "Item", frame, "id", "id", false, warnings);
  EXPECT_EQ(graph_node_type_metadata(graph), held);
  EXPECT_TRUE(warnings.empty());
}

// The id column is already called "id" and needs no alias, while the title column "name" gets one.
// This is the one call here that passes true before the warnings.
TEST(BatchPropertyTypesAliases, TitleFieldNamedByTheCaller) {
  DirGraph graph = DirGraph::new_empty();
  DataFrame frame;
  ASSERT_TRUE(frame.add_column("id", FrameColumnKind::Int64, ints({1})).has_value());
  ASSERT_TRUE(frame.add_column("name", FrameColumnKind::String, texts({"a"})).has_value());
  std::vector<std::string> warnings;
  record_batch_property_types(graph, "Item", frame, "id", "name", true, warnings);
  EXPECT_FALSE(graph_id_field_aliases(graph)->contains("Item"));
  EXPECT_EQ(graph_title_field_aliases(graph)->at("Item"), "name");
}

// The column starts as the title alias and the batch then uses it as the id field. The alias must
// move: the id table gains it and the title table loses its entry, although the same name is also
// passed as the title field.
TEST(BatchPropertyTypesAliases, IdFieldTakesOverATitleAlias) {
  DirGraph graph = DirGraph::new_empty();
  tessel::testing::install_title_field_aliases(graph, {{"Fn", "qualified_name"}});
  DataFrame frame;
  ASSERT_TRUE(frame.add_column("qualified_name", FrameColumnKind::String, texts({"m.f"})).has_value());
  std::vector<std::string> warnings;
  record_batch_property_types(graph, "Fn", frame, "qualified_name", "qualified_name", false, warnings);
  EXPECT_EQ(graph_id_field_aliases(graph)->at("Fn"), "qualified_name");
  EXPECT_FALSE(graph_title_field_aliases(graph)->contains("Fn"));
}

// An expected nullopt means that the recorded name stays as it is, so there is nothing to write.
struct ReconcileCase {
  std::string name;
  std::string existing;
  std::string incoming;
  std::optional<std::string> expected;
};

void PrintTo(const ReconcileCase& c, std::ostream* out) { *out << c.name; }

class ReconcileTypeNames : public ::testing::TestWithParam<ReconcileCase> {};

TEST_P(ReconcileTypeNames, Settles) {
  EXPECT_EQ(reconcile_type_names(GetParam().existing, GetParam().incoming), GetParam().expected);
}

// Unknown or Null coming in says nothing new, names that differ in case are equal, and mixed
// absorbs what follows. A recorded Unknown takes the incoming name, and the remaining pair, String
// and Boolean, becomes mixed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReconcileTypeNames,
    ::testing::Values(ReconcileCase{"IncomingUnknown", "Int64", "Unknown", std::nullopt},
                      ReconcileCase{"IncomingNull", "Int64", "Null", std::nullopt},
                      ReconcileCase{"EqualIgnoringCase", "int64", "Int64", std::nullopt},
                      ReconcileCase{"RecordedMixed", "mixed", "String", std::nullopt},
                      ReconcileCase{"RecordedUnknown", "Unknown", "String", "String"},
                      ReconcileCase{"Different", "String", "Boolean", "mixed"}),
    [](const ::testing::TestParamInfo<ReconcileCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::mutation
