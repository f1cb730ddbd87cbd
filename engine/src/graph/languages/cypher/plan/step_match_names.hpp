#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/plan/match_slots.hpp"

// The slot names of the patterns a kept MATCH or OPTIONAL MATCH runs, made once when its plan is final and kept
// with the step: the MATCH operator reads them on every run of the plan and every row, instead of making them
// from the patterns each time the clause runs. A cached plan keeps them with its steps.
namespace tessel::graph::languages::cypher {

struct PlanStep;

class StepMatchNames {
 public:
  // Of the patterns of the match `clause` holds. Precondition: `clause` is a MATCH or an OPTIONAL MATCH.
  explicit StepMatchNames(std::shared_ptr<const Clause> clause);
  StepMatchNames(const StepMatchNames&) = delete;
  StepMatchNames& operator=(const StepMatchNames&) = delete;

  // The names of `patterns[j]` when `patterns` are the very patterns these were made from; none for any other
  // patterns (a match an operator made, a fused step's own copy, a clause a pass planned after these were made),
  // whose operator then makes its own.
  const MatchNames* of(const std::vector<Pattern>& patterns, std::size_t j) const {
    return &patterns == patterns_ ? &names_[j] : nullptr;
  }

 private:
  // Holds the patterns the names view, and with them the address `of` knows them by: no other patterns can
  // take that address while this lives.
  std::shared_ptr<const Clause> clause_;
  const std::vector<Pattern>* patterns_ = nullptr;
  std::vector<MatchNames> names_;  // by pattern
};

// Sets `match_names` on every step of the list that keeps a MATCH or an OPTIONAL MATCH, and drops it from every
// other, once the list is final: the planner does it for the steps of each statement, CALL { } body and
// set-operation arm it plans, after its last pass. A step without them runs as well, making its own on each run.
void decide_match_names(std::vector<PlanStep>& steps);

}  // namespace tessel::graph::languages::cypher
