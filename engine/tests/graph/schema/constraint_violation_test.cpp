#include "graph/schema/constraint_violation.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tessel::graph::schema {
namespace {

using datatypes::Value;

struct MessageCase {
  std::string name;
  ConstraintViolationRecord record;
  std::string message;
  bool creation_failed = false;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

ConstraintViolationRecord node_record(std::vector<std::string> properties, ViolationDetail detail, ConstraintKind kind) {
  return ConstraintViolationRecord{"Item", std::move(properties), std::move(detail), ConstraintEntity::Node, kind};
}

class ViolationMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ViolationMessageTest, RendersMessageAndConvertsToTheEngineError) {
  const MessageCase& c = GetParam();
  EXPECT_EQ(constraint_error_message(c.record), c.message);
  ConstraintViolationRecord copy = c.record;
  const error::EngineError converted = std::move(copy).into_engine_error();
  const error::variant::ConstraintFields* fields = nullptr;
  if (c.creation_failed) {
    fields = converted.get_if<error::variant::ConstraintCreationFailed>();
  } else {
    fields = converted.get_if<error::variant::ConstraintViolation>();
  }
  ASSERT_NE(fields, nullptr);
  EXPECT_EQ(fields->message, c.message);
  EXPECT_EQ(fields->node_type, c.record.node_type);
  EXPECT_EQ(fields->properties, c.record.properties);
  EXPECT_EQ(fields->kind, constraint_kind_ddl_name(c.record.kind, c.record.entity));
}

INSTANTIATE_TEST_SUITE_P(
    Details, ViolationMessageTest,
    ::testing::Values(
        MessageCase{"unique_one_string_property",
                    node_record({"code"}, DuplicateOnWrite{{Value::string("x1")}}, ConstraintKind::Unique),
                    "a node with label 'Item' and property 'code' = 'x1' already exists \u2014 the UNIQUE constraint "
                    "on Item.code rejects the duplicate. Use MERGE to upsert an existing node instead of CREATE."},
        MessageCase{"unique_two_properties_integer_unquoted",
                    node_record({"code", "site"}, DuplicateOnWrite{{Value::string("x1"), Value::int64(7)}},
                                ConstraintKind::Unique),
                    "a node with label 'Item' and properties 'code' = 'x1', 'site' = 7 already exists \u2014 the "
                    "UNIQUE constraint on Item.(code, site) rejects the duplicate. Use MERGE to upsert an existing "
                    "node instead of CREATE."},
        MessageCase{"relationship_key_duplicate",
                    ConstraintViolationRecord{"LINKS", {"k"}, DuplicateOnWrite{{Value::int64(1)}},
                                              ConstraintEntity::Relationship, ConstraintKind::NodeKey},
                    "a relationship of type 'LINKS' and property 'k' = 1 already exists \u2014 the RELATIONSHIP KEY "
                    "constraint on LINKS.k rejects the duplicate. MATCH the existing relationship and SET its "
                    "properties instead of creating a second one."},
        MessageCase{"missing_on_write_node_key",
                    node_record({"code"}, MissingOnWrite{"code"}, ConstraintKind::NodeKey),
                    "a node with label 'Item' must have the property 'code' \u2014 the NODE KEY constraint on "
                    "Item.code rejects the write. Supply a non-null 'code', or drop the requirement from the node "
                    "type's schema."},
        MessageCase{"duplicates_in_data_one_value",
                    node_record({"code"}, DuplicatesInData{{Value::string("a")}, 1}, ConstraintKind::Unique),
                    "cannot declare a UNIQUE constraint on Item.code: the existing data already has 1 duplicate value "
                    "(for example 'code' = 'a'). Deduplicate the node type before declaring the constraint.",
                    true},
        MessageCase{"missing_in_data_count_one",
                    node_record({"code"}, MissingInData{1}, ConstraintKind::NotNull),
                    "cannot declare a NOT NULL constraint on Item.code: 1 existing node of type 'Item' have no value "
                    "for it. Populate or delete those nodes before declaring the constraint.",
                    true},
        MessageCase{"type_mismatch_on_write",
                    node_record({"price"}, TypeMismatchOnWrite{"price", "FLOAT", "INTEGER"},
                                ConstraintKind::PropertyType),
                    "a node with label 'Item' must have a value of type FLOAT for the property 'price', but the write "
                    "supplies INTEGER \u2014 the PROPERTY TYPE constraint on Item.price rejects it. Supply a value of "
                    "type FLOAT, or drop the constraint."},
        MessageCase{"type_mismatch_in_data_relationships",
                    ConstraintViolationRecord{"LINKS", {"w"}, TypeMismatchInData{"w", "FLOAT", "STRING", 3},
                                              ConstraintEntity::Relationship, ConstraintKind::PropertyType},
                    "cannot declare a PROPERTY TYPE constraint on LINKS.w: 3 existing relationships of type 'LINKS' "
                    "hold a value for 'w' that is not FLOAT (for example STRING). Convert or delete those "
                    "relationships before declaring the constraint.",
                    true}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return info.param.name; });

TEST(ViolationReport, DateTimeValuesUseTheIsoPatternInPairs) {
  const datatypes::LocalDateTime at{*datatypes::date_from_ymd(2024, 3, 9), 10 * 3600 + 11 * 60 + 12, 0};
  const auto record = node_record({"at"}, DuplicateOnWrite{{Value::timestamp(at)}}, ConstraintKind::Unique);
  EXPECT_NE(constraint_error_message(record).find("and property 'at' = \"2024-03-09T10:11:12\" already exists"),
            std::string::npos)
      << constraint_error_message(record);
}

TEST(ViolationReport, RecordingKeepsOnlyTheLatestViolation) {
  std::optional<LastViolation> slot;
  record_constraint_violation(slot, node_record({"a"}, MissingOnWrite{"a"}, ConstraintKind::NotNull));
  const std::string second =
      record_constraint_violation(slot, node_record({"b"}, MissingOnWrite{"b"}, ConstraintKind::NotNull));
  ASSERT_TRUE(slot.has_value());
  EXPECT_EQ(slot->message, second);
  const auto* kept = std::get_if<ConstraintViolationRecord>(&slot->violation);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->properties, std::vector<std::string>{"b"});
}

TEST(ViolationReport, RequirementDebugTexts) {
  EXPECT_EQ(ConstraintRequirement::required().fmt_debug(), "Required");
  EXPECT_EQ(ConstraintRequirement::of_type(PropertyType::Integer).fmt_debug(), "Typed(Integer)");
  EXPECT_EQ(ConstraintRequirement::of_type(PropertyType::LocalDateTime).fmt_debug(true), "Typed(\n    LocalDateTime,\n)");
}

}  // namespace
}  // namespace tessel::graph::schema
