/*
 * Checks the constraints on relationship properties at three levels: which value kinds a property
 * type accepts, what a single write is told when it breaks a constraint, and how the catalogue
 * looks up, lists and drops constraints. The conformance table needs no graph. The other tests
 * share a fixture with constraints on three relationship types, and a rejected write is checked
 * both in the returned message and in the violation kept on the graph.
 */
#include "graph/dir_graph/relationship_constraints.hpp"

#include <gtest/gtest.h>

#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/schema/constraint_violation.hpp"
#include "graph/schema/property_type.hpp"
#include "support/graph_fixture.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;
using datatypes::ValueKind;
using schema::PropertyType;

struct ConformanceCase {
  PropertyType type;
  ValueKind kind;
  bool accepted;
};

void PrintTo(const ConformanceCase& c, std::ostream* os) {
  *os << schema::property_type_name(c.type) << " " << datatypes::value_kind_name(c.kind);
}

class PropertyTypeConformance : public ::testing::TestWithParam<ConformanceCase> {};

TEST_P(PropertyTypeConformance, FollowsTheTable) {
  // A violation is returned only for a mismatch, so an empty result means the kind is accepted. R
  // and p merely name the relationship type and property.
  const auto violation = property_type_violation(GetParam().type, "R", "p", GetParam().kind);
  EXPECT_EQ(!violation.has_value(), GetParam().accepted);
}

// Unique ids pass as integers, but numbers are not widened: a Float property refuses an Int64.
// Null passes a type check, because requiring a value is the job of the NOT NULL constraint.
INSTANTIATE_TEST_SUITE_P(Cases, PropertyTypeConformance,
                         ::testing::Values(ConformanceCase{PropertyType::Integer, ValueKind::UniqueId, true},
                                           ConformanceCase{PropertyType::Integer, ValueKind::Int64, true},
                                           ConformanceCase{PropertyType::Integer, ValueKind::Float64, false},
                                           ConformanceCase{PropertyType::Float, ValueKind::Int64, false},
                                           ConformanceCase{PropertyType::Date, ValueKind::DateTime, true},
                                           ConformanceCase{PropertyType::LocalDateTime, ValueKind::Timestamp, true},
                                           ConformanceCase{PropertyType::ZonedTime, ValueKind::Time, true},
                                           ConformanceCase{PropertyType::String, ValueKind::Null, true},
                                           ConformanceCase{PropertyType::Boolean, ValueKind::String, false}),
    [](const auto& info) {
      // The name joins type and kind, so a pair may occur only once in the table: gtest rejects
      // duplicate parameter names within one instantiation.
      return test_support::gtest_name(std::string(schema::property_type_name(info.param.type)) + "_holds_" +
                                      std::string(datatypes::value_kind_name(info.param.kind)));
    });

class RelationshipConstraints : public ::testing::Test {
 protected:
  void SetUp() override {
    // KNOWS.since has both constraints, LIKES only NOT NULL and RATES only a property type, so
    // each kind can also be tested alone.
    fixture.rel_not_null("KNOWS", "since")
        .rel_not_null("LIKES", "weight")
        .rel_property_type("KNOWS", "since", PropertyType::Integer)
        .rel_property_type("RATES", "score", PropertyType::Float);
  }
  tessel::testing::GraphFixture fixture;
  // Bound to the graph inside fixture, which must therefore stay declared before it: members are
  // initialised in order of declaration.
  DirGraph& g = fixture.graph();
};

