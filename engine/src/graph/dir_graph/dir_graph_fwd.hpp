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
