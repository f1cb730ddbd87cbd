#include "graph/languages/cypher/plan/load_csv_step.hpp"

#include "graph/languages/cypher/parser/stack_guard.hpp"

// A load compares by what it reads, whoever holds the parts: the source nests as deep as the statement, so it
// compares and copies through the stack guard.
namespace tessel::graph::languages::cypher {

bool LoadCsvStep::operator==(const LoadCsvStep& other) const {
  return with_headers_ == other.with_headers_ && field_terminator_ == other.field_terminator_ &&
         *variable_ == *other.variable_ && (source_ == other.source_ || equal_with_stack_guard(*source_, *other.source_));
}

Clause clause_of(const LoadCsvStep& step) {
  return with_stack_guard<Clause>([&] {
    const LoadCsvParts parts = step.parts();
    return Clause(LoadCsvClause{parts.source, parts.variable, parts.with_headers, parts.field_terminator});
  });
}

}  // namespace tessel::graph::languages::cypher
