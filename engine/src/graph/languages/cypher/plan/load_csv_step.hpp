#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/plan/logical_steps.hpp"

// The step the planner keeps of a LOAD CSV, as a record of the plan's own: where the file is, the name each
// record is bound to, whether the first line names the fields and what ends a field. Made like the other
// records (logical_steps.hpp): it refers to the clause's parts where the statement holds them.
namespace tessel::graph::languages::cypher {

// What a kept LOAD CSV reads: the expression giving the file's path or URL, the name each record is bound to,
// whether the first line names the fields (a record is then a map of them, else a list), and the byte that ends
// a field where one is written (none: a comma).
struct LoadCsvParts {
  const Expression& source;
  const std::string& variable;
  bool with_headers;
  std::optional<std::uint8_t> field_terminator;
};

// Invariant: `source_` and `variable_` point into what `holder()` keeps alive.
class LoadCsvStep : public HeldRecord {
 public:
  // The load a clause writes; `holder` keeps `clause` alive. `as_written` as for a match.
  LoadCsvStep(std::shared_ptr<const void> holder, const LoadCsvClause& clause, bool as_written)
      : HeldRecord(std::move(holder), as_written),
        source_(&clause.source),
        variable_(&clause.variable),
        field_terminator_(clause.field_terminator),
        with_headers_(clause.with_headers) {}
  LoadCsvParts parts() const { return LoadCsvParts{*source_, *variable_, with_headers_, field_terminator_}; }
  bool operator==(const LoadCsvStep& other) const;

 private:
  const Expression* source_ = nullptr;
  const std::string* variable_ = nullptr;
  std::optional<std::uint8_t> field_terminator_;
  bool with_headers_ = false;
};

// A kept LOAD CSV.
using KeptLoadCsv = KeptRecord<LoadCsvStep, LoadCsvParts>;

// The LOAD CSV clause the step stands for, made anew.
Clause clause_of(const LoadCsvStep& step);

}  // namespace tessel::graph::languages::cypher
