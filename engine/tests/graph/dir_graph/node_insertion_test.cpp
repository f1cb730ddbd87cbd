/*
 * Tests adding nodes to a graph: where their values are stored, which property types are recorded,
 * which audit properties are stamped and what rollback leaves behind. The fixture starts each test
 * with an empty graph and offers short ways to read a property, a type's recorded kinds and its
 * column store. The rollback tests attach change records, insert, roll back and compare with the
 * earlier state. The last two tests cover the list of nodes awaiting ontology checks and the
 * graph's instruction texts.
 */
#include <gtest/gtest.h>

#include "datatypes/civil_date.hpp"
#include "graph/dir_graph/audit_stamps.hpp"
#include "graph/dir_graph/change_records.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/node_insertion.hpp"
#include "graph/dir_graph/property_reads.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/column_store/type_schema.hpp"
#include "graph/storage/memory_graph.hpp"
#include "graph/storage/node_view.hpp"
#include "graph_builder.hpp"
#include "support/store_picture.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::PropMap;
using datatypes::Value;

PropMap props(PropMap::Entries entries) { return PropMap::from_entries(std::move(entries)); }

class NodeInsertion : public ::testing::Test {
 protected:
  // Reads id, title and ordinary properties alike by name. The node must exist, since its view is
  // dereferenced unchecked.
  Value read(NodeIndex node, std::string_view name) {
    return node_property_by_name(g, *storage::storage_node_view(graph_backend(g), node), name);
  }
  // Throws if the type has no recorded metadata. Call it again after each insert and do not keep
  // the reference, because an insert may put a new map in place.
  const std::map<std::string, std::string, std::less<>>& dtypes(const std::string& type) {
    return graph_node_type_metadata(g)->at(type);
  }
  // Null means that the type has no store, which is how the rollback test below sees that a store
  // is gone.
  std::shared_ptr<storage::column_store::ColumnStore> store_of(std::string_view type) {
    const auto& stores = storage::memory_graph_or_fault(graph_backend(g)).column_stores;
    const auto it = stores.find(InternedKey::from_name(type));
    return it == stores.end() ? nullptr : it->second;
  }
  DirGraph g = DirGraph::new_empty();
};

TEST_F(NodeInsertion, NodeLivesInItsTypesColumnStore) {
  const NodeIndex a =
      graph_add_node(g, Value::string("a1"), Value::string("Alpha"), "Item", props({{"size", Value::int64(3)}}));
  const NodeIndex b = graph_add_node(g, Value::string("b1"), Value::null(), "Item", PropMap());
  const auto* record = storage::memory_graph_or_fault(graph_backend(g)).graph.node(b);
  ASSERT_NE(record, nullptr);
  // The record's own id field is empty because the id is kept in the type's column store. The
  // record holds a row number instead: a took row 0, so b is in row 1.
  EXPECT_TRUE(record->id().is_null());
  ASSERT_NE(record->column_row(), nullptr);
  EXPECT_EQ(record->column_row()->row, 1u);
  EXPECT_EQ(read(a, "id"), Value::string("a1"));
  EXPECT_EQ(read(a, "title"), Value::string("Alpha"));
  EXPECT_EQ(read(a, "size"), Value::int64(3));
  EXPECT_EQ(read(b, "id"), Value::string("b1"));
  EXPECT_EQ(store_of("Item")->total_rows(), 2u);
  // The schema lists only the property columns; id and title are stored without appearing among
  // its keys.
  EXPECT_EQ(graph_type_schemas(g)->at("Item")->keys(),
            (std::vector<std::uint64_t>{InternedKey::from_name("size").value}));
  EXPECT_EQ(graph_interner(g).resolve(InternedKey::from_name("Item")), "Item");
}

TEST_F(NodeInsertion, DtypesRecordFirstKindsAndMixOnlyIntegersWithFloats) {
  graph_add_node(g, Value::int64(1), Value::null(), "T", props({{"p", Value::null()}, {"s", Value::int64(1)}}));
  // A null tells nothing about the kind, so the property is recorded as Unknown until a first real
  // value settles it.
  EXPECT_EQ(dtypes("T").at("p"), "Unknown");
  graph_add_node(g, Value::int64(2), Value::null(), "T", props({{"p", Value::int64(5)}, {"s", Value::string("x")}}));
  EXPECT_EQ(dtypes("T").at("p"), "Int64");
  EXPECT_EQ(dtypes("T").at("s"), "Int64");  // a String over a recorded Int64 leaves it
  // Keeps the metadata handle, so the comparison after the next insert tests for the same shared
  // map and not merely for equal content.
  const auto before = graph_node_type_metadata(g);
  graph_add_node(g, Value::int64(3), Value::null(), "T", props({{"p", Value::null()}}));
  EXPECT_EQ(graph_node_type_metadata(g), before);  // nothing new: the shared map is not even copied
  graph_add_node(g, Value::int64(4), Value::null(), "T", props({{"p", Value::float64(1.5)}}));
  // A float over a recorded Int64 turns the entry to mixed, unlike the string above, which left
  // Int64 standing.
  EXPECT_EQ(dtypes("T").at("p"), "mixed");
}

