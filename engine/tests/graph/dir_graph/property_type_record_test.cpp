/*
 * Checks how record_node_property_kind merges the kind of a written value into the dtype name kept
 * for a node type and property, and that it leaves the shared metadata object alone when nothing
 * new is learnt. A table of cases gives the name before, the value written and the name after; a
 * separate test covers a node type with no record yet.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/property_type_record.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/store_table_reads.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;

struct KindCase {
  std::string name;
  std::optional<std::string> recorded;  // T.p's dtype before the write; none: T records no p
  Value written;
  std::string after;
  // Compared by pointer: true means the graph holds a different metadata object after the write,
  // false that it still holds the one shared with the copy.
  bool record_changes;
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class RecordNodePropertyKind : public ::testing::TestWithParam<KindCase> {};

// The records are shared with a copy of the graph taken before the write: a write whose kind is covered must
// leave the shared record in place, and a change must never reach the copy.
TEST_P(RecordNodePropertyKind, ChangesTheSharedRecordOnlyWhenTheKindIsNew) {
  const KindCase& c = GetParam();
  DirGraph graph = DirGraph::new_empty();
  (*DirGraphBuilder::store_tables(graph).node_type_metadata)["T"]["other"] = "String";
  // Without a recorded kind, T still exists through its property other, so those cases test a new
  // property of a known type.
  if (c.recorded) (*DirGraphBuilder::store_tables(graph).node_type_metadata)["T"]["p"] = *c.recorded;
  const std::shared_ptr<NodeTypeMetadata> copy_holds = DirGraphBuilder::store_tables(graph).node_type_metadata;
  // A copy by value is needed beside the shared pointer: after a change in place, the pointer
  // alone would show the new content and nothing to compare it with.
  const NodeTypeMetadata before = *copy_holds;

  record_node_property_kind(graph, "T", "p", c.written);

  EXPECT_EQ(graph_node_type_metadata(graph)->at("T").at("p"), c.after);
  EXPECT_EQ(graph_node_type_metadata(graph)->at("T").at("other"), "String");
  EXPECT_EQ(graph_node_type_metadata(graph) != copy_holds.get(), c.record_changes);
  EXPECT_EQ(*copy_holds, before);
}

// Int64 followed by 2.5 becomes mixed, and mixed is final for numbers. A null never displaces a
// known kind, while Unknown gives way to the first real one. Kinds that are not both numeric keep
// the first: String followed by 3 stays String.
INSTANTIATE_TEST_SUITE_P(
    EachRecordedKind, RecordNodePropertyKind,
    ::testing::Values(KindCase{"FirstValue", std::nullopt, Value::int64(1), "Int64", true},
                      KindCase{"FirstValueNull", std::nullopt, Value::null(), "Unknown", true},
                      KindCase{"SameKind", "Int64", Value::int64(2), "Int64", false},
                      KindCase{"IntegerMeetsFloat", "Int64", Value::float64(2.5), "mixed", true},
                      KindCase{"FloatMeetsInteger", "Float64", Value::int64(2), "mixed", true},
                      KindCase{"MixedStaysMixed", "mixed", Value::float64(2.5), "mixed", false},
                      KindCase{"NullOverUnknown", "Unknown", Value::null(), "Unknown", false},
                      KindCase{"ValueOverUnknown", "Unknown", Value::string("x"), "String", true},
                      KindCase{"NullOverAKind", "Int64", Value::null(), "Int64", false},
                      KindCase{"UnrelatedKindsKeepTheFirst", "String", Value::int64(3), "String", false}),
    [](const auto& info) { return info.param.name; });

TEST(RecordNodePropertyKind, StartsTheRecordOfANewType) {
  DirGraph graph = DirGraph::new_empty();
  // Neither Fresh nor when has an entry beforehand, so both levels of the record must be created
  // by this one call.
  record_node_property_kind(graph, "Fresh", "when", Value::boolean(true));
  EXPECT_EQ(graph_node_type_metadata(graph)->at("Fresh").at("when"), "Boolean");
}

}  // namespace
}  // namespace tessel::graph::dir_graph
