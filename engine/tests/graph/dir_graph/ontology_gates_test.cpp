/*
 * Installs ontology declarations on empty graphs and checks the state derived from them: whether
 * node writes and edge writes are gated, whether checks wait for the end of the transaction, and
 * which ancestors each class has. An install recomputes this state, so later reads need no walk
 * through the declarations. The parameterised cases cover how a declared rule and its severity
 * combine into the three flags. The remaining tests cover the ancestor map and the separation
 * between a graph and its copy.
 */
#include <gtest/gtest.h>

#include <functional>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/ontology_declarations.hpp"
#include "graph/dir_graph/ontology_gates.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "support/param_names.hpp"

namespace tessel::graph::dir_graph {
namespace {

using ontology::ClassDecl;
using ontology::Enforcement;
using ontology::OntologyStore;
using ontology::RelationshipDecl;

// One ontology and the flags expected once it is installed. declare receives an empty store with
// default settings. The three flags are adjacent bools filled by position, so swapping two of them
// in a case still compiles and silently changes what is expected.
struct GateCase {
  const char* name;
  std::function<void(OntologyStore&)> declare;
  bool node_gate;
  bool edge_gate;
  bool deferred;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GateCase. Without it a failure would print the raw bytes of the parameter.
void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }

class OntologyGateFlags : public ::testing::TestWithParam<GateCase> {};

TEST_P(OntologyGateFlags, FollowTheDeclaredSeverities) {
  OntologyStore store;
  GetParam().declare(store);
  DirGraph g = DirGraph::new_empty();
  // Pending node changes are planted before the install so that the last check can see whether
  // they were dropped. Of the eight cases, just SymmetricAtWarnIsDeferredOnly keeps {1, 2}.
  DirGraphBuilder::ontology_state(g).ontology_changes.added_nodes = {1, 2};
  dir_graph::install_graph_ontology(g, std::make_shared<OntologyStore>(store));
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
                   // No severity is set anywhere in this case, so closed labels, a required
                   // property and relationship rules together still leave all three flags off.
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
                   // The store-wide severity is enough to switch on the node gate, although Person
                   // itself declares no rule.
                   s.enforcement = Enforcement::Warn;
                   s.classes["Person"] = {};
                 },
                 true, false, false},
        GateCase{"ErrorOverrideWithoutRequiredProperties",
                 [](OntologyStore& s) {
                   ClassDecl c;
                   // The override raises a check for which the class lists no properties. A
                   // severity without a rule behind it opens nothing.
                   c.enforcement_overrides["required_properties"] = Enforcement::Error;
                   s.classes["Person"] = c;
                 },
                 false, false, false},
        GateCase{"ClassPropertyTypesAtWarn",
                 [](OntologyStore& s) {
                   ClassDecl c;
                   c.property_types["age"] = "Integer";
                   // Severity can also be set on one class: the store-wide setting stays at its
                   // default and the node gate still comes on.
                   c.enforcement = Enforcement::Warn;
                   s.classes["Person"] = c;
                 },
                 true, false, false},
        GateCase{"CardinalityMaxWithoutDomain",
                 [](OntologyStore& s) {
                   RelationshipDecl r;
                   // Gives an upper limit of 2 and no lower one. Without a domain the limit
                   // switches on neither the edge gate nor the deferred checks, even at Error.
                   r.cardinality = ontology::CardinalityDecl{std::nullopt, 2};
                   r.enforcement = Enforcement::Error;
                   s.relationships["OWNS"] = r;
                 },
                 false, false, false},
        GateCase{"DomainOverriddenToError",
                 [](OntologyStore& s) {
                   RelationshipDecl r;
                   r.domain = "Person";
                   // Raises the domain check alone, leaving the relationship's general severity at
                   // its default; one raised rule suffices for the edge gate.
                   r.enforcement_overrides["domain"] = Enforcement::Error;
                   s.relationships["OWNS"] = r;
                 },
                 false, true, false},
        GateCase{"SymmetricAtWarnIsDeferredOnly",
                 [](OntologyStore& s) {
                   RelationshipDecl r;
                   // Symmetry sets the deferred flag and leaves the edge gate off, so it is judged
                   // at the end of the transaction and not at the single edge write.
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
  dir_graph::install_graph_ontology(g, std::make_shared<OntologyStore>(store));

  const auto key = InternedKey::from_name;
  // Dog and Mammal have entries. Animal has no parent and therefore no entry, and looking it up
  // yields an empty range instead of failing.
  EXPECT_EQ(DirGraphBuilder::ontology_state(g).ontology_ancestors.size(), 2u);
  EXPECT_TRUE(dir_graph::ontology_gate_entry(g, key("Animal")).empty());
  // Follows is_a upwards from Dog: Mammal is one step away and Animal two, so Mammal comes first.
  const auto dog_entry = dir_graph::ontology_gate_entry(g, key("Dog"));
  EXPECT_EQ(std::vector<InternedKey>(dog_entry.begin(), dog_entry.end()),
            (std::vector<InternedKey>{key("Mammal"), key("Animal")}));
  const auto mammal_entry = dir_graph::ontology_gate_entry(g, key("Mammal"));
  EXPECT_EQ(std::vector<InternedKey>(mammal_entry.begin(), mammal_entry.end()), (std::vector<InternedKey>{key("Animal")}));
  // The graph has no nodes, so the name can be resolved because the install interned it.
  EXPECT_EQ(graph_interner(g).resolve(key("Dog")), "Dog");

  // Clearing the document empties the map again.
  dir_graph::install_graph_ontology(g, std::make_shared<OntologyStore>());
  EXPECT_TRUE(DirGraphBuilder::ontology_state(g).ontology_ancestors.empty());
}

// A copy of the graph shares the declarations it was made with; an install on the copy replaces the copy's
// declarations and recomputes the copy's gates, and the original keeps its own of both.
TEST(OntologyDeclarations, AnInstallOnACopyLeavesTheOriginalsDeclarationsAndGates) {
  OntologyStore closed;
  closed.closed_labels = true;
  closed.enforcement = Enforcement::Warn;
  closed.classes["Person"] = {};
  const auto declared = std::make_shared<const OntologyStore>(closed);
  DirGraph original = DirGraph::new_empty();
  install_graph_ontology_declarations(original, declared, {{"Person", ManagedLabelMode::Open}});
  ASSERT_TRUE(ontology_node_gate_on(original));

  DirGraph copy(original);
  // Compares pointers: the copy holds the same store object, not an equal one.
  EXPECT_EQ(graph_ontology(copy), declared);
  EXPECT_EQ(graph_managed_labels(copy), (ManagedLabels{{"Person", ManagedLabelMode::Open}}));
  EXPECT_TRUE(ontology_node_gate_on(copy));

  // An empty store is still a store, so graph_ontology stays non-null here; passing nullptr
  // further down is what leaves the graph without one.
  install_graph_ontology(copy, std::make_shared<const OntologyStore>());
  EXPECT_FALSE(ontology_node_gate_on(copy));
  EXPECT_TRUE(graph_ontology(copy)->classes.empty());
  // Installing an ontology keeps the labels a materialisation manages.
  EXPECT_EQ(graph_managed_labels(copy), (ManagedLabels{{"Person", ManagedLabelMode::Open}}));
  EXPECT_EQ(graph_ontology(original), declared);
  EXPECT_TRUE(ontology_node_gate_on(original));

  // This call replaces the ontology and the managed labels together, so the copy loses its labels
  // here although they survived the install above.
  install_graph_ontology_declarations(copy, nullptr, {});
  EXPECT_EQ(graph_ontology(copy), nullptr);
  EXPECT_TRUE(graph_managed_labels(copy).empty());
  EXPECT_EQ(graph_managed_labels(original).size(), 1u);
}

}  // namespace
}  // namespace tessel::graph::dir_graph
