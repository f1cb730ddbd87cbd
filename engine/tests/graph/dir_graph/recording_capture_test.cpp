/*
 * Checks what a recording backend logs when nodes are created and their labels change. The fixture
 * wraps the graph's backend and turns on capture and before-images; the tests then change labels
 * through the dir_graph functions and compare the kinds, order and content of the logged events.
 * The capture log and the capture map are shared state: the map remembers which nodes already have
 * an image, so a test that wants a fresh image clears both.
 */
#include <gtest/gtest.h>

#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/node_insertion.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/storage/capture_wrap.hpp"
#include "graph/storage/recording_backend.hpp"
#include "graph_builder.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::PropMap;
using datatypes::Value;
using storage::CaptureEntity;
using storage::CaptureKey;
using storage::NodeChangedEvent;
using storage::NodeIdentityEvent;
using testing::key;

class RecordingGraph : public ::testing::Test {
 protected:
  void SetUp() override {
    // Wrapping comes first, because recording() dereferences the wrapper without a check. The
    // label names are interned here since the tests pass labels as bare keys, while the images
    // list them as text.
    storage::wrap_for_capture(graph_backend_for_write(g));
    recording().capture_on = true;
    recording().enrich_images = true;
    for (const char* name : {"Alpha", "Beta"}) graph_intern(g, name);
  }
  storage::RecordingBackend& recording() { return *graph_backend_for_write(g).recording_for_write(); }
  // Reduces the log to its kind numbers, so that one comparison covers both the count and the
  // order of events. In these tests 6 goes with a NodeIdentityEvent and 4 with a NodeChangedEvent.
  std::vector<std::uint8_t> kinds() {
    std::vector<std::uint8_t> out;
    for (const auto& event : recording().capture_log) out.push_back(storage::capture_event_kind(event));
    return out;
  }
  DirGraph g = DirGraph::new_empty();
};

TEST_F(RecordingGraph, AddNodeLogsTheCreatedNodeAndItsIdentity) {
  const NodeIndex node = graph_add_node(g, Value::string("p1"), Value::null(), "Person",
                                        PropMap::from_entries({{"age", Value::int64(3)}}));
  // The creation is logged before the identity, which is why the identity is read from entry 1.
  ASSERT_EQ(kinds(), (std::vector<std::uint8_t>{0, 6}));
  const auto& identity = std::get<NodeIdentityEvent>(recording().capture_log[1]);
  EXPECT_EQ(identity.id, Value::string("p1"));
  EXPECT_EQ(identity.node_type, key("Person"));
  EXPECT_EQ(identity.node, node);
  EXPECT_TRUE(identity.added);
  // The node reads back through the wrapper from its type's column store.
  EXPECT_EQ(storage::storage_node_id(graph_backend(g), node), Value::string("p1"));
  EXPECT_EQ(storage::storage_node_property(graph_backend(g), node, key("age")), Value::int64(3));
}

TEST_F(RecordingGraph, LabelChangesLogTheNodeOnceWithItsLabelsFromBeforeTheFirstChange) {
  const NodeIndex node = graph_add_node(g, Value::int64(7), Value::string("Seven"), "Person", PropMap());
  const NodeIndex other = graph_add_node(g, Value::int64(8), Value::null(), "Person", PropMap());
  recording().capture_log.clear();
  ASSERT_TRUE(add_node_label(g, node, key("Beta")));
  ASSERT_TRUE(add_node_label(g, node, key("Alpha")));
  ASSERT_EQ(remove_node_label(g, node, key("Beta")), true);
  // By now the node holds only Alpha, its Beta having been removed, so both members are new to the
  // label and the first count is 2.
  EXPECT_EQ(add_label_to_nodes(g, std::vector<NodeIndex>{other, node}, key("Beta")),
            (std::pair<std::uint64_t, std::uint64_t>{2, 0}));
  // Five changes give five pairs of identity and change: three single calls, then two members of
  // the batch. The batch was given other first, yet its pair comes last, at entries 8 and 9.
  ASSERT_EQ(kinds(), (std::vector<std::uint8_t>{6, 4, 6, 4, 6, 4, 6, 4, 6, 4}));

  const auto& first = std::get<NodeChangedEvent>(recording().capture_log[1]);
  ASSERT_TRUE(first.image);
  EXPECT_EQ(first.image->id, Value::int64(7));
  EXPECT_EQ(first.image->title, Value::string("Seven"));
  EXPECT_EQ(first.image->label_names, std::vector<std::string>{});
  // These are the node's second addition, its removal and its part in the batch. Entry 1 already
  // holds its state from before the first change, and a later image would show labels from halfway
  // through.
  for (const std::size_t later : {3, 5, 7}) {
    EXPECT_FALSE(std::get<NodeChangedEvent>(recording().capture_log[later]).image);
  }
  // The batch logs the new member that had no image yet with the labels it had before the batch.
  const auto& batch = std::get<NodeChangedEvent>(recording().capture_log[9]);
  EXPECT_EQ(batch.node, other);
  ASSERT_TRUE(batch.image);
  EXPECT_EQ(batch.image->label_names, std::vector<std::string>{});
  // The map stores the log position of the node's image, here entry 9, the change event and not
  // the identity before it.
  EXPECT_EQ(recording().capture_map.at(CaptureKey{CaptureEntity::Node, other}).first, 9u);
  EXPECT_FALSE(std::get<NodeIdentityEvent>(recording().capture_log[8]).added);
}

