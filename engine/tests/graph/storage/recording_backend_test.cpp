/*
 * Writes small graphs through recording wrappers and checks two things: reads answer as on the
 * storage inside, and each write leaves the right events in the wrapper's capture_log. What is
 * logged depends on two flags, capture_on and enrich_images, at the moment of the write, so many
 * tests add their nodes first and set the flags after. Logs are compared as lists of event kinds,
 * then single events are opened by position. With images on, capture_map leads from a node to the
 * event that holds its image, and pending_node_image keeps an image until its event is logged.
 */
#include "graph/storage/recording_backend.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <tuple>

#include "graph/storage/backend_adds.hpp"
#include "graph/storage/backend_counts.hpp"
#include "graph/storage/backend_reads.hpp"
#include "storage_test_keys.hpp"
#include "graph/storage/capture_edge_image.hpp"
#include "graph/storage/capture_node_events.hpp"
#include "graph/storage/capture_node_image.hpp"
#include "graph/storage/capture_payload.hpp"
#include "graph/storage/capture_records.hpp"
#include "graph/storage/capture_wrap.hpp"
#include "graph/storage/memory_graph.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::storage {
namespace {

using datatypes::Value;
using namespace storage::testing;
using testing::edge_of;

// The name is "n" followed by the id, so inline_node(5) is named "n5"; tests compare images
// against it.
NodeRecord inline_node(std::int64_t id, InternedKey type = kFunction) {
  PropertyMap props;
  props[kName] = Value::string("n" + std::to_string(id));
  return NodeRecord{Value::int64(id), Value::string("title"), type, std::move(props)};
}

// The properties are a reference to a column row and not a map of the node's own, which is what
// decides whether an identity event is logged.
NodeRecord column_node() { return NodeRecord{Value::null(), Value::null(), kFunction, ColumnRow{0}}; }

// A backend wrapped `depth` times; nested wrappers are built by hand, as `wrap_for_capture` never nests.
GraphBackend wrapped(int depth) {
  GraphBackend backend;
  // The old backend is moved into the new wrapper before the assignment puts the result back, so
  // each round adds one layer outside.
  for (int i = 0; i < depth; ++i) backend = GraphBackend(std::make_shared<RecordingBackend>(std::move(backend)));
  return backend;
}

// The backend must already be wrapped, since the pointer is dereferenced as it is.
RecordingBackend& outer(GraphBackend& backend) { return *backend.recording_for_write(); }

// The numbers, as the tests below open them: 0 node written, 2 edge written, 4 node changed, 5
// payload, 6 node identity, 7 parallel edge image, 8 keyed payload, 9 edge embedding record.
std::vector<std::uint8_t> kinds(const RecordingBackend& recording) {
  std::vector<std::uint8_t> out;
  for (const CaptureEvent& event : recording.capture_log) out.push_back(capture_event_kind(event));
  return out;
}

// Writes the same small graph into any backend: two files, three functions, parallel edges, a self-loop and
// a removed node whose slot the last add reuses.
void populate(GraphBackend& backend) {
  // Slots 0 and 1 become files, 2 to 4 functions; the edges below rely on this numbering.
  for (int i = 0; i < 5; ++i) storage_add_node(backend, inline_node(i, i < 2 ? kFile : kFunction));
  storage_add_edge(backend, 0, 2, edge_of(kDefines, 1));
  storage_add_edge(backend, 2, 3, edge_of(kCalls, 2));
  storage_add_edge(backend, 2, 3, edge_of(kCalls, 3));
  storage_add_edge(backend, 3, 3, edge_of(kCalls, 4));
  storage_add_edge(backend, 4, 2, edge_of(kCalls, 5));
  // The removal goes straight to the memory graph, past the wrappers, so it leaves no event in
  // their logs. Node 1 has no edges, and its slot is taken again by the add that follows.
  memory_graph_remove_node(*backend.memory_graph_for_write(), 1);
  storage_add_node(backend, inline_node(9));
}

// Every read the storage answers, as one comparable value.
using Summary = std::map<std::string, std::vector<std::int64_t>>;

// Drains the iterator until next() gives nothing, turning each item into a number so that
// different reads fit one map type.
template <typename Iter, typename Project>
std::vector<std::int64_t> collect(Iter iter, Project project) {
  std::vector<std::int64_t> out;
  while (auto item = iter.next()) out.push_back(static_cast<std::int64_t>(project(*item)));
  return out;
}

// Absent values are written as -1, so a read that finds nothing still shows up in the comparison.
Summary summarise(const GraphBackend& backend) {
  Summary s;
  s["kind"] = {static_cast<std::int64_t>(backend.kind())};
  s["counts"] = {static_cast<std::int64_t>(storage_node_count(backend)),
                 static_cast<std::int64_t>(storage_edge_count(backend))};
  s["nodes"] = collect(storage_node_indices(backend), [](NodeIndex n) { return n; });
  for (const auto& edge : collect(storage_edge_references(backend), [](const EdgeReference& e) {
         // Packs an edge into one number: index 1 from 2 to 3 becomes 1 << 40 | 2 << 20 | 3. The
         // parts stay apart as long as source and target are below 2^20.
         return (std::int64_t{e.index} << 40) | (std::int64_t{e.source} << 20) | e.target;
       })) {
    s["edges"].push_back(edge);
  }
  // The graph has five slots, so nodes 5 and 6 check that reads past the end also agree.
  for (NodeIndex node = 0; node < 7; ++node) {
    const auto id = storage_node_id(backend, node);
    s["ids"].push_back(id ? id->as_int64() : -1);
    const auto name = storage_node_property(backend, node, kName);
    s["names"].push_back(name ? static_cast<std::int64_t>(name->as_string().size()) : -1);
    // The -1 marks where a node's list starts; without it, an edge listed under the neighbouring
    // node could give the same sequence.
    s["out"].push_back(-1);
    for (auto e : collect(storage_node_edges(backend, node, Direction::Outgoing), [](auto& e) { return e.index; })) {
      s["out"].push_back(e);
    }
    for (auto p : collect(storage_neighbors_undirected(backend, node), [](NodeIndex n) { return n; })) {
      s["undirected"].push_back(p);
    }
    const auto incident = storage_count_incident_edges(backend, node, Direction::Incoming,
                                                       IncidentEdgeFilter{kCalls, std::nullopt, true}, std::nullopt);
    s["incident"].push_back(incident ? static_cast<std::int64_t>(*incident) : -1);
  }
  s["connecting"] = collect(storage_edges_connecting(backend, 2, 3), [](auto& e) { return e.index; });
  const auto weight = storage_edge_property(backend, 2, kWeight);
  s["weight"] = {weight ? weight->as_int64() : -1};
  const auto counts = storage_peer_count_map_outgoing(backend, kCalls);
  for (NodeIndex node = 0; node < 7; ++node) {
    const auto it = counts->find(node);
    // A node the map does not list counts as 0, which keeps one number per node.
    s["peers"].push_back(it == counts->end() ? 0 : static_cast<std::int64_t>(it->second));
  }
  const auto shared = storage_peer_counts(backend, kCalls, Direction::Incoming, std::nullopt);
  s["shared_peers"] = {static_cast<std::int64_t>((*shared)->size())};
  return s;
}

class ThroughWrappers : public ::testing::TestWithParam<int> {};

// Runs the same writes on a plain and on a wrapped backend and compares every summarised read.
// With depth 0 the loop below is skipped and only the last check looks at the layer.
TEST_P(ThroughWrappers, ReadsCountsAndWritesAnswerAsOnTheWrappedStorage) {
  GraphBackend plain;
  populate(plain);
  GraphBackend backend = wrapped(GetParam());
  populate(backend);
  EXPECT_EQ(summarise(backend), summarise(plain));
  EXPECT_EQ(backend.kind(), BackendKind::Memory);
  // Every layer logs each add once: six node-written events, then five edge-written events in order.
  const GraphBackend* layer = &backend;
  for (int depth = 0; depth < GetParam(); ++depth) {
    ASSERT_NE(layer->recording(), nullptr) << "no wrapper at depth " << depth;
    const RecordingBackend& recording = *layer->recording();
    // The list follows populate: five nodes, five edges, then the node that reuses slot 1. Capture
    // is off, so there are no identity events although the nodes have their own properties.
    EXPECT_EQ(kinds(recording), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 0}));
    EXPECT_EQ(std::get<NodeWrittenEvent>(recording.capture_log.back()).node, 1u);
    // Reusing a freed slot is logged as a new node, not as an update.
    EXPECT_FALSE(std::get<NodeWrittenEvent>(recording.capture_log.back()).updated);
    // Steps one layer inward; the pointer stays valid because backend owns the whole chain.
    layer = &recording.wrapped;
  }
  // Exactly as many wrappers as asked for: the innermost storage is the plain one and logs nothing.
  EXPECT_EQ(layer->recording(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Depths, ThroughWrappers, ::testing::Values(0, 1, 2),
                         [](const auto& info) { return "wrapped_" + std::to_string(info.param) + "_times"; });

// Copies share the graph until one of them writes; the writer then gets a graph and a wrapper of
// its own, and the other holder keeps its node count and its log.
TEST(RecordingBackend, WritingThroughACopyLeavesTheOtherHolderAndItsLogUnchanged) {
  GraphBackend original;
  wrap_for_capture(original);
  outer(original).enrich_images = true;
  outer(original).capture_on = true;
  // A node with column properties logs a single event even with capture on, so the log sizes below
  // equal the number of adds.
  storage_add_node(original, column_node());
  GraphBackend copy = original;
  EXPECT_TRUE(copy.memory_graph_shared());
  storage_add_node(copy, column_node());
  EXPECT_EQ(storage_node_count(original), 1u);
  EXPECT_EQ(storage_node_count(copy), 2u);
  EXPECT_EQ(original.recording()->capture_log.size(), 1u);
  // The writer's wrapper keeps the flags and starts a log of its own.
  ASSERT_NE(copy.recording(), original.recording());
  EXPECT_TRUE(copy.recording()->enrich_images && copy.recording()->capture_on);
  EXPECT_EQ(kinds(*copy.recording()), (std::vector<std::uint8_t>{0}));
  // After the write each holder has its own graph, so the sharing seen above has ended.
  EXPECT_FALSE(copy.memory_graph_shared());
}

TEST(RecordingBackend, WrappingTwiceKeepsTheWrapperAndItsLog) {
  GraphBackend backend;
  wrap_for_capture(backend);
  storage_add_node(backend, column_node());
  const RecordingBackend* first = backend.recording();
  wrap_for_capture(backend);
  EXPECT_EQ(backend.recording(), first);
  // The second call did not put a wrapper inside or around the first; the log entry from before it
  // is still there.
  EXPECT_EQ(first->wrapped.recording(), nullptr);
  EXPECT_EQ(first->capture_log.size(), 1u);
}

class CaptureReset : public ::testing::TestWithParam<bool> {};

TEST_P(CaptureReset, KeepsTheWrapperOnlyWhileCaptureIsOn) {
  const bool capture_on = GetParam();
  GraphBackend backend;
  populate(backend);
  // Taken before wrapping, so that the comparison below covers the move into the wrapper as well
  // as the one out of it.
  const MemoryGraph* graph = backend.memory_graph();
  const Summary before = summarise(backend);
  wrap_for_capture(backend);
  outer(backend).capture_on = capture_on;
  capture_reset(backend);
  // With capture on the wrapper stays for later writes; with it off the reset leaves the bare
  // storage.
  EXPECT_EQ(backend.recording() != nullptr, capture_on);
  // The graph is moved in and out, never copied.
  EXPECT_EQ(backend.memory_graph(), graph);
  EXPECT_EQ(summarise(backend), before);
}

INSTANTIATE_TEST_SUITE_P(CaptureOn, CaptureReset, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "capture_on" : "capture_off"); });

