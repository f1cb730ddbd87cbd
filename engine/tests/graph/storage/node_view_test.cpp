/*
 * Checks reading a node through NodeProperties, whether its properties sit in the record's own map
 * or in a row of its type's ColumnStore. The fixture keeps an interner and a backend that each
 * test fills with nodes, and view gives the NodeProperties that the reading functions take. The
 * tests settle which source wins when several could answer: a stored property before a fallback
 * name, the title column before the mapped base, but the mapped base before the id column. They
 * also cover what comes back when a node, a store or a property is not there.
 */
#include "graph/storage/backend.hpp"
#include "graph/storage/node_view.hpp"

#include <gtest/gtest.h>

#include "graph/storage/backend_adds.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/memory_graph.hpp"
#include "support/mapped_store_builder.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::storage {
namespace {

using column_store::StrView;
using datatypes::Value;

class NodeViews : public ::testing::Test {
 protected:
  NodeViews() {
    // Registered up front so that keys made from these names can be turned back into text.
    for (const char* name : {"Function", "Class", "weight", "label", "name", "size"}) interner_.intern(name);
  }

  PropertyName name(std::string_view text) { return *property_name(interner_, text); }
  // Hashes the text without registering it, so a test can make a key that interner_ cannot
  // resolve.
  InternedKey key(std::string_view text) { return InternedKey::from_name(text); }

  // These nodes are of type Function and those from add_column_nodes of type Class, so both kinds
  // can stand in one graph and the Class store does not concern the first.
  NodeIndex add_map_node(Value id, Value title, PropertyMap properties) {
    return storage_add_node(backend_,
                            NodeRecord{std::move(id), std::move(title), key("Function"), std::move(properties)});
  }

  // A Class store holding two rows: row 0 with id "c0", title "Zero" and weight 7; row 1 with a null title.
  NodeIndex add_column_nodes() {
    auto store = std::make_shared<column_store::ColumnStore>();
    const std::pair<column_store::PropertyKey, Value> weight{key("weight").value, Value::int64(7)};
    // Row, id and title are pushed in step, so that one index addresses all three. The second row
    // gets no properties and a Null title, which gives the tests a row with gaps.
    store->push_row(std::span(&weight, 1));
    store->push_id(Value::string("c0"));
    store->push_title(Value::string("Zero"));
    store->push_row({});
    store->push_id(Value::string("c1"));
    store->push_title(Value::null());
    // The store is filed under the key of the node type, which is how a Class record with a
    // ColumnRow finds it.
    backend_.memory_graph_for_write()->column_stores[key("Class")] = store;
    // The record holds Null for id and title, so any other value the tests read for them came from
    // the store.
    const NodeIndex first =
        storage_add_node(backend_, NodeRecord{Value::null(), Value::null(), key("Class"), ColumnRow{0}});
    // Takes the slot after first, as no test removes a node from this backend; the tests reach it
    // as first + 1.
    storage_add_node(backend_, NodeRecord{Value::null(), Value::null(), key("Class"), ColumnRow{1}});
    return first;
  }

  // The node must exist, because the result is dereferenced without a check.
  NodeProperties view(NodeIndex node) { return *storage_node_view(backend_, node); }

