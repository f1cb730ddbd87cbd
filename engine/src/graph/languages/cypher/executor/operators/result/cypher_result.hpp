#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/executor/mutation_stats.hpp"
#include "graph/languages/cypher/executor/retrieval_diagnostics.hpp"
#include "graph/languages/cypher/parser/query_output_format.hpp"
#include "graph/languages/cypher/pattern/temporal_diagnostics.hpp"

// The result of one statement as callers read it: named columns and rows of values, with the warnings the
// statement produced and what a row limit cut. It holds values and small records only, so that a caller reads
// it without compiling the operators that made it.
namespace tessel::graph::languages::cypher::statement {

struct RowLimitRecord {
  std::uint64_t limit = 0;
  bool truncated = false;
  std::uint64_t total = 0;
};

struct CypherResult {
  std::vector<std::string> columns;
  std::vector<std::vector<datatypes::Value>> rows;
  std::vector<std::string> warnings;
  // How the statement's vector retrievals were answered, each decision once, in the order first made.
  std::vector<executor::RetrievalReport> retrieval;
  // The valid-time context the statement ran under; none without one.
  std::optional<pattern::TemporalDiagnostics> temporal;
  std::optional<RowLimitRecord> row_limit;
  bool writes = false;
  // Zero for a read statement.
  MutationStats counters;
  QueryOutputFormat output_format = QueryOutputFormat::Default;
  bool explain = false;
};

}  // namespace tessel::graph::languages::cypher::statement