// The kinds are the whole log expected after adding one node under these two settings.
struct AddNodeCase {
  bool capture_on;
  bool own_properties;
  std::vector<std::uint8_t> kinds;
};

// Serves both as the test's name and as the printed parameter, so it holds only letters and
// underscores.
std::string add_node_case_name(const AddNodeCase& c) {
  return std::string(c.capture_on ? "capture_on" : "capture_off") +
         (c.own_properties ? "_own_properties" : "_column_properties");
}

void PrintTo(const AddNodeCase& c, std::ostream* os) { *os << add_node_case_name(c); }

class RecordingAddNode : public ::testing::TestWithParam<AddNodeCase> {};

TEST_P(RecordingAddNode, LogsTheIdentityOfANodeWithItsOwnPropertiesWhileCaptureIsOn) {
  const AddNodeCase& c = GetParam();
  GraphBackend backend;
  wrap_for_capture(backend);
  outer(backend).capture_on = c.capture_on;
  // The flag is set before this add, since it is read when the node is written.
  const NodeIndex node = storage_add_node(backend, c.own_properties ? inline_node(42) : column_node());
  EXPECT_EQ(storage_node_count(backend), 1u);
  const RecordingBackend& recording = *backend.recording();
  ASSERT_EQ(kinds(recording), c.kinds);
  // Two kinds mean that the identity event came first; it carries the id, type and slot, and added
  // marks a new node.
  if (c.kinds.size() == 2) {
    const auto& identity = std::get<NodeIdentityEvent>(recording.capture_log[0]);
    EXPECT_EQ(identity.id, Value::int64(42));
    EXPECT_EQ(identity.node_type, kFunction);
    EXPECT_EQ(identity.node, node);
    EXPECT_TRUE(identity.added);
  }
  // The written event is the last one in each case, whether or not an identity event precedes it.
  const auto& written = std::get<NodeWrittenEvent>(recording.capture_log.back());
  EXPECT_EQ(written.node, node);
  EXPECT_FALSE(written.image);
}

