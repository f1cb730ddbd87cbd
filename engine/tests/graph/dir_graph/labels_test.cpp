/*
 * Exercises labels that a node carries besides its primary type: adding, removing, listing and
 * matching them, singly and in batches. The fixture's graph has a change list attached, so tests
 * can check both the membership lists and what was recorded. Refused or repeated calls must leave
 * no record, since rollback undoes exactly what is on the list. The last test adds an ontology
 * that manages a label and so limits its removal.
 */
#include <gtest/gtest.h>

#include "graph/dir_graph/change_records.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/node_insertion.hpp"
#include "graph/dir_graph/ontology_gates.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph_builder.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;
using testing::add_node;
using testing::key;

class Labels : public ::testing::Test {
 protected:
  // The nodes get indexes 0, 1 and 2 in this order, which later tests rely on for sorted member
  // lists. The change list is attached after them, so their creation is not recorded and each test
  // starts with an empty list.
  void SetUp() override {
    person = add_node(g, "Person", Value::int64(1), Value::null());
    dog = add_node(g, "Animal", Value::int64(2), Value::null());
    cat = add_node(g, "Cat", Value::int64(3), Value::null());
    testing::attach_change_records(g);
    // The labels that tests attach as secondary ones are interned up front, as the tests then pass
    // only their keys.
    graph_intern(g, "Animal");
    graph_intern(g, "Zeta");
    graph_intern(g, "Alpha");
  }
  DirGraph g = DirGraph::new_empty();
  NodeIndex person = 0, dog = 0, cat = 0;
};

TEST_F(Labels, PrimaryLabelIsNeitherAddedNorRemoved) {
  EXPECT_FALSE(add_node_label(g, person, key("Person")));
  EXPECT_FALSE(graph_has_secondary_labels(g));
  // Adding the primary label just returns false, but removing it is an error with a message,
  // because a node cannot be left without its type.
  const auto removed = remove_node_label(g, person, key("Person"));
  ASSERT_FALSE(removed.has_value());
  EXPECT_EQ(removed.error(),
            "Cannot remove a node's primary label via REMOVE n:Label; the primary type is immutable \u2014 recreate or "
            "migrate the node to change it.");
  // No node has index 999; the call returns false and, like the others above, records nothing.
  EXPECT_FALSE(add_node_label(g, 999, key("Zeta")));
  EXPECT_TRUE(testing::change_records(g).empty());
}

TEST_F(Labels, AddingTwiceKeepsOneMembershipAndRecordsOnce) {
  EXPECT_TRUE(add_node_label(g, person, key("Zeta")));
  EXPECT_FALSE(add_node_label(g, person, key("Zeta")));
  EXPECT_EQ(graph_secondary_labels(g).at(key("Zeta")), (NodeList{person}));
  ASSERT_EQ(testing::change_records(g).size(), 1u);
  const auto& added = std::get<IndexEntryAdded>(testing::change_records(g)[0]);
  // True because Zeta had no members at all before this call, so undoing it has to remove the
  // whole entry.
  EXPECT_TRUE(added.value_was_absent);
  EXPECT_EQ(added.node, person);
  EXPECT_EQ(std::get<SecondaryLabelEntryRef>(*added.entry).label, key("Zeta"));
}

TEST_F(Labels, LabelsComePrimaryFirstThenSecondaryByName) {
  add_node_label(g, person, key("Zeta"));
  add_node_label(g, person, key("Alpha"));
  add_node_label(g, person, key("Animal"));
  // The labels were added as Zeta, Alpha, Animal, so the order of the secondary ones must come
  // from sorting by name.
  EXPECT_EQ(node_labels(g, person),
            (std::vector<InternedKey>{key("Person"), key("Alpha"), key("Animal"), key("Zeta")}));
  EXPECT_EQ(secondary_label_names(g, person), (std::vector<std::string>{"Alpha", "Animal", "Zeta"}));
  EXPECT_TRUE(node_labels(g, 999).empty());
}

