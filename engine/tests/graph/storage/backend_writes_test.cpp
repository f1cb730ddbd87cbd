/*
 * Checks removals and title and property writes on a graph where one node keeps its data in a
 * column store and the other in its own record. The fixture builds that graph; each test then
 * opens a change journal, wraps the backend for capture, or does neither, and performs the write.
 * Results are checked in the graph and, where one is in use, in the journal or capture log,
 * reduced to lists of kind numbers so that order and count are compared at once. The journal must
 * be open, or the wrapper in place, before the write that is to be seen.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/storage/backend_adds.hpp"
#include "graph/storage/memory_graph.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/capture_wrap.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/node_view.hpp"
#include "graph/storage/recording_backend.hpp"
#include "storage_test_keys.hpp"

namespace tessel::graph::storage {
namespace {

using datatypes::Value;
using testing::kA;
using testing::kCalls;
using testing::kItem;

// No column store is registered for this type, so its node holds id, title and properties itself.
constexpr InternedKey kDoc = InternedKey::from_name("Doc");

// One column-backed Item (row 0: a = 1, title "first") and one Doc with its own map, joined by an edge and
// a self-loop on the Item.
class BackendWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    StringInterner names;
    names.intern("a");
    auto store = std::make_shared<column_store::ColumnStore>(
        column_store::ColumnStore::create(std::make_shared<column_store::TypeSchema>(), {}, names));
    // One id, one title and one row are pushed, and together they form row 0, the row the Item
    // node refers to below.
    store->push_id(Value::int64(1));
    store->push_title(Value::string("first"));
    const column_store::RowProperties row{{kA.value, Value::int64(1)}};
    store->push_row(row);
    storage_register_column_store(backend, kItem, store);
    // The record's own id and title stay null because the store holds them; code that reads only
    // the record would see neither.
    item = storage_add_node(backend, NodeRecord{Value::null(), Value::null(), kItem, ColumnRow{0}});
    PropertyMap own;
    own.emplace(kA, Value::int64(2));
    doc = storage_add_node(backend, NodeRecord{Value::string("d"), Value::string("doc"), kDoc, std::move(own)});
    // This becomes edge 0 and the self-loop edge 1; later tests remove edge 0 by number.
    storage_add_edge(backend, item, doc, EdgeRecord{{}, kCalls});
    storage_add_edge(backend, item, item, EdgeRecord{{}, kCalls});
  }

  // Needs a journal that was opened earlier in the test, since the returned pointer is
  // dereferenced directly.
  std::vector<std::uint8_t> record_kinds() {
    std::vector<std::uint8_t> out;
    for (const ChangeRecord& record : storage_change_records_mut(backend)->records) out.push_back(change_record_kind(record));
    return out;
  }
  // Needs a backend already wrapped for capture, for the same reason.
  std::vector<std::uint8_t> event_kinds() {
    std::vector<std::uint8_t> out;
    for (const CaptureEvent& event : backend.recording()->capture_log) out.push_back(capture_event_kind(event));
    return out;
  }

  // GoogleTest constructs a new fixture for each test, so no journal, wrapper or removal carries
  // over.
  GraphBackend backend;
  NodeIndex item = 0;
  NodeIndex doc = 0;
};

TEST_F(BackendWrites, ColumnNodeRemovalJournalsEdgesThenNodeThenAbsentRow) {
  // Opened after SetUp has run, so the adds made there are not in the journal.
  backend.memory_graph_for_write()->change_records.emplace();
  const auto removed = storage_remove_node(backend, item);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->column_row()->row, 0u);
  // The self-loop goes once; then the node, then its row's absent mark.
  EXPECT_EQ(record_kinds(), (std::vector<std::uint8_t>{5, 5, 2, 25}));
  EXPECT_TRUE(storage_column_store(backend, kItem)->row_is_absent(0));
  EXPECT_EQ(storage_edge_count(backend), 0u);
  // A second removal gives none and journals nothing.
  EXPECT_FALSE(storage_remove_node(backend, item));
  // Edge 0 ended at the item and went with it, so there is nothing left to remove.
  EXPECT_FALSE(storage_remove_edge(backend, 0));
  EXPECT_EQ(record_kinds().size(), 4u);
}

TEST_F(BackendWrites, TitlesGoWhereTheNodeKeepsThem) {
  backend.memory_graph_for_write()->change_records.emplace();
  storage_set_node_title(backend, item, Value::string("second"));
  storage_set_node_title(backend, doc, Value::string("renamed"));
  // The column-backed record itself is left as it was; its title lives in the store.
  EXPECT_TRUE(storage_node_record(backend, item)->title().is_null());
  EXPECT_EQ(storage_node_title(backend, item), Value::string("second"));
  EXPECT_EQ(storage_node_title(backend, doc), Value::string("renamed"));
  // The entries follow the order of the calls: 24 for the title in the column store, 1 for the one
  // in the Doc's record.
  EXPECT_EQ(record_kinds(), (std::vector<std::uint8_t>{24, 1}));
  // Entry 0 belongs to the Item's title. It must carry the earlier value "first", as the store
  // itself already holds "second".
  const auto& old = std::get<ColumnTitleBefore>(storage_change_records_mut(backend)->records[0]);
  ASSERT_NE(old.old_title, nullptr);
  EXPECT_EQ(*old.old_title, Value::string("first"));
}

TEST_F(BackendWrites, PropertyRemovalReturnsTheOldValueOnce) {
  // The same steps run against the column row and against the node's own map, which must behave
  // alike to the caller.
  for (NodeIndex node : {item, doc}) {
    const auto old = storage_remove_node_property(backend, node, kA);
    ASSERT_TRUE(old);
    // The second removal finds nothing, so a caller can tell a real removal from a repeated one.
    EXPECT_FALSE(storage_remove_node_property(backend, node, kA));
    EXPECT_FALSE(storage_node_property(backend, node, kA));
  }
  // This key was never set on the node, and that gives none as well.
  EXPECT_FALSE(storage_remove_node_property(backend, item, InternedKey::from_name("missing")));
}

TEST_F(BackendWrites, SharedGraphIsCopiedBeforeARemoval) {
  // The copy shares the graph, so the removal below has to separate the two first. Otherwise the
  // other holder would lose the Doc and also edge 0, which ends at it.
  const GraphBackend other = backend;
  storage_remove_node(backend, doc);
  EXPECT_EQ(storage_node_count(backend), 1u);
  EXPECT_EQ(storage_node_count(other), 2u);
  EXPECT_EQ(storage_edge_count(other), 2u);
}

TEST_F(BackendWrites, RecordingLogsOneNodeRemovedEventAndNoEdgeEvents) {
  // The journal is started on the memory graph before the wrapper goes around it; afterwards it is
  // still read through the wrapped backend.
  backend.memory_graph_for_write()->change_records.emplace();
  wrap_for_capture(backend);
  ASSERT_TRUE(storage_remove_node(backend, item));
  // One event stands for the whole removal, while the journal for the same call holds four
  // records: two edges, the node and its row.
  EXPECT_EQ(event_kinds(), (std::vector<std::uint8_t>{1}));
  const auto& event = std::get<NodeRemovedEvent>(backend.recording()->capture_log[0]);
  // The id 1 comes from the column row, since the record's own id is null. The event still carries
  // it although the removal has marked that row absent.
  EXPECT_EQ(event.id, Value::int64(1));
  EXPECT_EQ(event.node_type, kItem);
  EXPECT_EQ(record_kinds(), (std::vector<std::uint8_t>{5, 5, 2, 25}));
}

TEST_F(BackendWrites, RecordingWithCaptureOnImagesParallelEdgesFirst) {
  wrap_for_capture(backend);
  // Set on the wrapper after wrapping; the preceding test leaves it alone and gets the removal
  // event without any images.
  backend.recording_for_write()->capture_on = true;
  ASSERT_TRUE(storage_remove_node(backend, item));
  // One parallel-edge image per distinct edge (the self-loop once), then the removal.
  EXPECT_EQ(event_kinds(), (std::vector<std::uint8_t>{7, 7, 1}));
}

TEST_F(BackendWrites, RecordingLogsAnEdgeRemovalWithBothEndpoints) {
  wrap_for_capture(backend);
  ASSERT_TRUE(storage_remove_edge(backend, 0));
  // The repeated removal fails and must not log, which is why exactly one event is expected next.
  EXPECT_FALSE(storage_remove_edge(backend, 0));
  ASSERT_EQ(event_kinds(), (std::vector<std::uint8_t>{3}));
  const auto& event = std::get<EdgeRemovedEvent>(backend.recording()->capture_log[0]);
  // Each endpoint's id is found where that node keeps it: 1 in the Item's column row, "d" in the
  // Doc's record.
  EXPECT_EQ(event.source_id, Value::int64(1));
  EXPECT_EQ(event.target_id, Value::string("d"));
  EXPECT_EQ(event.connection_type, kCalls);
  EXPECT_EQ(event.source_type, kItem);
  EXPECT_EQ(event.target_type, kDoc);
  // This test does not set capture_on, and the event comes without an image.
  EXPECT_FALSE(event.image);
}

}  // namespace
}  // namespace tessel::graph::storage