// Only capture and own properties together give the identity event: take either away and {6, 0}
// shrinks to {0}.
INSTANTIATE_TEST_SUITE_P(Cases, RecordingAddNode,
                         ::testing::Values(AddNodeCase{true, true, {6, 0}}, AddNodeCase{true, false, {0}},
                                           AddNodeCase{false, true, {0}}),
                         [](const auto& info) { return add_node_case_name(info.param); });

TEST(RecordingBackend, EachParallelEdgeAddWritesItsOwnImageOfTheEdgesBefore) {
  GraphBackend backend;
  wrap_for_capture(backend);
  storage_add_node(backend, inline_node(10, kFile));
  storage_add_node(backend, inline_node(11));
  // Turned on only after the nodes are in, so each of them logs a plain 0 and no identity event.
  outer(backend).capture_on = true;
  const EdgeIndex first = storage_add_edge(backend, 0, 1, edge_of(kCalls, 7));
  storage_add_edge(backend, 0, 1, edge_of(kDefines, 8));  // another type: never listed
  storage_add_edge(backend, 0, 1, edge_of(kCalls, 9));
  const RecordingBackend& recording = *backend.recording();
  // Each edge add logs its image, 7, before the write, 2. That order is what lets the image show
  // the edges as they were before the add.
  ASSERT_EQ(kinds(recording), (std::vector<std::uint8_t>{0, 0, 7, 2, 7, 2, 7, 2}));
  const auto& before_first = std::get<ParallelEdgeImageEvent>(recording.capture_log[2]);
  EXPECT_TRUE(before_first.edges.empty());
  EXPECT_EQ(before_first.source_id, Value::int64(10));
  EXPECT_EQ(before_first.target_id, Value::int64(11));
  EXPECT_EQ(before_first.source_type, kFile);
  EXPECT_EQ(before_first.target_type, kFunction);
  EXPECT_EQ(before_first.connection_type, kCalls);
  EXPECT_EQ(std::tie(before_first.source, before_first.target), std::make_tuple(0u, 1u));
  // Position 6 is the image of the third add. It lists the first edge with its weight of 7 and not
  // the kDefines edge between the same nodes.
  const auto& before_second = std::get<ParallelEdgeImageEvent>(recording.capture_log[6]);
  ASSERT_EQ(before_second.edges.size(), 1u);
  EXPECT_EQ(before_second.edges[0].edge, first);
  EXPECT_EQ(before_second.edges[0].properties, (std::vector<EdgeRecord::Property>{{kWeight, Value::int64(7)}}));
  EXPECT_EQ(std::get<EdgeWrittenEvent>(recording.capture_log[3]).edge, first);
}