TEST_F(Labels, SecondaryMembersAreFoundBesideThePrimaryType) {
  add_node_label(g, person, key("Animal"));
  add_node_label(g, cat, key("Animal"));
  // The primary nodes of Animal first, then the secondary members in ascending order.
  EXPECT_EQ(nodes_with_label(g, "Animal"), (std::vector<NodeIndex>{dog, person, cat}));
  EXPECT_EQ(labelled_node_count(g, "Animal"), 3u);
  EXPECT_TRUE(nodes_with_label(g, "Nothing").empty());
  EXPECT_EQ(labelled_node_count(g, "Nothing"), 0u);

  const LabelMatcher matcher = LabelMatcher::resolve(g, "Animal");
  // The matcher is resolved once and then used for each node. It has to accept dog by its primary
  // type, and person and cat as secondary members.
  for (const NodeIndex node : {person, dog, cat}) EXPECT_TRUE(node_has_resolved_label(matcher, graph_backend(g), node));
  const LabelMatcher person_matcher = LabelMatcher::resolve(g, "Person");
  // No node carries Person as a secondary label, so the matcher holds no member list and only the
  // primary type decides.
  EXPECT_FALSE(person_matcher.members.has_value());
  EXPECT_FALSE(node_has_resolved_label(person_matcher, graph_backend(g), cat));
  EXPECT_TRUE(node_has_label(g, cat, key("Animal")));
  EXPECT_FALSE(node_has_label(g, cat, key("Person")));
}

TEST_F(Labels, RemovingTheLastMemberDropsTheEntryAndTheFlag) {
  add_node_label(g, person, key("Zeta"));
  add_node_label(g, cat, key("Zeta"));
  // The result holds either a bool or an error, so comparing with true also fails if the removal
  // was refused.
  EXPECT_EQ(remove_node_label(g, cat, key("Zeta")), true);
  // Removing a label the node no longer has is not an error: it returns false and adds no record,
  // which the record numbers below depend on.
  EXPECT_EQ(remove_node_label(g, cat, key("Zeta")), false);
  EXPECT_TRUE(graph_has_secondary_labels(g));
  EXPECT_EQ(remove_node_label(g, person, key("Zeta")), true);
  // The last removal must drop the label's entry itself and not leave an empty list, as the
  // graph-wide flag goes down with it.
  EXPECT_FALSE(graph_secondary_labels(g).contains(key("Zeta")));
  EXPECT_FALSE(graph_has_secondary_labels(g));
  EXPECT_FALSE(node_has_label(g, person, key("Zeta")));
  // The removal records the position the node held before it left.
  const auto& removed = std::get<IndexEntryRemoved>(testing::change_records(g)[2]);
  EXPECT_EQ(removed.node, cat);
  // Zeta's list was person, cat, so cat left position 1 and person then position 0. Rollback needs
  // the position to restore the order.
  EXPECT_EQ(removed.position, 1u);
  EXPECT_EQ(std::get<IndexEntryRemoved>(testing::change_records(g)[3]).position, 0u);
}

TEST_F(Labels, RollbackOfLabelChangesAndInsertsRestoresEveryList) {
  add_node_label(g, person, key("Zeta"));
  add_node_label(g, dog, key("Zeta"));
  // Starts a new list after the two labels were added, so the rollback goes back to the labelled
  // graph and not to the bare one.
  testing::attach_change_records(g);
  const auto labels_before = graph_secondary_labels(g);
  const auto nodes_before = storage::storage_node_count(graph_backend(g));

  EXPECT_EQ(remove_node_label(g, person, key("Zeta")), true);
  EXPECT_EQ(remove_node_label(g, dog, key("Zeta")), true);
  EXPECT_FALSE(graph_has_secondary_labels(g));
  // These steps mix all kinds of change: a batch on a new label, a new node, and Zeta filled again
  // with other members after it had been emptied.
  const std::vector<NodeIndex> batch{cat, dog};
  add_label_to_nodes(g, batch, key("Alpha"));
  const NodeIndex created = graph_add_node(g, Value::int64(9), Value::null(), "Cat", {});
  add_node_label(g, created, key("Zeta"));
  add_node_label(g, cat, key("Zeta"));
  add_node_label(g, person, key("Zeta"));
  // Makes sure the labels really differ at this point; otherwise the comparison after the rollback
  // would prove nothing.
  ASSERT_NE(graph_secondary_labels(g), labels_before);

  rollback_change_records(g);
  EXPECT_EQ(graph_secondary_labels(g), labels_before);
  EXPECT_TRUE(graph_has_secondary_labels(g));
  EXPECT_EQ(storage::storage_node_count(graph_backend(g)), nodes_before);
  // Undoing the insert must leave no column store for Cat behind, besides removing the node.
  EXPECT_FALSE(storage::memory_graph_or_fault(graph_backend(g)).column_stores.contains(key("Cat")));
}

