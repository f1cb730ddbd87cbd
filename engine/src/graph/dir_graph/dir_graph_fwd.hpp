#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tessel::graph::storage {
// The key of a graph name (`names/interner.hpp`).
struct InternedKey;
}

namespace tessel::graph::dir_graph {

// For headers that only pass the graph container around, or name its node ids; `dir_graph.hpp` has its
// definition, and a unit that calls its members includes that one.
class DirGraph;
// Readers share one record; a writer takes it with `make_mut`, which copies it when another holder exists.
using SharedGraph = std::shared_ptr<DirGraph>;

// Exclusive access for writing: a record shared with another holder is copied first (the copy keeps the
// instance number and generation); then every uniquely owned tail of index layers is folded together.
DirGraph& make_mut(SharedGraph& graph);
// The graph taken for writing: `make_mut`, then the deferred index builds when they are pending, then the
// generation raised by one.
DirGraph& graph_mut(SharedGraph& graph);
// The duplicate-id warnings a statement collects (`duplicate_ids.hpp`), passed to the index builds it causes.
class DuplicateIdCollector;
// What a statement's rollback puts back of the container beside the storage's journal (`statement_journal.hpp`).
struct StatementImage;

// A node's slot in the storage, as the indexes and the writers name it.
using NodeIndex = std::uint32_t;
// Node indices in the order writers appended them; neither sorted nor free of repeats.
using NodeList = std::vector<NodeIndex>;
using storage::InternedKey;

}  // namespace tessel::graph::dir_graph
