#include "graph/storage/change_journal_keeping.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "graph/storage/backend_adds.hpp"
#include "graph/storage/backend_capabilities.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/backend_writes.hpp"
#include "storage_kinds.hpp"
#include "storage_test_keys.hpp"

namespace tessel::graph::storage {
namespace {

using testing::kCalls;
using testing::kFile;

// Three nodes and one edge in four node slots and two edge slots (the last of each vacant).
GraphBackend journal_graph() {
  GraphBackend backend;
  NodeRecord file;
  file.node_type = kFile;
  const NodeIndex a = storage_add_node(backend, file);
  const NodeIndex b = storage_add_node(backend, file);
  storage_add_node(backend, file);
  const NodeIndex gone = storage_add_node(backend, file);
  storage_add_edge(backend, a, b, EdgeRecord{{}, kCalls});
  storage_remove_edge(backend, storage_add_edge(backend, b, gone, EdgeRecord{{}, kCalls}));
  storage_remove_node(backend, gone);
  return backend;
}

testing::MadeStorage journal_memory() { return testing::as_memory(journal_graph()); }
testing::MadeStorage journal_fork() { return testing::as_fork(journal_graph()); }
testing::MadeStorage journal_mapped() { return testing::as_mapped(journal_graph()); }
testing::MadeStorage journal_disk() { return testing::as_disk(journal_graph()); }

struct JournalCase {
  std::string name;
  std::function<testing::MadeStorage()> make;
  int wrappers;
  bool keeps;
};

void PrintTo(const JournalCase& c, std::ostream* out) { *out << c.name; }

class ChangeJournalKeeping : public ::testing::TestWithParam<JournalCase> {};

// A statement opens the journal once; what it writes is journalled from the slots the graph had handed out
// when it opened, and taken back whole by the rollback; the journal is off the storage while it is undone.
TEST_P(ChangeJournalKeeping, OpensJournalsAndTakesBack) {
  const JournalCase& c = GetParam();
  const testing::MadeStorage made = c.make();
  GraphBackend backend = testing::wrapped_in_recordings(made.backend, c.wrappers);
  EXPECT_FALSE(ChangeJournalRollback::take(backend).has_value());
  ASSERT_EQ(storage_open_change_journal(backend), c.keeps);
  EXPECT_EQ(storage_journals_changes(backend), c.keeps);
  EXPECT_FALSE(storage_open_change_journal(backend));

  NodeRecord file;
  file.node_type = kFile;
  const NodeIndex added = storage_add_node(backend, file);
  storage_add_edge(backend, 0, added, EdgeRecord{{}, kCalls});
  ASSERT_EQ(storage_node_count(backend), 4u);

  auto rollback = ChangeJournalRollback::take(backend);
  ASSERT_EQ(rollback.has_value(), c.keeps);
  if (!rollback) {
    // Nothing journalled, so nothing is taken back.
    storage_close_change_journal(backend);
    EXPECT_EQ(storage_node_count(backend), 4u);
    return;
  }
  EXPECT_FALSE(storage_journals_changes(backend));
  EXPECT_EQ(rollback->list().first_new_node_slot, 4u);
  EXPECT_EQ(rollback->list().first_new_edge_slot, 2u);
  ASSERT_FALSE(rollback->list().records.empty());
  for (auto it = rollback->list().records.rbegin(); it != rollback->list().records.rend(); ++it) {
    const auto undone = rollback->undo(*it);
    ASSERT_TRUE(undone.has_value()) << undone.error();
  }
  EXPECT_EQ(storage_node_count(backend), 3u);
  EXPECT_EQ(storage_edge_count(backend), 1u);
  EXPECT_FALSE(storage_journals_changes(backend));
  rollback->reopen_empty();
  EXPECT_TRUE(storage_journals_changes(backend));

  storage_close_change_journal(backend);
  EXPECT_FALSE(storage_journals_changes(backend));
  EXPECT_FALSE(ChangeJournalRollback::take(backend).has_value());
  EXPECT_TRUE(storage_open_change_journal(backend));
}

INSTANTIATE_TEST_SUITE_P(
    Storages, ChangeJournalKeeping,
    ::testing::Values(
        //          name             make      wrappers keeps
        JournalCase{"memory", journal_memory, 0, true},
        JournalCase{"wrapped_memory", journal_memory, 2, true},
        // A fork is folded into an in-memory graph, which keeps the journal.
        JournalCase{"fork", journal_fork, 0, true},
        JournalCase{"wrapped_fork", journal_fork, 1, true},
        JournalCase{"mapped", journal_mapped, 0, true},
        JournalCase{"wrapped_mapped", journal_mapped, 2, true},
        JournalCase{"disk", journal_disk, 0, false},
        JournalCase{"wrapped_disk", journal_disk, 2, false}),
    [](const ::testing::TestParamInfo<JournalCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::storage
