#pragma once

#include <expected>
#include <memory>
#include <optional>

#include "error/engine_error.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

// What a writing statement needs to leave no trace when it fails. On the in-memory storage the container
// journals the statement (`dir_graph::begin_statement_journal`); a storage without a journal is copied whole
// (shared until the first write copies it) and put back.
namespace tessel::graph::languages::cypher::write {

class StatementUndo {
 public:
  // Starts the journal (or takes the copy) and empties the last-violation slot.
  explicit StatementUndo(dir_graph::DirGraph& graph);
  StatementUndo(const StatementUndo&) = delete;
  StatementUndo& operator=(const StatementUndo&) = delete;
  // A statement neither committed nor rolled back is rolled back; a fault of that rollback has no caller
  // left to hear it.
  ~StatementUndo();

  // Keeps every change and stops journalling.
  void commit();
  // Puts the graph back as it was when the statement began, keeping the last violation (why it failed). A
  // journal that cannot be undone whole answers an Internal error: the graph then holds part of the
  // statement's changes, which the caller must report in place of the statement's own failure.
  std::expected<void, error::EngineError> rollback();

 private:
  dir_graph::DirGraph& graph_;
  bool settled_ = false;
  // Exactly one is set until the statement settles: the journal's saved bookkeeping, or the whole copy.
  std::unique_ptr<dir_graph::StatementImage> image_;
  // Held by this undo alone.
  dir_graph::SharedGraph copy_;
};

}  // namespace tessel::graph::languages::cypher::write
