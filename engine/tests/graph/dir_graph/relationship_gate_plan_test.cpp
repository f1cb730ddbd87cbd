/*
 * Checks two preparations that let a batch write skip needless work. ontology_edge_gate_plan turns
 * a relationship declaration into the checks to run and gives no plan when none would;
 * node_batch_column_lookup maps column names to positions only when the graph has something that
 * needs them. The plan tests build declarations by hand, while the lookup test changes one graph
 * step by step, so the order of its calls matters.
 */
#include <gtest/gtest.h>

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/node_batch_column_lookup.hpp"
#include "graph/dir_graph/relationship_gate_plan.hpp"

namespace tessel::graph::dir_graph {
namespace {

using ontology::CardinalityDecl;
using ontology::Enforcement;
using ontology::RelationshipDecl;
using Decls = std::map<std::string, RelationshipDecl, std::less<>>;

TEST(RelationshipGatePlan, AbsentWithoutDeclarationOrEnforcedChecks) {
  RelationshipDecl only_described;
  only_described.enforcement = Enforcement::Error;
  // Enforcement alone gives no plan: the declaration names no domain, range, cardinality or
  // property to enforce.
  EXPECT_FALSE(ontology_edge_gate_plan(Decls{{"R", only_described}}, "R"));
  RelationshipDecl domain;
  domain.domain = "Person";
  domain.enforcement = Enforcement::Error;
  EXPECT_FALSE(ontology_edge_gate_plan(Decls{{"R", domain}}, "r"));  // letter case differs
}

TEST(RelationshipGatePlan, OverridesDecideEachCheck) {
  RelationshipDecl decl;
  decl.domain = "Person";
  decl.range = "City";
  decl.enforcement_overrides["domain"] = Enforcement::Error;
  const auto plan = ontology_edge_gate_plan(Decls{{"R", decl}}, "R");
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->domain_severity, 2);
  // Range is declared too, but only domain has an override, so it stays off while domain gets
  // severity 2 for Error.
  EXPECT_EQ(plan->range_severity, kCheckOff);
  EXPECT_TRUE(plan->property_checks.empty());
  EXPECT_FALSE(plan->cardinality);
}

TEST(RelationshipGatePlan, CardinalityNeedsDomainAndMax) {
  RelationshipDecl decl;
  decl.enforcement = Enforcement::Warn;
  decl.cardinality = CardinalityDecl{1, std::nullopt};
  decl.domain = "Person";
  // The plan exists even without a maximum, because the domain is checked under Warn; only its
  // cardinality part is empty.
  EXPECT_FALSE(ontology_edge_gate_plan(Decls{{"R", decl}}, "R")->cardinality);
  decl.cardinality->max = 2;
  const auto plan = ontology_edge_gate_plan(Decls{{"R", decl}}, "R");
  ASSERT_TRUE(plan->cardinality);
  EXPECT_EQ(plan->cardinality->max, 2u);
  EXPECT_EQ(plan->cardinality->domain, "Person");
  decl.domain.reset();
  // The maximum of 2 is still set, but cardinality is counted for a domain, so without one nothing
  // is left to check and the whole plan goes.
  EXPECT_FALSE(ontology_edge_gate_plan(Decls{{"R", decl}}, "R"));
}

TEST(RelationshipGatePlan, PropertyChecksOnlyForDeclaredProperties) {
  RelationshipDecl decl;
  decl.enforcement_overrides["required_properties"] = Enforcement::Error;
  EXPECT_FALSE(ontology_edge_gate_plan(Decls{{"R", decl}}, "R"));
  decl.required_properties = {"since"};
  decl.property_types["since"] = "Integer";
  decl.enforcement_overrides["property_types"] = Enforcement::Warn;
  const auto plan = ontology_edge_gate_plan(Decls{{"R", decl}}, "R");
  // required_properties comes before property_types, each with the severity of its own override.
  ASSERT_EQ(plan->property_checks.size(), 2u);
  EXPECT_EQ(plan->property_checks[0], (std::pair<std::string_view, Enforcement>{"required_properties", Enforcement::Error}));
  EXPECT_EQ(plan->property_checks[1], (std::pair<std::string_view, Enforcement>{"property_types", Enforcement::Warn}));
}

TEST(NodeBatchColumnLookup, BuiltOnlyWhenRowsNeedNamedChecks) {
  DirGraph g = DirGraph::new_empty();
  // A violation left from earlier must be cleared by the call even when it returns no lookup, or
  // it could be taken for a result of this batch.
  DirGraphBuilder::session(g).constraint_violations = schema::LastViolation{"old", ontology::OntologyViolation{}};
  const auto table = datatypes::DataFrame::with_columns(
      {{"id", datatypes::FrameColumnKind::Int64}, {"name", datatypes::FrameColumnKind::String}});
  EXPECT_FALSE(node_batch_column_lookup(g, "Person", table));
  EXPECT_FALSE(DirGraphBuilder::session(g).constraint_violations.has_value());

  graph_catalogue_for_write(g).declare_property_type_constraint("person", "age", schema::PropertyType::Integer);
  EXPECT_FALSE(node_batch_column_lookup(g, "Person", table));  // letter case differs

  // Indexing with [] creates an empty unique index. Its presence is enough to require the lookup,
  // although it belongs to Other and the batch to Person.
  DirGraphBuilder::indexes(g).unique_indices[CompositeIndexKey{"Other", {"id"}}];
  const auto lookup = node_batch_column_lookup(g, "Person", table);
  ASSERT_TRUE(lookup);
  EXPECT_EQ(*lookup, (ColumnLookup{{"id", 0}, {"name", 1}}));

  DirGraph h = DirGraph::new_empty();
  DirGraphBuilder::catalog(h).schema_definition.emplace().node_schemas["Person"].primary_key = "id";
  // A primary key in the schema also requires the lookup. A frame without columns then gives an
  // empty map, which differs from no lookup at all.
  const auto empty = node_batch_column_lookup(h, "Person", datatypes::DataFrame());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace tessel::graph::dir_graph
