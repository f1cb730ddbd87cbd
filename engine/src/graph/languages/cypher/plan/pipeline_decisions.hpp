#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the clause pipeline does around a step besides running it: which WHERE a MATCH takes as its filter, how
// many rows an UNWIND makes, which names a WITH carries past itself and where they are dropped, which names a
// WITH DISTINCT keeps for its WHERE. Decided for a list of steps once it is final and kept on the steps; the
// pipeline only reads it. It follows from the steps and their order alone (never from the graph or the
// parameters), so a cached plan keeps it with its steps.
namespace tessel::graph::languages::cypher {

struct Clause;
struct PlanStep;

struct PipelineDecisions {
  // A MATCH of one pattern with no WHERE or path assignment of its own takes the WHERE step right after it as
  // its filter, so rows the WHERE would drop are never made; that WHERE then does not run by itself.
  bool takes_next_where = false;
  // An UNWIND whose rows reach a literal LIMIT (a literal SKIP before it or not) through one-to-one WITH
  // projections only: the rows past SKIP + LIMIT are never kept, so it makes no more than this many.
  std::optional<std::uint64_t> unwind_row_cap;
  // A plain WITH carries these names (sorted) for the WHERE or ORDER BY right after it, although it does not
  // project them.
  std::vector<std::string> carried_names;
  // Set on the last WITH, WHERE, ORDER BY, SKIP or LIMIT that can read the names its WITH carried: they are
  // dropped from the rows once this step has run.
  std::vector<std::string> dropped_names;
  // A WITH DISTINCT whose WHERE reads names it does not output (the WITH neither aggregating nor expanding a
  // star): those names (sorted). Each row is filtered with the bindings it came from, before the duplicates are
  // dropped.
  std::vector<std::string> distinct_filter_names;
  bool empty() const {
    return !takes_next_where && !unwind_row_cap && carried_names.empty() && dropped_names.empty() &&
           distinct_filter_names.empty();
  }
};

// What a step with no decision reads.
inline const PipelineDecisions kNothingDecided{};

// Sets `decided_pipeline` on every step of the list, once the list is final: the planner does it once for the
// steps of each statement, CALL { } body and set-operation arm it plans, after its last pass. A step that ran
// undecided would run as if nothing were decided around it (a WITH carrying no name for the ORDER BY after it).
void decide_pipeline(std::vector<PlanStep>& steps);

// The steps of clauses that no pass planned, with their choices decided: a CALL { } body or an arm that runs as
// it was written.
std::vector<PlanStep> steps_as_written(const std::vector<Clause>& clauses);

}  // namespace tessel::graph::languages::cypher