TEST(RecordingBackend, AParallelEdgeImageOfAMissingEndpointHasNoType) {
  GraphBackend backend;
  wrap_for_capture(backend);
  storage_add_node(backend, inline_node(1));
  storage_add_node(backend, inline_node(2));
  // The second node is removed behind the wrapper, which leaves slot 1 without a node for the
  // image to describe.
  memory_graph_remove_node(*backend.memory_graph_for_write(), 1);
  outer(backend).capture_on = true;
  // Called directly, so the image of a missing endpoint can be checked without adding an edge to
  // it.
  capture_edge_endpoints_before_image(outer(backend), 0, 1, kCalls);
  const auto& image = std::get<ParallelEdgeImageEvent>(backend.recording()->capture_log.back());
  EXPECT_EQ(image.source_type, kFunction);
  // The missing end is shown by an absent type and a null id; the source keeps its own type.
  EXPECT_FALSE(image.target_type);
  EXPECT_TRUE(image.target_id.is_null());
}

// The two flags act apart: capture_on puts an identity event before each change, while
// enrich_images decides whether the first change carries an image.
struct LabelEventCase {
  bool capture_on;
  bool enrich_images;
  std::vector<std::uint8_t> kinds;
};

std::string label_event_case_name(const LabelEventCase& c) {
  return std::string(c.capture_on ? "capture_on" : "capture_off") +
         (c.enrich_images ? "_with_images" : "_without_images");
}

