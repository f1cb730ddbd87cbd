#include "graph/languages/cypher/executor/operators/match/match_stream.hpp"

#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/where_test_eval.hpp"
#include "graph/languages/cypher/executor/record_release.hpp"
#include "graph/languages/cypher/executor/operators/match/match_clause.hpp"

namespace tessel::graph::languages::cypher::statement {

MatchRowStream::MatchRowStream(const executor::CypherExecutor& ex, const Pattern& pattern,
                               executor::expression::StepWhere predicate, PatternHints hints,
                               const MatchNames* planned_names)
    : ex_(&ex),
      predicate_(predicate),
      bound_predicate_(predicate ? executor::expression::bind_where(ex, predicate) : executor::expression::BoundReads()),
      matcher_(pattern::matcher_for_row(ex, empty_row_, "MATCH expansion")),
      slices_(matcher_, pattern),
      names_(planned_names != nullptr ? planned_names : &own_names_.emplace(pattern)),
      writer_(*names_, planned_names != nullptr ? MatchRowWriter::Names::KeptByThePlan : MatchRowWriter::Names::OfTheCall) {
  // The stream opens a statement and its consumer folds each row into owned values before the next pull:
  // nothing above the stream refers into a record between pulls.
  matcher_.release = ex.record_release;
  matcher_.pattern_hints = hints;
  matcher_.element_slots = names_->slots();
  writer_.aim(row_);
}

executor::Outcome<const executor::ResultRow*> MatchRowStream::next() {
  while (!finished_) {
    // The pending matches and the row handed out before hold node and edge numbers alone.
    if (ex_->record_release != nullptr) ex_->record_release->at_release_point();
    if (pending_position_ >= pending_.size()) {
      pending_position_ = 0;
      auto more = slices_.next_slice(pending_);
      if (!more) {
        finished_ = true;
        return executor::fail(std::move(more.error()));
      }
      if (!*more) finished_ = true;
      continue;
    }
    if (auto ok = executor::check_deadline_periodic(*ex_, step_++); !ok) {
      finished_ = true;
      return executor::fail(std::move(ok.error()));
    }
    // The row's lists keep their capacity from pull to pull.
    row_.node_bindings.clear();
    row_.edge_bindings.clear();
    row_.path_bindings.clear();
    row_.projected.clear();
    writer_.write(pending_[pending_position_++], row_, ex_->identity_tracker);
    if (predicate_) {
      const executor::expression::BoundReadScope scope(&bound_predicate_);
      auto truth = executor::expression::evaluate_where(*ex_, predicate_, row_);
      if (!truth) {
        finished_ = true;
        return executor::fail(std::move(truth.error()));
      }
      if (*truth != true) continue;
    }
    return &row_;
  }
  return static_cast<const executor::ResultRow*>(nullptr);
}

}  // namespace tessel::graph::languages::cypher::statement
