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
#include "graph/languages/cypher/plan/load_csv_step.hpp"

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
  // The file's length when it was opened; 0 when it could not be told.
  std::uint64_t file_bytes = 0;
};

// Reads the opened file as the clause asks (its delimiter, its header row).
std::expected<LoadCsvReader, std::string> load_csv_open(const LoadCsvParts& clause, LoadCsvFile file,
                                                        const codec::csv::CsvLimits& limits);

// The next rows of the file in file order, at most `max_rows`; none once the file is exhausted.
std::expected<std::vector<ResultRow>, std::string> load_csv_next_rows(LoadCsvReader& reader, std::size_t max_rows);

// A batch of the file's records as read, before any becomes a row: the fields' bytes back to back. A reader
// that needs only a field or two of each record reads them from here without building a row of values.
class LoadCsvRecords {
 public:
  std::size_t size() const noexcept { return record_ends_.size(); }
  bool empty() const noexcept { return record_ends_.empty(); }
  std::size_t field_count(std::size_t record) const noexcept {
    return record_ends_[record] - (record == 0 ? 0 : record_ends_[record - 1]);
  }
  // Field `i` of `record`; `i` must be below the record's field count.
  std::string_view field(std::size_t record, std::size_t i) const noexcept {
    const std::size_t at = (record == 0 ? 0 : record_ends_[record - 1]) + i;
    const std::size_t begin = at == 0 ? 0 : field_ends_[at - 1];
    return std::string_view(bytes_).substr(begin, field_ends_[at] - begin);
  }
  // The bytes of `record`'s fields.
  std::size_t record_bytes(std::size_t record) const noexcept {
    const std::size_t first = record == 0 ? 0 : record_ends_[record - 1];
    const std::size_t begin = first == 0 ? 0 : field_ends_[first - 1];
    const std::size_t end = record_ends_[record] == 0 ? 0 : field_ends_[record_ends_[record] - 1];
    return end - begin;
  }
  void clear() noexcept {
    bytes_.clear();
    field_ends_.clear();
    record_ends_.clear();
  }
  // Appends the record `records` read last.
  void push(const codec::csv::CsvRecordReader& records);

 private:
  std::string bytes_;
  // Where each field ends in `bytes_`, and where each record's fields end in `field_ends_`.
  std::vector<std::size_t> field_ends_;
  std::vector<std::size_t> record_ends_;
};

// The next records of the file in file order into `out` (cleared first), at most `max_records`; `out` stays
// empty once the file is exhausted. The failures are those of `load_csv_next_rows`.
std::expected<void, std::string> load_csv_next_records(LoadCsvReader& reader, std::size_t max_records,
                                                      LoadCsvRecords& out);

// About how many records the file holds past those read so far, at the length of those: a hint for making
// room ahead, never a count. 0 before the first record and once the file's length is reached.
std::uint64_t load_csv_records_ahead(const LoadCsvReader& reader);

// The rows `load_csv_next_rows` would have made of `records`, in their order. Reads only what the reader's
// header fixed, so it may run while another thread reads the file on.
std::vector<ResultRow> load_csv_rows_of(const LoadCsvReader& reader, const LoadCsvRecords& records);

// The field a record's map takes under `name`, when the header names it.
std::optional<std::size_t> load_csv_field_of(const LoadCsvReader& reader, std::string_view name);

}  // namespace tessel::graph::languages::cypher::executor