void PrintTo(const LabelEventCase& c, std::ostream* os) { *os << label_event_case_name(c); }

class LabelEvent : public ::testing::TestWithParam<LabelEventCase> {};

TEST_P(LabelEvent, AppendsANodeChangedEventWithAnImageOnlyWhenImagesAreRecorded) {
  const LabelEventCase& c = GetParam();
  GraphBackend backend;
  wrap_for_capture(backend);
  // Added while both flags are off, so the log starts with a single 0 in each case.
  const NodeIndex node = storage_add_node(backend, inline_node(5));
  outer(backend).capture_on = c.capture_on;
  outer(backend).enrich_images = c.enrich_images;
  capture_node_label_event(backend, node);
  capture_node_label_event(backend, node);
  const RecordingBackend& recording = *backend.recording();
  ASSERT_EQ(kinds(recording), c.kinds);
  // The first change stands after the node event and, with capture on, after an identity event
  // too: position 2 with it, 1 without.
  const auto& first = std::get<NodeChangedEvent>(recording.capture_log[c.capture_on ? 2 : 1]);
  const auto& second = std::get<NodeChangedEvent>(recording.capture_log.back());
  EXPECT_EQ(first.node, node);
  // Only the first change of a node carries its image; the map points at that event.
  EXPECT_FALSE(second.image);
  ASSERT_EQ(first.image.has_value(), c.enrich_images);
  if (c.enrich_images) {
    EXPECT_EQ(first.image->id, Value::int64(5));
    EXPECT_EQ(first.image->title, Value::string("title"));
    EXPECT_EQ(first.image->properties, (std::vector<EdgeRecord::Property>{{kName, Value::string("n5")}}));
    // The first part of the map's value is a position in the log, and must match the one used for
    // the first event above.
    EXPECT_EQ(recording.capture_map.at(CaptureKey{CaptureEntity::Node, node}).first, c.capture_on ? 2u : 1u);
  } else {
    EXPECT_TRUE(recording.capture_map.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Flags, LabelEvent,
                         ::testing::Values(LabelEventCase{true, true, {0, 6, 4, 6, 4}},
                                           LabelEventCase{true, false, {0, 6, 4, 6, 4}},
                                           LabelEventCase{false, true, {0, 4, 4}},
                                           LabelEventCase{false, false, {0, 4, 4}}),
                         [](const auto& info) { return label_event_case_name(info.param); });

TEST(RecordingBackend, TheLabelEventTakesThePendingImageOfItsNode) {
  GraphBackend backend;
  wrap_for_capture(backend);
  const NodeIndex node = storage_add_node(backend, inline_node(5));
  outer(backend).enrich_images = true;
  // The node has no captured image yet, so the builder returns one and can be dereferenced.
  NodeBeforeImage image = *capture_build_node_before_image(*backend.recording(), node);
  // The changed title tells this image apart from one built afresh, which would say "title".
  image.title = Value::string("as the writer saw it");
  capture_node_before_image(backend, node, image);
  capture_node_label_event(backend, node);
  const RecordingBackend& recording = *backend.recording();
  // The pending image has moved into the event, so it cannot be used a second time.
  EXPECT_FALSE(recording.pending_node_image);
  const auto& changed = std::get<NodeChangedEvent>(recording.capture_log.back());
  ASSERT_TRUE(changed.image);
  EXPECT_EQ(changed.image->title, image.title);
}

// There is one pending slot. An image for a node already captured must not push out the one
// waiting for another node.
TEST(RecordingBackend, ABeforeImageOfACapturedNodeLeavesThePendingImage) {
  GraphBackend backend;
  wrap_for_capture(backend);
  const NodeIndex a = storage_add_node(backend, inline_node(1));
  const NodeIndex b = storage_add_node(backend, inline_node(2));
  outer(backend).enrich_images = true;
  // This change gives a its captured image, after which the builder returns nothing for it.
  capture_node_label_event(backend, a);
  capture_node_before_image(backend, b, *capture_build_node_before_image(*backend.recording(), b));
  EXPECT_FALSE(capture_build_node_before_image(*backend.recording(), a));
  NodeBeforeImage stale;
  stale.node = a;
  capture_node_before_image(backend, a, stale);
  // Had the late image of a been accepted, the slot would now name a instead of b.
  ASSERT_TRUE(backend.recording()->pending_node_image);
  EXPECT_EQ(backend.recording()->pending_node_image->node, b);
}

TEST(RecordingBackend, LabelNamesFillOnlyImagesThatHaveNone) {
  GraphBackend backend;
  wrap_for_capture(backend);
  const NodeIndex node = storage_add_node(backend, inline_node(1));
  outer(backend).enrich_images = true;
  // Must come before the names: they are filled into the image that this event carries.
  capture_node_label_event(backend, node);
  capture_node_properties(backend, node, {"Alpha"});
  capture_node_properties(backend, node, {"Alpha", "Beta"});
  const auto& image = std::get<NodeChangedEvent>(backend.recording()->capture_log.back()).image;
  ASSERT_TRUE(image);
  // The second call finds names already present and leaves them, so the first ones stay and Beta
  // is not added.
  EXPECT_EQ(image->label_names, (std::vector<std::string>{"Alpha"}));
}

enum class Storage { Plain, CaptureOff, CaptureOn };

const char* storage_name(Storage storage) {
  switch (storage) {
    case Storage::Plain: return "plain";
    case Storage::CaptureOff: return "recording_capture_off";
    case Storage::CaptureOn: return "recording_capture_on";
  }
  // Reached only by a value outside the three enumerators.
  return "unknown";
}

void PrintTo(Storage storage, std::ostream* os) { *os << storage_name(storage); }

class CapturedRecords : public ::testing::TestWithParam<Storage> {};

TEST_P(CapturedRecords, AreLoggedOnlyOnARecordingWrapperWithCaptureOn) {
  GraphBackend backend;
  // The plain case keeps the bare backend. The calls that take the backend also accept it, while
  // those that take the wrapper itself come only after the plain case has returned.
  if (GetParam() != Storage::Plain) wrap_for_capture(backend);
  if (GetParam() == Storage::CaptureOn) outer(backend).capture_on = true;
  capture_payload(backend, IndexDeclarationChange{"Person", {"b", "a"}, true, IndexDeclarationKind::Composite});
  capture_node_identity(backend, Value::int64(1), kFunction, 0, true);
  if (GetParam() == Storage::Plain) {
    // A storage that records nothing stays unwrapped and unchanged: capturing neither wraps it nor writes.
    EXPECT_EQ(backend.recording(), nullptr);
    EXPECT_EQ(storage_node_count(backend), 0u);
    EXPECT_EQ(storage_edge_count(backend), 0u);
    return;
  }
  const std::vector<std::uint8_t> payload{1, 2, 3};
  capture_keyed_payload(outer(backend), payload, payload);
  capture_edge_embedding_record(outer(backend), std::make_shared<OpaqueRecord>());
  const RecordingBackend& recording = *backend.recording();
  // A wrapper without capture drops all four records, so its log is still empty.
  if (GetParam() == Storage::CaptureOff) {
    EXPECT_TRUE(recording.capture_log.empty());
    return;
  }
  // One event for each of the four calls, in call order; the positions opened below rely on it.
  ASSERT_EQ(kinds(recording), (std::vector<std::uint8_t>{5, 6, 8, 9}));
  const auto& declared = std::get<IndexDeclarationChange>(std::get<PayloadEvent>(recording.capture_log[0]).payload);
  // A composite index keeps its properties in the declared order: b stays before a and is not
  // sorted.
  EXPECT_EQ(declared.properties, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(std::get<KeyedPayloadEvent>(recording.capture_log[2]).payload, payload);
}

INSTANTIATE_TEST_SUITE_P(Storages, CapturedRecords,
                         ::testing::Values(Storage::Plain, Storage::CaptureOff, Storage::CaptureOn),
                         [](const auto& info) { return std::string(storage_name(info.param)); });

}  // namespace
}  // namespace tessel::graph::storage
