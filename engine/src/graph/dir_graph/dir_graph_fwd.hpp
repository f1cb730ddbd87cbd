#pragma once

#include <memory>

namespace tessel::graph::dir_graph {

// For headers that only pass the graph container around; `dir_graph.hpp` has its definition.
class DirGraph;
// Readers share one record; a writer takes it with `make_mut`, which copies it when another holder exists.
using SharedGraph = std::shared_ptr<DirGraph>;
// The duplicate-id warnings a statement collects (`duplicate_ids.hpp`), passed to the index builds it causes.
class DuplicateIdCollector;
// What a statement's rollback puts back of the container beside the storage's journal (`statement_journal.hpp`).
struct StatementImage;

}  // namespace tessel::graph::dir_graph