  StringInterner interner_;
  GraphBackend backend_;
};

const Value* read_value(const PropertyRead& read) { return read.get(); }

TEST_F(NodeViews, MapBackedNodeReadsByKeyAndByName) {
  PropertyMap props;
  props[key("weight")] = Value::int64(3);
  const NodeIndex node = add_map_node(Value::string("f"), Value::string("main"), std::move(props));
  const NodeProperties v = view(node);
  // A null store marks a map-backed node, whose properties come from the record.
  EXPECT_EQ(v.store, nullptr);
  EXPECT_EQ(node_properties_get(v, key("weight")), Value::int64(3));
  EXPECT_EQ(*node_properties_get_by_name(v, name("weight")).get(), Value::int64(3));
  // size is a registered name but not a property of this node, and knowing the name is not enough
  // to find a value.
  EXPECT_FALSE(node_properties_get_by_name(v, name("size")).present());
  // The field lookup also answers for title and id, which are parts of the record and not entries
  // in props.
  EXPECT_EQ(*node_properties_field_by_name(v, name("title")).get(), Value::string("main"));
  EXPECT_EQ(*node_properties_field_by_name(v, name("id")).get(), Value::string("f"));
  EXPECT_EQ(storage_node_property(backend_, node, key("weight")), Value::int64(3));
  // There is no such node, and the answer is nothing at all, not a Null value.
  EXPECT_FALSE(storage_node_property(backend_, node + 1, key("weight")));
}

// expected also stands for absence: Null means that no property may be found.
struct FallbackCase {
  const char* name;
  bool store_label;
  Value expected;
};

void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class NodeRecordFallbacks : public NodeViews, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(NodeRecordFallbacks, StoredPropertiesWinOverFallbackNames) {
  const auto& c = GetParam();
  PropertyMap props;
  if (c.store_label) props[key("label")] = Value::string("x");
  const NodeIndex node = add_map_node(Value::int64(1), Value::string("main"), std::move(props));
  // Stored properties are tried first. Without a stored label, the names label, type and node_type
  // give the type name passed in, and name gives the title "main"; with one, label gives "x".
  PropertyRead read = node_record_property(view(node), name(c.name), "Function");
  ASSERT_EQ(read.present(), !c.expected.is_null());
  if (read.present()) {
    EXPECT_EQ(*read_value(read), c.expected);
  }
}

// size is registered but has no fallback, and Label shows that the match is case-sensitive. The
// suffix in the generated name keeps the two label cases apart, since GoogleTest needs unique
// names.
INSTANTIATE_TEST_SUITE_P(NodeViews, NodeRecordFallbacks,
                         ::testing::Values(FallbackCase{"label", false, Value::string("Function")},
                                           FallbackCase{"label", true, Value::string("x")},
                                           FallbackCase{"type", false, Value::string("Function")},
                                           FallbackCase{"node_type", false, Value::string("Function")},
                                           FallbackCase{"name", false, Value::string("main")},
                                           FallbackCase{"size", false, Value::null()},
                                           FallbackCase{"Label", false, Value::null()}),
    [](const auto& info) {
      return test_support::gtest_name(std::string(info.param.name) +
                                      (info.param.store_label ? "_with_stored_label" : ""));
    });

TEST_F(NodeViews, ColumnBackedNodeReadsItsRow) {
  const NodeIndex first = add_column_nodes();
  const NodeProperties v0 = view(first);
  ASSERT_NE(v0.store, nullptr);
  EXPECT_EQ(node_properties_get(v0, key("weight")), Value::int64(7));
  EXPECT_EQ(*node_properties_field_by_name(v0, name("title")).get(), Value::string("Zero"));
  EXPECT_EQ(storage_node_id(backend_, first), Value::string("c0"));
  EXPECT_EQ(storage_node_title(backend_, first), Value::string("Zero"));
  // A null title cell falls back to the record's own title, which is Null.
  EXPECT_EQ(storage_node_title(backend_, first + 1), Value::null());
  // Row 1 was pushed without a weight, so the read gives nothing.
  EXPECT_FALSE(node_properties_get(view(first + 1), key("weight")));

  const auto entries = node_properties_entries(v0);
  // Id and title are pushed apart from the row's properties and are not listed among them, so
  // weight is the only entry.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].first, key("weight"));
  const datatypes::PropMap named = node_properties_to_map(v0, interner_);
  EXPECT_EQ(interner_.resolve(v0.record->node_type), "Class");
  ASSERT_NE(named.get("weight"), nullptr);
  EXPECT_EQ(*named.get("weight"), Value::int64(7));
}

TEST_F(NodeViews, TheIdComesFromTheMappedBaseAndTheTitleFromTheTitleColumn) {
  tessel::testing::TempDir dir;
  tessel::testing::ColumnsFileBuilder file;
  auto base = std::make_shared<column_store::MappedColumnStore>();
  base->row_count = 1;
  base->id_is_string = true;
  base->id_str = file.strings({"base-id"});
  base->title = file.strings({"base-title"});
  // Called once the strings are in and the fields of base are set, and before anything reads base
  // through the store.
  file.finish(dir, *base);

  auto store = std::make_shared<column_store::ColumnStore>();
  // The store is put together by hand: one row, not marked absent, and no id or title column of
  // its own, so at first only the base can answer.
  store->mapped_base = base;
  store->rows = 1;
  store->absent_rows.assign(1, 0);
  backend_.memory_graph_for_write()->column_stores[key("Class")] = store;
  const NodeIndex node =
      storage_add_node(backend_, NodeRecord{Value::null(), Value::null(), key("Class"), ColumnRow{0}});
  // Without a title column both read the mapped base.
  EXPECT_EQ(node_text_property_str(view(node), name("title"), "Class").text(), "base-title");
  EXPECT_EQ(node_text_property_str(view(node), name("id"), "Class").text(), "base-id");

  // The backend shares this store, so columns added here are seen by the node that already exists.
  store->id_column = std::make_shared<column_store::TypedColumn>(column_store::TypedColumn::from_kind_name("string"));
  ASSERT_TRUE(store->id_column->push(Value::string("column-id")));
  store->title_column =
      std::make_shared<column_store::TypedColumn>(column_store::TypedColumn::from_kind_name("string"));
  ASSERT_TRUE(store->title_column->push(Value::string("column-title")));
  // The base and both columns are now filled, with different texts. The id still comes from the
  // base, while the title column takes over from it, so the two fields do not follow the same
  // order.
  EXPECT_EQ(storage_node_id(backend_, node), Value::string("base-id"));
  EXPECT_EQ(storage_node_title(backend_, node), Value::string("column-title"));
  EXPECT_EQ(node_text_property_str(view(node), name("id"), "Class").text(), "base-id");
  EXPECT_EQ(node_text_property_str(view(node), name("title"), "Class").text(), "column-title");
}

TEST_F(NodeViews, AColumnBackedNodeWithoutAStoreReadsAsEmpty) {
  // No store is filed under Class in this test, yet the record points at row 0. Reads must then
  // give Null or nothing instead of failing.
  const NodeIndex node =
      storage_add_node(backend_, NodeRecord{Value::null(), Value::null(), key("Class"), ColumnRow{0}});
  EXPECT_EQ(storage_node_id(backend_, node), Value::null());
  EXPECT_FALSE(node_properties_get(view(node), key("weight")));
}

TEST_F(NodeViews, TextReadsBorrowStoredTextAndFlagOtherKinds) {
  PropertyMap props;
  props[key("weight")] = Value::int64(3);
  props[key("size")] = Value::string("big");
  const NodeIndex node = add_map_node(Value::string("f"), Value::int64(5), std::move(props));
  const NodeProperties v = view(node);
  // not_string is a separate answer from absent: the title 5 and the weight 3 exist but are not
  // text, while the name "nothing" below finds no value of any kind.
  EXPECT_EQ(node_text_property_str(v, name("title"), "Function").state(), StrView::State::not_string);
  EXPECT_EQ(node_text_property_str(v, name("weight"), "Function").state(), StrView::State::not_string);
  StrView size = node_text_property_str(v, name("size"), "Function");
  // The view refers to the stored text and holds no copy, so it depends on the node's value
  // staying in place.
  EXPECT_EQ(size.state(), StrView::State::borrowed);
  EXPECT_EQ(size.text(), "big");
  EXPECT_EQ(node_text_property_str(v, name("id"), "Function").text(), "f");
  // No label is stored, so the type name given as the last argument is the answer, just as in
  // node_record_property.
  EXPECT_EQ(node_text_property_str(v, name("label"), "Function").text(), "Function");
  EXPECT_EQ(node_text_property_str(v, name("nothing"), "Function").state(), StrView::State::absent);

  const NodeIndex column_node = add_column_nodes();
  StrView title = node_text_property_str(view(column_node), name("title"), "Class");
  // For a title from a column only is_text is checked, so the test leaves open whether such text
  // is borrowed.
  EXPECT_TRUE(title.is_text());
  EXPECT_EQ(title.text(), "Zero");
}

TEST_F(NodeViews, NamedPropertiesLeaveOutUnregisteredKeys) {
  PropertyMap props;
  props[key("weight")] = Value::int64(3);
  // Put in by its hash only. interner_ does not know the name, so the named list drops the entry
  // without an error and one of the two remains.
  props[key("unregistered")] = Value::int64(4);
  const NodeIndex node = add_map_node(Value::null(), Value::null(), std::move(props));
  auto named = node_properties_named(view(node), interner_);
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0].first, "weight");
}

TEST_F(NodeViews, NodeTypeAndIdOfAMissingNodeIsNone) {
  const NodeIndex node = add_map_node(Value::string("f"), Value::null(), {});
  // The type comes back as its name, resolved through the interner, and not as a key. For a
  // missing node there is no pair at all, not one filled with defaults.
  EXPECT_EQ(node_type_and_id(backend_, node, interner_), (std::pair{std::string("Function"), Value::string("f")}));
  EXPECT_FALSE(node_type_and_id(backend_, node + 1, interner_));
}

}  // namespace
}  // namespace tessel::graph::storage