TEST_F(RecordingGraph, ABatchImagesEveryNewMemberWithItsLabelsFromBeforeTheBatch) {
  std::vector<NodeIndex> nodes;
  for (int i = 0; i < 3; ++i) nodes.push_back(graph_add_node(g, Value::int64(i), Value::null(), "Person", PropMap()));
  // Only the third node carries a label before the batch, so an image that took labels from a
  // neighbour, or from after the change, would show up.
  add_node_label(g, nodes[2], key("Alpha"));
  recording().capture_log.clear();
  // With its earlier entry left in the map, the third node would count as already imaged and its
  // event would carry no image.
  recording().capture_map.clear();
  EXPECT_EQ(add_label_to_nodes(g, nodes, key("Beta")), (std::pair<std::uint64_t, std::uint64_t>{3, 0}));
  ASSERT_EQ(kinds(), (std::vector<std::uint8_t>{6, 4, 6, 4, 6, 4}));
  const std::vector<std::vector<std::string>> before{{}, {}, {"Alpha"}};
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // Changes sit at the odd entries, after their identities: node 2 is found at 2 * 2 + 1 = 5.
    const auto& event = std::get<NodeChangedEvent>(recording().capture_log[2 * i + 1]);
    EXPECT_EQ(event.node, nodes[i]);
    ASSERT_TRUE(event.image);
    EXPECT_EQ(event.image->label_names, before[i]);
  }
}

TEST_F(RecordingGraph, ARemovalFirstLogsTheLabelsTheNodeHadBeforeIt) {
  const NodeIndex node = graph_add_node(g, Value::int64(7), Value::null(), "Person", PropMap());
  add_node_label(g, node, key("Alpha"));
  add_node_label(g, node, key("Beta"));
  // A new statement's log: the node's capture starts afresh.
  recording().capture_log.clear();
  recording().capture_map.clear();
  ASSERT_EQ(remove_node_label(g, node, key("Alpha")), true);
  ASSERT_EQ(kinds(), (std::vector<std::uint8_t>{6, 4}));
  const auto& removal = std::get<NodeChangedEvent>(recording().capture_log[1]);
  ASSERT_TRUE(removal.image);
  // Alpha is still listed although the call removes it, which proves that the labels were read
  // before the removal took effect.
  EXPECT_EQ(removal.image->label_names, (std::vector<std::string>{"Alpha", "Beta"}));
}

TEST_F(RecordingGraph, WithCaptureOffLabelChangesLogNoIdentityButTheLabelsBefore) {
  const NodeIndex node = graph_add_node(g, Value::int64(7), Value::null(), "Person", PropMap());
  // Only capture_on is switched off; enrich_images stays set from SetUp. The identity event
  // disappears, while the change event and its image remain.
  recording().capture_on = false;
  recording().capture_log.clear();
  add_node_label(g, node, key("Alpha"));
  ASSERT_EQ(kinds(), (std::vector<std::uint8_t>{4}));
  // Label lists belong to the before-image: the labels the node had before the change.
  const auto& change = std::get<NodeChangedEvent>(recording().capture_log[0]);
  ASSERT_TRUE(change.image);
  EXPECT_EQ(change.image->label_names, std::optional<std::vector<std::string>>(std::vector<std::string>{}));
}

}  // namespace
}  // namespace tessel::graph::dir_graph
