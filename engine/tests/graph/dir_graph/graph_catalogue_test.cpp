#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "graph/schema/constraint_declarations.hpp"
#include "support/graph_fixture.hpp"
#include "support/param_names.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"

namespace tessel::graph::dir_graph {
namespace {

using schema::PropertyType;

// One declaration the catalogue records, and how a reader of the catalogue sees it.
struct DeclarationCase {
  const char* name;
  std::function<void(GraphCatalogue&)> declare;
  std::function<bool(const GraphCatalogue&)> declared;
};

void PrintTo(const DeclarationCase& c, std::ostream* out) { *out << c.name; }

class CatalogueOwnership : public ::testing::TestWithParam<DeclarationCase> {};

// A writer takes a copy of a shared graph, so the copy's declarations must stay its own: a catalogue shared
// between the two would show a statement's declaration in the before-image it rolls back to.
TEST_P(CatalogueOwnership, ACopyDeclaresWithoutTouchingTheOriginal) {
  const DeclarationCase& c = GetParam();
  tessel::testing::GraphFixture fixture;
  fixture.node("Item", datatypes::Value::int64(1));
  fixture.not_null("Earlier", "kept");
  const DirGraph& original = fixture.graph();
  DirGraph copy(original);
  c.declare(graph_catalogue_for_write(copy));
  EXPECT_TRUE(c.declared(graph_catalogue(copy)));
  EXPECT_FALSE(c.declared(graph_catalogue(original)));
  // The copy starts with every declaration the original had.
  EXPECT_TRUE(graph_catalogue(copy).ddl_not_null_constraints().contains({"Earlier", "kept"}));

  // A moved graph keeps what was declared on it.
  const DirGraph moved(std::move(copy));
  EXPECT_TRUE(c.declared(graph_catalogue(moved)));
}

INSTANTIATE_TEST_SUITE_P(
    Declarations, CatalogueOwnership,
    ::testing::Values(
        DeclarationCase{"NodeNotNull", [](GraphCatalogue& c) { c.declare_not_null_constraint("Item", "code"); },
                        [](const GraphCatalogue& c) {
                          return c.ddl_not_null_constraints().contains({"Item", "code"});
                        }},
        DeclarationCase{
            "NodePropertyType",
            [](GraphCatalogue& c) { c.declare_property_type_constraint("Item", "size", PropertyType::Integer); },
            [](const GraphCatalogue& c) { return c.ddl_property_type_constraints().contains("Item"); }},
        DeclarationCase{"RelationshipNotNull",
                        [](GraphCatalogue& c) { c.declare_rel_not_null_constraint("USES", "since"); },
                        [](const GraphCatalogue& c) { return c.has_rel_not_null_constraint("USES", "since"); }},
        DeclarationCase{
            "RelationshipPropertyType",
            [](GraphCatalogue& c) { c.declare_rel_property_type_constraint("USES", "weight", PropertyType::Float); },
            [](const GraphCatalogue& c) { return c.connection_type_has_write_constraints("USES"); }},
        DeclarationCase{"Unique",
                        [](GraphCatalogue& c) {
                          c.declare_unique_constraint(CompositeIndexKey{"Item", {"code"}});
                        },
                        [](const GraphCatalogue& c) { return !c.ddl_unique_constraints().empty(); }},
        DeclarationCase{"ConstraintName",
                        [](GraphCatalogue& c) {
                          c.name_constraint(
                              "item_code",
                              schema::NamedConstraint{
                                  schema::ConstraintKind::NotNull, schema::ConstraintEntity::Node, "Item", {"code"}});
                        },
                        [](const GraphCatalogue& c) { return c.constraint_names().contains("item_code"); }},
        DeclarationCase{"TimeseriesConfig",
                        [](GraphCatalogue& c) {
                          c.set_timeseries_config("Item", TimeseriesConfig{"day", {"v"}, {}, {}});
                        },
                        [](const GraphCatalogue& c) { return c.timeseries_configs().contains("Item"); }}),
    [](const ::testing::TestParamInfo<DeclarationCase>& info) { return std::string(info.param.name); });

// Withdrawing a node type's declared type answers whether there was one, and a type left with none loses its
// entry, so that the listing and the write checks see no empty table for it.
TEST(GraphCatalogue, WithdrawnPropertyTypeLeavesNoEmptyEntry) {
  tessel::testing::GraphFixture fixture;
  fixture.property_type("Item", "size", PropertyType::Integer).property_type("Item", "kind", PropertyType::String);
  GraphCatalogue& catalogue = graph_catalogue_for_write(fixture.graph());
  EXPECT_TRUE(catalogue.drop_node_property_type_constraint("Item", "size"));
  EXPECT_FALSE(catalogue.drop_node_property_type_constraint("Item", "size"));
  EXPECT_TRUE(catalogue.ddl_property_type_constraints().contains("Item"));
  EXPECT_TRUE(catalogue.drop_node_property_type_constraint("Item", "kind"));
  EXPECT_FALSE(catalogue.ddl_property_type_constraints().contains("Item"));
}

}  // namespace
}  // namespace tessel::graph::dir_graph