TEST_F(NodeInsertion, AutoTimestampStampsAuditPropertiesOverUserValues) {
  schema::SchemaDefinition definition;
  definition.node_schemas["Doc"].auto_timestamp = true;
  DirGraphBuilder::catalog(g).schema_definition = definition;
  // The clock cannot be fixed from here, so a stamp is taken before and after the insert and the
  // stored time must lie between them. The timestamp is the first stamped property.
  const auto start = graph_audit_stamp_properties(g).front().second.as_timestamp();
  const NodeIndex plain =
      graph_add_node(g, Value::int64(1), Value::null(), "Doc", props({{"updated_at", Value::int64(7)}}));
  const auto end = graph_audit_stamp_properties(g).front().second.as_timestamp();
  const Value stamped = read(plain, "updated_at");
  // The caller passed the integer 7 for this property; finding a timestamp shows that the stamp
  // replaced it.
  ASSERT_TRUE(stamped.is(datatypes::ValueKind::Timestamp));
  EXPECT_LE(start, stamped.as_timestamp());
  EXPECT_GE(end, stamped.as_timestamp());
  // The session has neither value yet, so nothing is stamped for them and both read as null.
  EXPECT_TRUE(read(plain, "git_sha").is_null());
  EXPECT_TRUE(read(plain, "modified_by").is_null());

  DirGraphBuilder::session(g).git_sha = "abc123";
  DirGraphBuilder::session(g).modified_by = "builder";
  const NodeIndex audited = graph_add_node(g, Value::int64(2), Value::null(), "Doc", PropMap());
  EXPECT_EQ(read(audited, "git_sha"), Value::string("abc123"));
  EXPECT_EQ(read(audited, "modified_by"), Value::string("builder"));

  // A type whose schema does not ask keeps the user's value.
  const NodeIndex other =
      graph_add_node(g, Value::int64(3), Value::null(), "Note", props({{"updated_at", Value::int64(7)}}));
  EXPECT_EQ(read(other, "updated_at"), Value::int64(7));
}

TEST_F(NodeInsertion, AuditStampOrderIsFixed) {
  // Set in the opposite order to the expected one, so the result cannot simply echo the order of
  // assignment.
  DirGraphBuilder::session(g).modified_by = "m";
  DirGraphBuilder::session(g).git_sha = "g";
  // A fixed time allows comparison with an exact value, which the insert path with its running
  // clock does not.
  const datatypes::LocalDateTime at{*datatypes::date_from_days(20000), 3600, 5};
  const auto stamp = graph_audit_stamp_properties_at(g, at);
  ASSERT_EQ(stamp.size(), 3u);
  EXPECT_EQ(stamp[0], (std::pair<std::string, Value>{"updated_at", Value::timestamp(at)}));
  EXPECT_EQ(stamp[1].first, "git_sha");
  EXPECT_EQ(stamp[2].first, "modified_by");
}

TEST_F(NodeInsertion, TwoInsertsOfANewTypeRolledBackLeaveNoStore) {
  testing::attach_change_records(g);
  graph_add_node(g, Value::int64(1), Value::null(), "T", PropMap());
  graph_add_node(g, Value::int64(2), Value::null(), "T", props({{"p", Value::int64(1)}}));
  const auto& records = testing::change_records(g);
  ASSERT_EQ(records.size(), 4u);  // each insert: the row push, then the node addition
  // Each std::get throws if the record is of another kind, so these lines also check the order of
  // the records.
  const auto& first = std::get<storage::ColumnRowPushed>(records[0]);
  const auto& second = std::get<storage::ColumnRowPushed>(records[2]);
  // Only the first insert found no store and made one. The second reports one row already present,
  // the count to which undoing it must return.
  EXPECT_TRUE(first.store_created);
  EXPECT_FALSE(second.store_created);
  EXPECT_EQ(second.rows_before, 1u);
  EXPECT_EQ(std::get<storage::NodeAdded>(records[3]).node_type, InternedKey::from_name("T"));

  rollback_change_records(g);
  // The store was created within the recorded changes, so rollback removes it altogether instead
  // of leaving it with no rows.
  EXPECT_EQ(store_of("T"), nullptr);
  EXPECT_EQ(storage::storage_node_count(graph_backend(g)), 0u);
  EXPECT_TRUE(testing::change_records(g).empty());
}

