/*
 * Builds one small graph whose last node and edge slots are vacant, turns it into memory, fork,
 * mapped and disk storages, and compares what each capability query answers with a table of
 * expected values. The first suite puts some storages behind two recording wrappers, so a query
 * that stops at the outer wrapper shows up as a wrong answer. The second suite brings a backend
 * into a given state first (journal started, wrapped, images asked for) and then asks what it
 * keeps. The factories connect the two halves: the rows hold functions, and each test body calls
 * its row's function to get a storage of its own.
 */
#include "graph/storage/backend_capabilities.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "graph/storage/backend_adds.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/node_key_hash_home.hpp"
#include "storage_kinds.hpp"
#include "storage_test_keys.hpp"

namespace tessel::graph::storage {
namespace {

using testing::kCalls;
using testing::kFile;

// Four nodes and three edges, then the last node and the last edge removed: the live indices end below the
// slots handed out.
GraphBackend small_graph() {
  // A fresh backend hands out indices from 0, so the nodes get 0 to 3 and the edges 0 to 2.
  GraphBackend backend;
  NodeRecord file;
  file.node_type = kFile;
  const NodeIndex a = storage_add_node(backend, file);
  const NodeIndex b = storage_add_node(backend, file);
  storage_add_node(backend, file);
  const NodeIndex last = storage_add_node(backend, file);
  storage_add_edge(backend, a, b, EdgeRecord{{}, kCalls});
  storage_add_edge(backend, b, a, EdgeRecord{{}, kCalls});
  const EdgeIndex removed = storage_add_edge(backend, a, last, EdgeRecord{{}, kCalls});
  // The edge goes by its own call before its endpoint does, so the node removal finds no incident
  // edge left. Live nodes are then 0 to 2 in four slots, live edges 0 and 1 in three.
  storage_remove_edge(backend, removed);
  storage_remove_node(backend, last);
  return backend;
}

using Made = testing::MadeStorage;

// Every call builds the graph anew, so a case that writes to its storage cannot affect another
// case.
Made memory() { return testing::as_memory(small_graph()); }
Made forked() { return testing::as_fork(small_graph()); }
Made mapped() { return testing::as_mapped(small_graph()); }
Made disk() { return testing::as_disk(small_graph()); }

// One row of the first suite. Rows are filled by position and nearly all members are bool, so a
// member added or moved here has to be matched in every row; a swapped pair would still compile.
struct CapabilityCase {
  std::string name;
  // Held as a function so that the storage is made inside the test body, not when the parameter
  // table is evaluated.
  std::function<Made()> make;
  // Wrapped twice in recording wrappers: every answer is the wrapped storage's.
  bool wrapped;
  // From here down, each member is the answer expected from one query in the test below.
  bool parallel;
  bool resident;
  bool columns_mapped;
  bool recounts;
  // Expects a non-null slots pointer, not a count.
  bool memory_slots;
  // Expects the returned optional to be filled; its contents are checked separately.
  bool key_hash_home;
  bool shared_in_place;
  bool directory_store;
  bool holds_files;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const CapabilityCase& c, std::ostream* out) { *out << c.name; }

class BackendCapabilities : public ::testing::TestWithParam<CapabilityCase> {};

TEST_P(BackendCapabilities, AnswerForTheStorageUnderTheWrappers) {
  const CapabilityCase& c = GetParam();
  Made made = c.make();
  // A copy, so that moving it into the wrappers leaves the handle in made as it was.
  GraphBackend backend = made.backend;
  if (c.wrapped) {
    // Each pass moves the current backend into a new wrapper and then assigns the result back, so
    // the second pass wraps the first wrapper.
    for (int i = 0; i < 2; ++i) backend = GraphBackend(std::make_shared<RecordingBackend>(std::move(backend)));
    // Without this check, a wrapped row whose wrapping had no effect would pass by repeating the
    // bare row.
    ASSERT_NE(backend.recording(), nullptr);
  }
  EXPECT_EQ(storage_reads_in_parallel(backend), c.parallel);
  EXPECT_EQ(storage_records_resident(backend), c.resident);
  EXPECT_EQ(storage_columns_mapped(backend), c.columns_mapped);
  EXPECT_EQ(storage_recounts_peer_arrays(backend), c.recounts);
  EXPECT_EQ(storage_records_shared_in_place(backend), c.shared_in_place);
  EXPECT_EQ(storage_directory_is_store(backend), c.directory_store);
  EXPECT_EQ(storage_holds_files(backend), c.holds_files);
  const MemorySlots* slots = storage_memory_slots(backend);
  EXPECT_EQ(slots != nullptr, c.memory_slots);
  if (slots != nullptr) {
    // Four, although three nodes live: the slot vacated by the removed node still counts.
    EXPECT_EQ(slots->node_slot_count(), 4u);
  }
  // The memory and mapped rows expect a home, the fork and disk rows none. A mapped storage thus
  // has one while giving no memory slots.
  const auto home = storage_node_key_hash_home(backend);
  ASSERT_EQ(home.has_value(), c.key_hash_home);
  if (home) {
    EXPECT_EQ(home->nodes->node_slot_count(), 4u);
    EXPECT_NE(home->cache, nullptr);
  }
  // Below the bounds lies every live node and edge: one past the highest live index in memory, the
  // topology's slots on disk.
  const auto [nodes, edges] = storage_slot_bounds(backend);
  if (const DiskGraph* graph = backend.disk()) {
    EXPECT_EQ(nodes, graph->topology.node_slot_count());
    EXPECT_EQ(edges, graph->topology.edge_slot_count());
  } else {
    // The highest live node is 2 and the highest live edge is 1, so the bounds are 3 and 2, each
    // one below the 4 and 3 slots handed out.
    EXPECT_EQ(nodes, 3u);
    EXPECT_EQ(edges, 2u);
  }
}

// Each wrapped row repeats the nine answers of its bare row. The name becomes part of the test's
// name, so it must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Storages, BackendCapabilities,
    ::testing::Values(
        //       name         make   wrapped parallel resident mapped recounts slots hashes in-place dir   files
        CapabilityCase{"memory", memory, false, true, true, false, false, true, true, true, false, false},
        CapabilityCase{"wrapped_memory", memory, true, true, true, false, false, true, true, true, false, false},
        CapabilityCase{"fork", forked, false, true, true, false, false, false, false, false, false, false},
        CapabilityCase{"mapped", mapped, false, true, true, true, false, false, true, true, false, true},
        CapabilityCase{"wrapped_mapped", mapped, true, true, true, true, false, false, true, true, false, true},
        CapabilityCase{"disk", disk, false, false, false, false, true, false, false, false, true, true},
        CapabilityCase{"wrapped_disk", disk, true, false, false, false, true, false, false, false, true, true}),
    [](const ::testing::TestParamInfo<CapabilityCase>& info) { return info.param.name; });

// A statement's undo journal is kept by the in-memory graph, or by the fork's overlay; before-images by the
// recording wrapper when the change capture asks for them.
struct KeepingCase {
  std::string name;
  std::function<Made()> make;
  // The test starts the journal by hand on the storage itself, before any wrapper is put around
  // it.
  bool journal_started;
  bool wrapped;
  // Read only when wrapped is set, since the flag lives on the recording wrapper.
  bool images_asked;
  bool journals;
  bool keeps_images;
};

void PrintTo(const KeepingCase& c, std::ostream* out) { *out << c.name; }

class StorageChangeKeeping : public ::testing::TestWithParam<KeepingCase> {};

TEST_P(StorageChangeKeeping, AnswersWhatTheStorageKeeps) {
  const KeepingCase& c = GetParam();
  Made made = c.make();
  GraphBackend backend = made.backend;
  if (c.journal_started) {
    // A fork keeps its journal in the overlay, so the overlay is tried first; other storages use
    // the in-memory graph. No disk row sets journal_started, so the assertion below holds for the
    // rows given.
    if (std::shared_ptr<ForkOverlay>* fork = backend.fork_handle()) {
      (*fork)->change_records.emplace();
    } else {
      MemoryGraph* graph = backend.memory_graph_for_write();
      ASSERT_NE(graph, nullptr);
      graph->change_records.emplace();
    }
  }
  // Wrapping comes after the journal was started, so the journal query has to find it in the
  // storage below the wrapper.
  if (c.wrapped) {
    backend = GraphBackend(std::make_shared<RecordingBackend>(std::move(backend)));
    backend.recording_for_write()->enrich_images = c.images_asked;
  }
  // The two answers are independent: a bare memory graph in a statement journals but keeps no
  // images, and a recorded disk with images asked for does the reverse.
  EXPECT_EQ(storage_journals_changes(backend), c.journals);
  EXPECT_EQ(storage_keeps_before_images(backend), c.keeps_images);
}

INSTANTIATE_TEST_SUITE_P(
    Storages, StorageChangeKeeping,
    ::testing::Values(
        //          name                      make    journal wrapped images journals keeps
        KeepingCase{"memory_at_rest", memory, false, false, false, false, false},
        KeepingCase{"memory_in_a_statement", memory, true, false, false, true, false},
        KeepingCase{"fork_at_rest", forked, false, false, false, false, false},
        KeepingCase{"fork_in_a_statement", forked, true, false, false, true, false},
        KeepingCase{"mapped_in_a_statement", mapped, true, false, false, true, false},
        KeepingCase{"disk", disk, false, false, false, false, false},
        KeepingCase{"recorded_without_images", memory, false, true, false, false, false},
        KeepingCase{"recorded_with_images", memory, true, true, true, true, true},
        KeepingCase{"recorded_fork_in_a_statement", forked, true, true, true, true, true},
        KeepingCase{"recorded_disk_with_images", disk, false, true, true, false, true}),
    [](const ::testing::TestParamInfo<KeepingCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::storage