TEST_F(Labels, BatchSkipsMissingPrimaryDuplicateAndPresentNodes) {
  DirGraph h = DirGraph::new_empty();
  std::vector<NodeIndex> nodes;
  for (int i = 0; i < 9; ++i) nodes.push_back(add_node(h, "T", Value::int64(i), Value::null()));
  const InternedKey label = graph_intern(h, "L");
  // Done before the change list is attached, so this membership is there but not recorded.
  ASSERT_TRUE(add_node_label(h, 3, label));
  testing::attach_change_records(h);
  const std::vector<NodeIndex> batch{5, 3, 5, 9};
  // The pair counts added and skipped nodes. Of 5, 3, 5, 9 only the first 5 is added: 3 has the
  // label already, the second 5 is a duplicate, and 9 does not exist, as the nodes run from 0 to
  // 8.
  EXPECT_EQ(add_label_to_nodes(h, batch, label), (std::pair<std::uint64_t, std::uint64_t>{1, 3}));
  EXPECT_EQ(graph_secondary_labels(h).at(label), (NodeList{3, 5}));
  ASSERT_EQ(testing::change_records(h).size(), 1u);
  // False, because node 3 already held the label and undoing the batch must keep that entry.
  EXPECT_FALSE(std::get<IndexEntryAdded>(testing::change_records(h)[0]).value_was_absent);

  const std::vector<NodeIndex> fresh{8, 1, 0};
  const InternedKey other = graph_intern(h, "M");
  EXPECT_EQ(add_label_to_nodes(h, fresh, other), (std::pair<std::uint64_t, std::uint64_t>{3, 0}));
  // The batch came as 8, 1, 0, but the member list is kept in ascending order.
  EXPECT_EQ(graph_secondary_labels(h).at(other), (NodeList{0, 1, 8}));
  ASSERT_EQ(testing::change_records(h).size(), 4u);
  // Each added node has its own record, and only the first of a new label finds the entry absent.
  EXPECT_TRUE(std::get<IndexEntryAdded>(testing::change_records(h)[1]).value_was_absent);
  EXPECT_FALSE(std::get<IndexEntryAdded>(testing::change_records(h)[2]).value_was_absent);
}

TEST_F(Labels, ManagedLabelsRefuseRemovalAndOpenForOutsiders) {
  ontology::OntologyStore store;
  store.classes["Animal"] = {};
  ontology::ClassDecl cat_class;
  cat_class.is_a = "Animal";
  store.classes["Cat"] = cat_class;
  dir_graph::install_graph_ontology(g, std::make_shared<ontology::OntologyStore>(store));
  // Set by hand, so the test needs no materializing step to have a managed label.
  DirGraphBuilder::ontology_declarations(g).managed_labels["Animal"] = ManagedLabelMode::Closed;

  const auto refused = remove_node_label(g, person, key("Animal"));  // person does not even carry it
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(),
            "label 'Animal' is managed by the materialized ontology; REMOVE would desynchronize it from the "
            "declarations. Use dematerialize_ontology() to withdraw materialized labels.");

  // Cat is declared a subclass of Animal, so this membership agrees with the declarations and the
  // label stays closed.
  EXPECT_TRUE(add_node_label(g, cat, key("Animal")));
  EXPECT_EQ(DirGraphBuilder::ontology_declarations(g).managed_labels.at("Animal"), ManagedLabelMode::Closed);
  // Person has no declared relation to Animal. The label is still added, but the mode changes to
  // Open, since the members no longer all follow from the declarations.
  EXPECT_TRUE(add_node_label(g, person, key("Animal")));
  EXPECT_EQ(DirGraphBuilder::ontology_declarations(g).managed_labels.at("Animal"), ManagedLabelMode::Open);
}

}  // namespace
}  // namespace tessel::graph::dir_graph
