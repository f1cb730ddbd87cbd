/*
 * Checks how materialize_ontology turns the declared class hierarchy into labels on existing
 * nodes: a node of a class gains the labels of that class's ancestors. Each label handled this way
 * is recorded as managed, Closed when its members are exactly those the hierarchy implies and Open
 * when other members were adopted. The tests cover the normal run and its repeat, a conflict with
 * labels set by hand, and declarations with nothing to materialise.
 */
#include <gtest/gtest.h>

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/ontology_materialisation.hpp"
#include "graph_builder.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;
using testing::add_node;
using testing::key;

// Holds the chain Dog, Mammal, Animal and one node each of Dog, Mammal and the undeclared type
// Person. GoogleTest builds a new fixture for each test, so labels added in one test do not reach
// another.
class OntologyMaterialisation : public ::testing::Test {
 protected:
  void SetUp() override {
    auto store = std::make_shared<ontology::OntologyStore>();
    store->classes["Animal"] = {};
    store->classes["Mammal"].is_a = "Animal";
    store->classes["Dog"].is_a = "Mammal";
    store->classes["Unicorn"].is_a = "Myth";  // declared but no node type
    // Sets the declarations directly rather than through an install, so the tests depend on
    // materialize_ontology alone.
    DirGraphBuilder::ontology_declarations(g).ontology = store;
    dog = add_node(g, "Dog", Value::int64(1), Value::null());
    mammal = add_node(g, "Mammal", Value::int64(2), Value::null());
    person = add_node(g, "Person", Value::int64(3), Value::null());
  }
  DirGraph g = DirGraph::new_empty();
  NodeIndex dog = 0, mammal = 0, person = 0;
};

TEST_F(OntologyMaterialisation, AncestorsBecomeClosedManagedLabels) {
  const auto result = materialize_ontology(g, false);
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->size(), 2u);
  EXPECT_EQ((*result)[0].label, "Animal");
  // The Dog and the Mammal node both gain Animal, hence 2. Mammal counts 1, because the Mammal
  // node has that as its type and only the Dog node needs the label.
  EXPECT_EQ((*result)[0].added, 2u);
  EXPECT_EQ((*result)[0].mode, ManagedLabelMode::Closed);
  EXPECT_EQ((*result)[1].label, "Mammal");
  EXPECT_EQ((*result)[1].added, 1u);
  EXPECT_EQ(g.nodes_with_label("Animal"), (std::vector<NodeIndex>{dog, mammal}));
  // The node whose type is Mammal is listed before the one that merely carries the label, although
  // dog has the lower index.
  EXPECT_EQ(g.nodes_with_label("Mammal"), (std::vector<NodeIndex>{mammal, dog}));
  EXPECT_FALSE(DirGraphBuilder::ontology_declarations(g).managed_labels.contains("Myth"));

  // A repeat still reports both labels but adds nothing.
  const auto again = materialize_ontology(g, false);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ((*again)[0].added, 0u);
  EXPECT_EQ((*again)[1].added, 0u);
  // Dog's Animal label follows from its class, so removing it by hand is refused.
  EXPECT_FALSE(g.remove_node_labels(dog, key("Animal")).has_value());
}

TEST_F(OntologyMaterialisation, ManualMembersOutsideTheClosureNeedAdopt) {
  // Person is outside the hierarchy, which makes this node a member of Animal that the
  // declarations do not explain.
  g.add_node_labels(person, graph_intern(g, "Animal"));
  const auto refused = materialize_ontology(g, false);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(),
            "label 'Animal' already has 1 member(s) outside the declared closure \u2014 materialize with adopt=True to "
            "manage it Open (correct, but closure-reliant optimizations stay off), or REMOVE the manual labels first");
  // A refusal must leave the graph untouched: no label becomes managed and the Dog node has not
  // been labelled either.
  EXPECT_TRUE(DirGraphBuilder::ontology_declarations(g).managed_labels.empty());
  EXPECT_FALSE(node_has_label(g, dog, key("Animal")));

  const auto adopted = materialize_ontology(g, true);
  ASSERT_TRUE(adopted.has_value());
  // Adopting opens just the label with the outside member; Mammal has none and stays Closed.
  EXPECT_EQ(DirGraphBuilder::ontology_declarations(g).managed_labels.at("Animal"), ManagedLabelMode::Open);
  EXPECT_EQ(DirGraphBuilder::ontology_declarations(g).managed_labels.at("Mammal"), ManagedLabelMode::Closed);
  EXPECT_TRUE(node_has_label(g, person, key("Animal")));
}

TEST_F(OntologyMaterialisation, NothingDeclaredIsRefusedAndRelationshipsAloneMaterialiseNothing) {
  // A store that exists but declares nothing is refused like a missing declaration. One
  // relationship is enough to pass that check, and the result is then an empty list instead of an
  // error.
  DirGraphBuilder::ontology_declarations(g).ontology = std::make_shared<ontology::OntologyStore>();
  EXPECT_EQ(materialize_ontology(g, false).error(), "no ontology declared \u2014 call db.ontology.declare first");
  auto relationships_only = std::make_shared<ontology::OntologyStore>();
  relationships_only->relationships["KNOWS"] = {};
  DirGraphBuilder::ontology_declarations(g).ontology = relationships_only;
  const auto result = materialize_ontology(g, false);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->empty());
}

}  // namespace
}  // namespace tessel::graph::dir_graph