struct InsertCase {
  const char* name;
  std::vector<std::pair<Value, PropMap::Entries>> inserts;  // id and properties of each insert
};

void PrintTo(const InsertCase& c, std::ostream* os) { *os << c.name; }

// NodeInsertion is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class InsertRollback : public NodeInsertion, public ::testing::WithParamInterface<InsertCase> {};

// Two nodes in the store (ids 1 and 2; n an integer, s a text), then the case's inserts rolled back.
TEST_P(InsertRollback, LeavesExactlyTheOldRowsColumnsAndValues) {
  graph_add_node(g, Value::int64(1), Value::string("one"), "T",
                 props({{"n", Value::int64(5)}, {"s", Value::string("a")}}));
  // This node has no s, so the column already has a gap before the inserts, and the restored store
  // must show the same gap.
  graph_add_node(g, Value::int64(2), Value::null(), "T", props({{"n", Value::int64(6)}}));
  const auto before = ::tessel::testing::picture_of(*store_of("T"));
  testing::attach_change_records(g);
  for (const auto& [id, entries] : GetParam().inserts) graph_add_node(g, id, Value::null(), "T", props(entries));
  // Guards against a case that changes nothing, which would pass the comparison after rollback for
  // no reason.
  ASSERT_NE(::tessel::testing::picture_of(*store_of("T")), before);
  rollback_change_records(g);
  EXPECT_EQ(::tessel::testing::picture_of(*store_of("T")), before);
  EXPECT_EQ(storage::storage_node_count(graph_backend(g)), 2u);
}

// The cases go from rows that fit the existing columns, through a column that did not exist, to a
// string arriving in a column or an id that held only integers. Rollback must undo the change to
// the column as well as remove the row.
INSTANTIATE_TEST_SUITE_P(
    Cases, InsertRollback,
    ::testing::Values(
        InsertCase{"known_columns", {{Value::int64(3), {{"n", Value::int64(7)}}}, {Value::int64(4), {}}}},
        InsertCase{"new_column", {{Value::int64(3), {{"fresh", Value::boolean(true)}}}}},
        InsertCase{"widened_column", {{Value::int64(3), {{"n", Value::string("text")}}}}},
        InsertCase{"widened_id", {{Value::string("three"), {{"s", Value::string("b")}}}}}),
    test_support::CaseName{});

TEST_F(NodeInsertion, DeferredOntologyChecksListAddedNodes) {
  const NodeIndex quiet = graph_add_node(g, Value::int64(1), Value::null(), "T", PropMap());
  // With checks not deferred, an insert leaves the list empty. Only nodes added after the switch
  // is set are listed, so quiet never appears in it.
  EXPECT_TRUE(DirGraphBuilder::ontology_state(g).ontology_changes.added_nodes.empty());
  DirGraphBuilder::ontology_state(g).ontology_deferred_checks = true;
  const NodeIndex listed = graph_add_node(g, Value::int64(2), Value::null(), "T", PropMap());
  EXPECT_NE(quiet, listed);
  EXPECT_EQ(DirGraphBuilder::ontology_state(g).ontology_changes.added_nodes, (std::vector<std::uint32_t>{listed}));
}

TEST_F(NodeInsertion, GraphInstructionsAreSetReplacedAndRemoved) {
  // Without a second argument the text is stored under the empty topic name. Setting it again
  // replaces it, and a named topic has its own entry.
  graph_catalogue_for_write(g).set_graph_instructions("built from rev 1");
  graph_catalogue_for_write(g).set_graph_instructions("built from rev 2");
  graph_catalogue_for_write(g).set_graph_instructions("for agents", "agents");
  EXPECT_EQ(DirGraphBuilder::catalog(g).graph_instructions.at(""), "built from rev 2");
  EXPECT_EQ(DirGraphBuilder::catalog(g).graph_instructions.at("agents"), "for agents");
  // An empty text removes the topic's entry instead of storing an empty string; doing so for a
  // topic that was never set changes nothing. Only agents is left.
  graph_catalogue_for_write(g).set_graph_instructions("");
  graph_catalogue_for_write(g).set_graph_instructions("", "missing");
  EXPECT_FALSE(DirGraphBuilder::catalog(g).graph_instructions.contains(""));
  EXPECT_EQ(DirGraphBuilder::catalog(g).graph_instructions.size(), 1u);
}

}  // namespace
}  // namespace tessel::graph::dir_graph
