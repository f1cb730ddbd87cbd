#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graph/schema/declared_type_class.hpp"

namespace tessel::graph::schema {
namespace {

using enum DeclaredTypeClass;

struct NameCase {
  std::string name;
  std::optional<DeclaredTypeClass> want;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class DeclaredTypeNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(DeclaredTypeNames, ReduceToTheirClass) { EXPECT_EQ(declared_type_class(GetParam().name), GetParam().want); }

INSTANTIATE_TEST_SUITE_P(
    Table, DeclaredTypeNames,
    ::testing::Values(NameCase{"DateTime", DateTime}, NameCase{"DATETIME", DateTime}, NameCase{"datetime", DateTime},
                      NameCase{"ZonedDateTime", DateTime}, NameCase{"timestamp", DateTime},
                      NameCase{"date", DateTime}, NameCase{"LocalTime", Time}, NameCase{"time", Time},
                      NameCase{"INTEGER", Numeric}, NameCase{"float64", Numeric}, NameCase{"double", Numeric},
                      NameCase{"i64", Numeric}, NameCase{"UniqueId", Numeric}, NameCase{"number", Numeric},
                      NameCase{"Str", String}, NameCase{"string", String}, NameCase{"Bool", Boolean},
                      NameCase{"boolean", Boolean}, NameCase{"localdatetime", std::nullopt},
                      NameCase{"duration", std::nullopt}, NameCase{"point", std::nullopt},
                      NameCase{"float32", std::nullopt}, NameCase{"", std::nullopt},
                      NameCase{"zoneddatetimes", std::nullopt}, NameCase{"int ", std::nullopt}));

TEST(DeclaredPropertyTypes, ReduceToTheirClass) {
  EXPECT_EQ(declared_type_class(PropertyType::Boolean), Boolean);
  EXPECT_EQ(declared_type_class(PropertyType::String), String);
  EXPECT_EQ(declared_type_class(PropertyType::Integer), Numeric);
  EXPECT_EQ(declared_type_class(PropertyType::Float), Numeric);
  EXPECT_EQ(declared_type_class(PropertyType::Date), DateTime);
  EXPECT_EQ(declared_type_class(PropertyType::LocalDateTime), DateTime);
  EXPECT_EQ(declared_type_class(PropertyType::ZonedDateTime), DateTime);
  EXPECT_EQ(declared_type_class(PropertyType::LocalTime), Time);
  EXPECT_EQ(declared_type_class(PropertyType::ZonedTime), Time);
  // The declared Duration has no class, though a name like 'date' has one.
  EXPECT_EQ(declared_type_class(PropertyType::Duration), std::nullopt);
  EXPECT_EQ(declared_type_class(PropertyType::Point), std::nullopt);
}

// Every value kind: the scalar ones join the class of the types that admit them, the rest belong to none.
TEST(ValueKinds, ReduceToTheirClass) {
  using datatypes::ValueKind;
  const std::vector<std::pair<ValueKind, std::optional<DeclaredTypeClass>>> table{
      {ValueKind::UniqueId, Numeric},      {ValueKind::Int64, Numeric},      {ValueKind::Float64, Numeric},
      {ValueKind::String, String},         {ValueKind::Boolean, Boolean},    {ValueKind::DateTime, DateTime},
      {ValueKind::Timestamp, DateTime},    {ValueKind::ZonedDateTime, DateTime}, {ValueKind::LocalTime, Time},
      {ValueKind::Time, Time},             {ValueKind::Point, std::nullopt}, {ValueKind::Null, std::nullopt},
      {ValueKind::NodeRef, std::nullopt},  {ValueKind::Duration, std::nullopt}, {ValueKind::Node, std::nullopt},
      {ValueKind::Relationship, std::nullopt}, {ValueKind::Path, std::nullopt}, {ValueKind::List, std::nullopt},
      {ValueKind::Map, std::nullopt}};
  ASSERT_EQ(table.size(), datatypes::kValueKindCount);
  for (const auto& [kind, want] : table) EXPECT_EQ(declared_type_class(kind), want) << datatypes::value_kind_name(kind);
}

}  // namespace
}  // namespace tessel::graph::schema