TEST_F(RelationshipConstraints, TypeMismatchIsRenderedAndKept) {
  EXPECT_EQ(check_relationship_property_write(g, "KNOWS", "since", Value::int64(2020)), std::nullopt);
  // A property without a constraint passes, even on a constrained type.
  EXPECT_EQ(check_relationship_property_write(g, "KNOWS", "other", Value::string("x")), std::nullopt);
  const auto message = check_relationship_property_write(g, "KNOWS", "since", Value::string("2020"));
  const std::string expected =
      "a relationship of type 'KNOWS' must have a value of type INTEGER for the property 'since', but the write "
      "supplies STRING \u2014 the PROPERTY TYPE constraint on KNOWS.since rejects it. Supply a value of type "
      "INTEGER, or drop the constraint.";
  EXPECT_EQ(message, expected);
  // The message must also reach the graph's last-violation slot, where it can be read after the
  // call has returned.
  ASSERT_TRUE(dir_graph::graph_last_violation_slot(g).has_value());
  EXPECT_EQ(dir_graph::graph_last_violation_slot(g)->message, expected);
}

TEST_F(RelationshipConstraints, NullAndRemovalBreakNotNull) {
  const std::string expected =
      "a relationship of type 'KNOWS' must have the property 'since' \u2014 the NOT NULL constraint on KNOWS.since "
      "rejects the write. Supply a non-null 'since', or drop the constraint.";
  // An empty optional stands for removing the property, Value::null() for writing null. Both leave
  // the relationship without a value and get the same message.
  EXPECT_EQ(check_relationship_property_write(g, "KNOWS", "since", std::nullopt), expected);
  EXPECT_EQ(check_relationship_property_write(g, "KNOWS", "since", Value::null()), expected);
  // RATES.score has only a type constraint, and that does not prevent removal.
  EXPECT_EQ(check_relationship_property_write(g, "RATES", "score", std::nullopt), std::nullopt);
}

TEST_F(RelationshipConstraints, LookupsDropsAndListing) {
  EXPECT_TRUE(graph_catalogue(g).connection_type_has_write_constraints("KNOWS"));
  EXPECT_TRUE(graph_catalogue(g).connection_type_has_write_constraints("RATES"));
  EXPECT_TRUE(graph_catalogue(g).connection_type_has_write_constraints("LIKES"));
  // KNOW is a prefix of KNOWS, so a lookup that stopped at the nearest key in order without
  // comparing the whole name would answer true.
  EXPECT_FALSE(graph_catalogue(g).connection_type_has_write_constraints("KNOW"));
  const auto from_knows = graph_catalogue(g).rel_not_null_constraints_of_type("KNOWS");
  // KNOWS has one NOT NULL constraint, yet two entries come back: the result starts at KNOWS and
  // runs on to LIKES. Whoever reads it has to compare the type in each pair.
  ASSERT_EQ(from_knows.size(), 2u);
  EXPECT_EQ(from_knows[0], (std::pair<std::string, std::string>{"KNOWS", "since"}));

  EXPECT_TRUE(graph_catalogue_for_write(g).drop_rel_not_null_constraint("KNOWS", "since"));
  // A second drop finds nothing and says so with false; the property type drop below reports the
  // same with an empty optional, and returns the removed type on success.
  EXPECT_FALSE(graph_catalogue_for_write(g).drop_rel_not_null_constraint("KNOWS", "since"));
  EXPECT_EQ(graph_catalogue_for_write(g).drop_rel_property_type_constraint("KNOWS", "since"), PropertyType::Integer);
  // Dropping the last property of a type must remove the type's entry as well, since an empty one
  // would still be found by contains.
  EXPECT_FALSE(graph_catalogue(g).rel_ddl_property_type_constraints().contains("KNOWS"));
  EXPECT_EQ(graph_catalogue_for_write(g).drop_rel_property_type_constraint("KNOWS", "since"), std::nullopt);
  // False only now, after both constraints are gone; either one alone would keep the type
  // constrained.
  EXPECT_FALSE(graph_catalogue(g).connection_type_has_write_constraints("KNOWS"));
  const auto listing = graph_catalogue(g).rel_property_type_constraints();
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_EQ(listing[0], (std::tuple<std::string, std::string, PropertyType>{"RATES", "score", PropertyType::Float}));
}

}  // namespace
}  // namespace tessel::graph::dir_graph
