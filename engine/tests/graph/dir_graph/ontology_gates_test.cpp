#include <gtest/gtest.h>

#include <functional>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/ontology_gates.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::dir_graph {
namespace {

using ontology::ClassDecl;
using ontology::Enforcement;
using ontology::OntologyStore;
using ontology::RelationshipDecl;

struct GateCase {
  const char* name;
  std::function<void(OntologyStore&)> declare;
  bool node_gate;
  bool edge_gate;
  bool deferred;
};

void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }

class OntologyGateFlags : public ::testing::TestWithParam<GateCase> {};

TEST_P(OntologyGateFlags, FollowTheDeclaredSeverities) {
  OntologyStore store;
  GetParam().declare(store);
  DirGraph g = DirGraph::new_empty();
  DirGraphBuilder::ontology_state(g).ontology_changes.added_nodes = {1, 2};
  DirGraphBuilder::ontology_state(g).ontology = std::make_shared<OntologyStore>(store);
  dir_graph::rebuild_ontology_gate_tables(g);
  EXPECT_EQ(DirGraphBuilder::ontology_state(g).ontology_node_gate_on, GetParam().node_gate);
  EXPECT_EQ(DirGraphBuilder::ontology_state(g).ontology_edge_gate_on, GetParam().edge_gate);
  EXPECT_EQ(DirGraphBuilder::ontology_state(g).ontology_deferred_checks, GetParam().deferred);
  // Pending transaction-end work survives only while something will judge it.
  EXPECT_EQ(DirGraphBuilder::ontology_state(g).ontology_changes.added_nodes.empty(), !GetParam().deferred);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OntologyGateFlags,
    ::testing::Values(
        GateCase{"NothingDeclared", [](OntologyStore&) {}, false, false, false},
        GateCase{"AllAdvisoryEvenWithClosedLabels",
                 [](OntologyStore& s) {
                   s.closed_labels = true;
                   ClassDecl c;
                   c.required_properties = {"name"};
                   s.classes["Person"] = c;
                   RelationshipDecl r;
                   r.domain = "Person";
                   r.required = true;
                   s.relationships["KNOWS"] = r;
                 },
                 false, false, false},
        GateCase{"ClosedLabelsAtWarn",
                 [](OntologyStore& s) {
                   s.closed_labels = true;
                   s.enforcement = Enforcement::Warn;
                   s.classes["Person"] = {};
                 },
                 true, false, false},
        GateCase{"ErrorOverrideWithoutRequiredProperties",
                 [](OntologyStore& s) {
                   ClassDecl c;
                   c.enforcement_overrides["required_properties"] = Enforcement::Error;
                   s.classes["Person"] = c;
                 },
                 false, false, false},
        GateCase{"ClassPropertyTypesAtWarn",
                 [](OntologyStore& s) {
                   ClassDecl c;
                   c.property_types["age"] = "Integer";
                   c.enforcement = Enforcement::Warn;
                   s.classes["Person"] = c;
                 },
                 true, false, false},
        GateCase{"CardinalityMaxWithoutDomain",
                 [](OntologyStore& s) {
                   RelationshipDecl r;
                   r.cardinality = ontology::CardinalityDecl{std::nullopt, 2};
                   r.enforcement = Enforcement::Error;
                   s.relationships["OWNS"] = r;
                 },
                 false, false, false},
        GateCase{"DomainOverriddenToError",
                 [](OntologyStore& s) {
                   RelationshipDecl r;
                   r.domain = "Person";
                   r.enforcement_overrides["domain"] = Enforcement::Error;
                   s.relationships["OWNS"] = r;
                 },
                 false, true, false},
        GateCase{"SymmetricAtWarnIsDeferredOnly",
                 [](OntologyStore& s) {
                   RelationshipDecl r;
                   r.symmetric = true;
                   r.enforcement = Enforcement::Warn;
                   s.relationships["KNOWS"] = r;
                 },
                 false, false, true}),
    test_support::CaseName{});

TEST(OntologyGateTables, AncestorMapHoldsClassesWithAncestorsNearestFirst) {
  OntologyStore store;
  store.classes["Animal"] = {};
  ClassDecl mammal;
  mammal.is_a = "Animal";
  store.classes["Mammal"] = mammal;
  ClassDecl dog;
  dog.is_a = "Mammal";
  store.classes["Dog"] = dog;
  DirGraph g = DirGraph::new_empty();
  DirGraphBuilder::ontology_state(g).ontology = std::make_shared<OntologyStore>(store);
  dir_graph::rebuild_ontology_gate_tables(g);

  const auto key = InternedKey::from_name;
  EXPECT_EQ(DirGraphBuilder::ontology_state(g).ontology_ancestors.size(), 2u);
  EXPECT_TRUE(dir_graph::ontology_gate_entry(g, key("Animal")).empty());
  const auto dog_entry = dir_graph::ontology_gate_entry(g, key("Dog"));
  EXPECT_EQ(std::vector<InternedKey>(dog_entry.begin(), dog_entry.end()),
            (std::vector<InternedKey>{key("Mammal"), key("Animal")}));
  const auto mammal_entry = dir_graph::ontology_gate_entry(g, key("Mammal"));
  EXPECT_EQ(std::vector<InternedKey>(mammal_entry.begin(), mammal_entry.end()), (std::vector<InternedKey>{key("Animal")}));
  EXPECT_EQ(g.interner().resolve(key("Dog")), "Dog");

  // Clearing the document empties the map again.
  DirGraphBuilder::ontology_state(g).ontology = std::make_shared<OntologyStore>();
  dir_graph::rebuild_ontology_gate_tables(g);
  EXPECT_TRUE(DirGraphBuilder::ontology_state(g).ontology_ancestors.empty());
}

}  // namespace
}  // namespace tessel::graph::dir_graph
