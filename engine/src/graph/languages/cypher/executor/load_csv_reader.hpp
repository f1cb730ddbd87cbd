#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codec/csv/csv_record_reader.hpp"
#include "graph/languages/cypher/executor/load_csv_source.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"

// An open LOAD CSV source: the file's records turned into rows that bind the clause's variable, a batch at a
// time. Only the rows of the current batch are held, besides the header names and the reader's buffer.
namespace tessel::graph::languages::cypher::executor {

struct LoadCsvReader {
  codec::csv::CsvRecordReader records;
  // Present only for WITH HEADERS: the first record's fields in order, empty or repeated names included.
  std::optional<std::vector<std::string>> headers;
  std::string variable;
  std::string path;
  // Data records read so far; the header record is not one.
  std::uint64_t records_read = 0;
  // The names a record's map holds, in the map's key order, each with the field it takes: of repeated names
  // the last field wins, as it would in a map built field by field. Worked out once from the header, so no
  // record sorts its own keys.
  std::vector<std::pair<std::string, std::size_t>> map_fields;
};

// Reads the opened file as the clause asks (its delimiter, its header row).
std::expected<LoadCsvReader, std::string> load_csv_open(const LoadCsvClause& clause, LoadCsvFile file,
                                                        const codec::csv::CsvLimits& limits);

// The next rows of the file in file order, at most `max_rows`; none once the file is exhausted.
std::expected<std::vector<ResultRow>, std::string> load_csv_next_rows(LoadCsvReader& reader, std::size_t max_rows);

}  // namespace tessel::graph::languages::cypher::executor
