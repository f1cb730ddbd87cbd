#pragma once

#include <optional>
#include <string>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/expression/functions.hpp"
#include "graph/languages/cypher/executor/load_csv_reader.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// The node ingest at its plainest, `LOAD CSV WITH HEADERS ... AS r CREATE (:T {p: r.x, q: toInteger(r.y)})`,
// asks each record only for fields, some through a conversion. Such properties are read from the records as
// read, without a row or a map per record: a field's value is the one the record's map would hold under the
// column's name (null for an empty field, a field the record lacks or a column the header does not name; of
// repeated names the last field), and a conversion runs the very function body the call would run, found
// once, on that value. So each value, and each failure, is the one the general evaluation gives.
namespace tessel::graph::languages::cypher::statement {

// One property of the pattern: a column of the record, read as is or through a one-argument conversion.
struct RecordPropertyReading {
  std::string column;
  // The conversion's name in lower case, as the call passes it to its body; empty for the field as is.
  std::string conversion;
};

// The readings of `properties` in their order when each is a field of the records `source` reads with
// headers, or a conversion of one the statement's function table knows; none otherwise.
std::optional<std::vector<RecordPropertyReading>> record_property_readings(const executor::CypherExecutor& ex,
                                                                           const LoadCsvParts& source,
                                                                           const PropertyList& properties);

// The readings bound to one open file's header: evaluates a property of a record. One evaluator serves one
// thread at a time. It reads only what the header fixed and the records, and a conversion reads only its
// argument, never the graph: so it may run while another thread reads the file on or writes the graph.
class RecordPropertyValues {
 public:
  RecordPropertyValues(const executor::CypherExecutor& ex, const LoadCsvParts& source,
                       const std::vector<RecordPropertyReading>& readings, const executor::LoadCsvReader& reader);

  // Property `at` (a position in the readings) of `record`.
  executor::EvalResult value(const executor::LoadCsvRecords& records, std::size_t record, std::size_t at);

  // Every property of every record into `out`, record after record, each record's in the readings' order.
  void values_of(const executor::LoadCsvRecords& records, std::vector<executor::EvalResult>& out);

 private:
  struct Bound {
    // The field the column names, when the header names it.
    std::optional<std::size_t> field;
    const std::string* conversion = nullptr;
    executor::expression::ScalarFunctionBody body = nullptr;
  };

  const executor::CypherExecutor& ex_;
  std::vector<Bound> bound_;
  // A conversion's one argument: the record variable, bound in `argument_row_` to the field's value.
  std::vector<Expression> argument_;
  executor::ResultRow argument_row_;
  std::string variable_;
};

}  // namespace tessel::graph::languages::cypher::statement
