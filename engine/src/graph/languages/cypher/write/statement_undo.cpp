#include "graph/languages/cypher/write/statement_undo.hpp"

#include <new>
#include <utility>

#include "graph/dir_graph/graph_lifetime.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/statement_journal.hpp"
#include "graph/mutation/ontology_write_guard.hpp"
#include "graph/schema/constraint_violation.hpp"

namespace tessel::graph::languages::cypher::write {

StatementUndo::StatementUndo(dir_graph::DirGraph& graph) : graph_(graph) {
  (void)dir_graph::take_graph_last_violation(graph);
  image_ = dir_graph::begin_statement_journal(graph);
  if (!image_) copy_ = dir_graph::shared_graph_copy(graph);
}

StatementUndo::~StatementUndo() {
  if (settled_) return;
  // Reached while an exception unwinds the statement: a rollback whose own report is refused memory must
  // not let that out of a destructor.
  try {
    (void)rollback();
  } catch (const std::bad_alloc&) {
  }
}

void StatementUndo::commit() {
  settled_ = true;
  // The saved handles would make the next writer of those parts copy them.
  if (!image_) return;
  image_.reset();
  dir_graph::end_statement_journal(graph_);
}

std::expected<void, error::EngineError> StatementUndo::rollback() {
  settled_ = true;
  if (copy_) {
    mutation::restore_graph(graph_, std::move(*copy_));
    copy_.reset();
    return {};
  }
  if (!image_) return {};
  auto replayed = dir_graph::roll_back_statement_journal(graph_, std::move(*image_));
  image_.reset();
  return replayed;
}

}  // namespace tessel::graph::languages::cypher::write
