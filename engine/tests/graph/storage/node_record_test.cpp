/*
 * Checks how NodeRecord owns its id, title and properties. The first parameterised test copies a
 * record, writes to the copy and then drops the original, to show that neither depends on the
 * other. The second checks when a record holds an id or title of its own, and the last that its
 * properties are in a map or in a column row. node_of_its_own supplies a record with every part
 * filled in, so that a copy or a write has something to disturb.
 */
#include "graph/storage/node_record.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tessel::graph::storage {
namespace {

using datatypes::Value;

constexpr InternedKey kNodeFunction = InternedKey::from_name("Function");
constexpr InternedKey kNodeName = InternedKey::from_name("name");
constexpr InternedKey kNodeLine = InternedKey::from_name("line");

// The id, title and name property have different texts, so a mix-up between them would show.
NodeRecord node_of_its_own() {
  PropertyMap properties;
  properties.insert_or_assign(kNodeName, Value::string("main"));
  return NodeRecord{Value::string("f1"), Value::string("main()"), kNodeFunction, std::move(properties)};
}

// Copying and writing are separate steps, so one test body can pair either way of copying with any
// change.
struct NodeCopyCase {
  std::string name;
  std::function<NodeRecord(const NodeRecord&)> copy;
  std::function<void(NodeRecord&)> write;
};

void PrintTo(const NodeCopyCase& c, std::ostream* out) { *out << c.name; }

class NodeRecordCopy : public ::testing::TestWithParam<NodeCopyCase> {};

// A copy owns its id, title and map: what is written into it never reaches the record it was copied from,
// and the original, dropped first, leaves the copy whole.
TEST_P(NodeRecordCopy, OwnsItsOutOfLineParts) {
  // Held by pointer so that it can be destroyed before the copy is read for the last time.
  auto original = std::make_unique<NodeRecord>(node_of_its_own());
  NodeRecord copy = GetParam().copy(*original);
  GetParam().write(copy);
  EXPECT_EQ(original->id(), Value::string("f1"));
  EXPECT_EQ(original->title(), Value::string("main()"));
  ASSERT_NE(original->property_map(), nullptr);
  // as_const picks the const overload of property_map, which only reads. The size is still 1 even
  // in the case that inserted a line entry into the copy.
  EXPECT_EQ(std::as_const(*original).property_map()->size(), 1u);
  EXPECT_EQ(std::as_const(*original).property_map()->find(kNodeName)->second, Value::string("main"));

  // Keeps what the copy held after the write and before the original goes, because the expected
  // content differs from case to case. The comparison after the reset then shows whether the copy
  // lost anything along with the original.
  const NodeRecord written = copy;
  original.reset();
  EXPECT_EQ(copy.id(), written.id());
  EXPECT_EQ(copy.title(), written.title());
  // The case that moves the copy to the column store leaves it without a map, so the two pointers
  // must agree on being null before either is followed.
  ASSERT_EQ(std::as_const(copy).property_map() != nullptr, written.property_map() != nullptr);
  if (written.property_map() != nullptr) {
    EXPECT_EQ(*std::as_const(copy).property_map(), *written.property_map());
  }
  // The counterpart of the map check: a row is there only in the case that assigned ColumnRow{4}.
  ASSERT_EQ(copy.column_row() != nullptr, written.column_row() != nullptr);
  if (written.column_row() != nullptr) {
    EXPECT_EQ(copy.column_row()->row, written.column_row()->row);
  }
}

NodeRecord copy_constructed(const NodeRecord& from) { return NodeRecord(from); }
NodeRecord copy_assigned(const NodeRecord& from) {
  // The target starts with an id, title and map of its own, so the assignment has to replace
  // existing parts and not just fill an empty record.
  NodeRecord to = node_of_its_own();
  to = from;
  return to;
}

// Each write goes to the copy alone. Properties are changed in place through the pointer from
// property_map, or replaced as a whole by assigning a ColumnRow to the properties member.
INSTANTIATE_TEST_SUITE_P(
    Writes, NodeRecordCopy,
    ::testing::Values(NodeCopyCase{"IdOfACopy", copy_constructed, [](NodeRecord& r) { r.set_id(Value::string("f2")); }},
                      NodeCopyCase{"TitleOfACopy", copy_constructed, [](NodeRecord& r) { r.set_title(Value::null()); }},
                      NodeCopyCase{"IdAndTitleNulled", copy_assigned,
                               [](NodeRecord& r) {
                                 r.set_id(Value::null());
                                 r.set_title(Value::null());
                               }},
                      NodeCopyCase{"PropertyAdded", copy_constructed,
                               [](NodeRecord& r) { r.property_map()->insert_or_assign(kNodeLine, Value::int64(3)); }},
                      NodeCopyCase{"PropertyChangedInAnAssignedCopy", copy_assigned,
                               [](NodeRecord& r) { r.property_map()->insert_or_assign(kNodeName, Value::string("x")); }},
                      NodeCopyCase{"MovedToTheColumnStore", copy_assigned, [](NodeRecord& r) { r.properties = ColumnRow{4}; }}),
    [](const ::testing::TestParamInfo<NodeCopyCase>& info) { return info.param.name; });

// holds is listed apart from id and title, because a record with no values of its own still
// answers Null for both.
struct NodeIdTitleCase {
  std::string name;
  std::function<NodeRecord()> make;
  bool holds;
  Value id;
  Value title;
};

void PrintTo(const NodeIdTitleCase& c, std::ostream* out) { *out << c.name; }

class NodeRecordIdAndTitle : public ::testing::TestWithParam<NodeIdTitleCase> {};

// A record holds an id or title of its own exactly while one of them is not Null: a node whose id and title
// live in the column store owns nothing for them.
TEST_P(NodeRecordIdAndTitle, AreHeldOnlyWhileOneIsNotNull) {
  const NodeRecord record = GetParam().make();
  EXPECT_EQ(record.holds_id_or_title(), GetParam().holds);
  EXPECT_EQ(record.id(), GetParam().id);
  EXPECT_EQ(record.title(), GetParam().title);
}

// TitleOnly uses the integer 0 to show that the rule asks whether a value is Null, not whether it
// is zero.
INSTANTIATE_TEST_SUITE_P(
    Records, NodeRecordIdAndTitle,
    ::testing::Values(
        NodeIdTitleCase{"ColumnBacked", [] { return NodeRecord{Value::null(), Value::null(), kNodeFunction, ColumnRow{0}}; },
                    false, Value::null(), Value::null()},
        NodeIdTitleCase{"Default", [] { return NodeRecord{}; }, false, Value::null(), Value::null()},
        NodeIdTitleCase{"TitleOnly", [] { return NodeRecord{Value::null(), Value::int64(0), kNodeFunction}; }, true,
                    Value::null(), Value::int64(0)},
        NodeIdTitleCase{"BothNulledAfterwards",
                    [] {
                      NodeRecord record = node_of_its_own();
                      // After this call the id is still there, so the record goes on holding. Only
                      // the next one leaves both Null and turns holds_id_or_title false.
                      record.set_title(Value::null());
                      record.set_id(Value::null());
                      return record;
                    },
                    false, Value::null(), Value::null()},
        NodeIdTitleCase{"IdNulledKeepsTheTitle",
                    [] {
                      NodeRecord record = node_of_its_own();
                      // Clearing the id must not take the title with it, although
                      // holds_id_or_title gives one answer for the two.
                      record.set_id(Value::null());
                      return record;
                    },
                    true, Value::null(), Value::string("main()")},
        NodeIdTitleCase{"IdSetOnAColumnBackedNode",
                    [] {
                      // Starts with no id or title of its own, since it is backed by row 2.
                      // Setting an id afterwards gives it one, and the title stays Null.
                      NodeRecord record{Value::null(), Value::null(), kNodeFunction, ColumnRow{2}};
                      record.set_id(Value::string("f9"));
                      return record;
                    },
                    true, Value::string("f9"), Value::null()}),
    [](const ::testing::TestParamInfo<NodeIdTitleCase>& info) { return info.param.name; });

// The two homes of a node's properties: a map (empty without a block) or a row, never both.
TEST(NodeRecord, PropertiesLiveInAMapOrInARow) {
  // Without a fourth argument the properties start as an empty map, so property_map is not null
  // even before a first insert.
  NodeRecord record{Value::null(), Value::null(), kNodeFunction};
  ASSERT_NE(std::as_const(record).property_map(), nullptr);
  EXPECT_TRUE(std::as_const(record).property_map()->empty());
  EXPECT_EQ(record.column_row(), nullptr);
  // Assigning a row replaces the map, after which both overloads of property_map, the const and
  // the writable one, must return null.
  record.properties = ColumnRow{7};
  EXPECT_EQ(std::as_const(record).property_map(), nullptr);
  EXPECT_EQ(record.property_map(), nullptr);
  ASSERT_NE(record.column_row(), nullptr);
  EXPECT_EQ(record.column_row()->row, 7u);
  // A row is not the vacancy, although neither of them has a map.
  EXPECT_FALSE(record.properties.is_vacancy());
}

}  // namespace
}  // namespace tessel::graph::storage
