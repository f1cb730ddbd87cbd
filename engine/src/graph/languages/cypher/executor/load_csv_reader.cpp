/*
 * Turns an opened CSV file into Cypher rows, or into raw record batches that become rows later.
 * Opening reads the header once and works out a sorted, duplicate-free list of names with field
 * positions; map building and name lookup both lean on that order. Both batch loops pull records
 * through one helper, which counts them and words the read failures. Both routes then build rows
 * with the same template, so a row comes out alike whichever way its record travelled.
 */
#include "graph/languages/cypher/executor/load_csv_reader.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "datatypes/prop_map.hpp"

namespace tessel::graph::languages::cypher::executor {

namespace {

// Only the text is looked at, so an empty field becomes Null and never an empty string.
Value field_value(std::string_view field) { return field.empty() ? Value::null() : Value::string(std::string(field)); }

// The header's names in key order with the field each takes; of repeated names the last field.
std::vector<std::pair<std::string, std::size_t>> map_fields_of(const std::vector<std::string>& headers) {
  std::vector<std::pair<std::string, std::size_t>> fields;
  fields.reserve(headers.size());
  for (std::size_t i = 0; i < headers.size(); ++i) fields.emplace_back(headers[i], i);
  // The sort must be stable: repeated names stay in file order, which lets the loop below keep the
  // last one. Headers b, a, b sort to (a,1), (b,0), (b,2) and reduce to (a,1), (b,2).
  std::stable_sort(fields.begin(), fields.end(),
                   [](const auto& a, const auto& b) { return std::string_view(a.first) < std::string_view(b.first); });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (kept > 0 && fields[kept - 1].first == fields[i].first) {
      fields[kept - 1].second = fields[i].second;
    } else {
      // Skips moving an entry onto itself, which could empty its name.
      if (kept != i) fields[kept] = std::move(fields[i]);
      ++kept;
    }
  }
  // Cuts off the leftover tail, whose entries were merged or moved from.
  fields.resize(kept);
  return fields;
}

}  // namespace

std::expected<LoadCsvReader, std::string> load_csv_open(const LoadCsvParts& clause, LoadCsvFile file,
                                                        const codec::csv::CsvLimits& limits) {
  const std::string path = file.path();
  const int fd = file.release();
  struct stat status {};
  // A failed fstat or an empty file gives 0, which makes load_csv_records_ahead answer 0.
  const std::uint64_t file_bytes = ::fstat(fd, &status) == 0 && status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
  LoadCsvReader reader{codec::csv::CsvRecordReader(fd, clause.field_terminator.value_or(','), limits),
                       std::nullopt, clause.variable, path, 0, {}, file_bytes};
  if (clause.with_headers) {
    // The header is read straight from the record reader, not through next_record, so records_read
    // stays 0 and the row numbers in failures count data records from 1.
    auto read = reader.records.next();
    if (!read) return std::unexpected("LOAD CSV header read failed on " + path + ": " + read.error());
    if (!*read) return std::unexpected("LOAD CSV WITH HEADERS was given an empty file: " + path);
    std::vector<std::string> names;
    names.reserve(reader.records.field_count());
    for (std::size_t i = 0; i < reader.records.field_count(); ++i) names.emplace_back(reader.records.field(i));
    // Must come before the names are moved into the reader on the next line.
    reader.map_fields = map_fields_of(names);
    reader.headers = std::move(names);
  }
  return reader;
}

namespace {

// The row of one record: its fields as the header's map, or as a list without a header. `field(i)` answers
// the record's field i for every i below `count`.
template <typename Field>
ResultRow record_row(const LoadCsvReader& reader, std::size_t count, const Field& field) {
  Value value;
  // The presence of a header picks the map form. With map_fields (a,1), (b,2), the two-field
  // record x,y becomes {a: 'y', b: null}.
  if (reader.headers) {
    datatypes::PropMap::Entries entries;
    entries.reserve(reader.map_fields.size());
    // Missing trailing fields read as null; fields past the last header have no name and are dropped.
    for (const auto& [name, i] : reader.map_fields)
      entries.emplace_back(name, i < count ? field_value(field(i)) : Value::null());
    // No sorting happens here: the entries are in key order and unique because map_fields is.
    value = Value::map(datatypes::PropMap::from_sorted_entries(std::move(entries)));
  } else {
    Value::List fields;
    fields.reserve(count);
    for (std::size_t i = 0; i < count; ++i) fields.push_back(field_value(field(i)));
    value = Value::list(std::move(fields));
  }
  ResultRow row;
  row.bind_value(reader.variable, std::move(value));
  return row;
}

// Reads the next record into the reader's record buffer: true when one was read, false at the end.
std::expected<bool, std::string> next_record(LoadCsvReader& reader) {
  auto read = reader.records.next();
  if (!read)
    return std::unexpected("LOAD CSV failed reading " + reader.path + " at row " +
                           std::to_string(reader.records_read + 1) + ": " + read.error());
  // Counted only after a successful read, so a failure names the record after the last good one:
  // with 4 read, the message says row 5.
  if (*read) ++reader.records_read;
  return *read;
}

}  // namespace

std::expected<std::vector<ResultRow>, std::string> load_csv_next_rows(LoadCsvReader& reader, std::size_t max_rows) {
  std::vector<ResultRow> rows;
  const codec::csv::CsvRecordReader& records = reader.records;
  while (rows.size() < max_rows) {
    auto read = next_record(reader);
    // A failure drops the rows already gathered in this call; the caller gets the error alone.
    if (!read) return std::unexpected(std::move(read.error()));
    if (!*read) break;
    rows.push_back(record_row(reader, records.field_count(), [&](std::size_t i) { return records.field(i); }));
  }
  return rows;
}

void LoadCsvRecords::push(const codec::csv::CsvRecordReader& records) {
  // Field ends arrive relative to their own record and are shifted to positions in the shared
  // buffer. With 5 bytes held, ends 1 and 3 are stored as 6 and 8, so the base must be taken
  // before the append.
  const std::size_t base = bytes_.size();
  bytes_.append(records.record_bytes());
  for (const std::size_t end : records.field_ends()) field_ends_.push_back(base + end);
  // Stores a running total of fields, not a byte position: records of 2 and 3 fields give 2 and 5.
  record_ends_.push_back(field_ends_.size());
}

std::expected<void, std::string> load_csv_next_records(LoadCsvReader& reader, std::size_t max_records,
                                                      LoadCsvRecords& out) {
  out.clear();
  while (out.size() < max_records) {
    auto read = next_record(reader);
    // Unlike load_csv_next_rows, the records read before the failure remain in `out`.
    if (!read) return std::unexpected(std::move(read.error()));
    if (!*read) break;
    out.push(reader.records);
  }
  return {};
}

std::uint64_t load_csv_records_ahead(const LoadCsvReader& reader) {
  const std::uint64_t taken = reader.records.bytes_taken();
  // These cases would otherwise divide by zero or wrap the unsigned subtraction below.
  if (reader.records_read == 0 || taken == 0 || reader.file_bytes <= taken) return 0;
  // At least 1, since the integer division can give 0. For 10000 bytes with 1000 taken by 10
  // records, the length is 100 and the answer is 90.
  const std::uint64_t bytes_per_record = std::max<std::uint64_t>(1, taken / reader.records_read);
  return (reader.file_bytes - taken) / bytes_per_record;
}

std::vector<ResultRow> load_csv_rows_of(const LoadCsvReader& reader, const LoadCsvRecords& records) {
  std::vector<ResultRow> rows;
  rows.reserve(records.size());
  for (std::size_t r = 0; r < records.size(); ++r)
    rows.push_back(record_row(reader, records.field_count(r), [&](std::size_t i) { return records.field(r, i); }));
  return rows;
}

std::optional<std::size_t> load_csv_field_of(const LoadCsvReader& reader, std::string_view name) {
  const auto& fields = reader.map_fields;
  // Binary search over the names in the byte order map_fields_of sorted them by. Without a header
  // the list is empty and nothing is found.
  const auto found = std::lower_bound(fields.begin(), fields.end(), name,
                                      [](const auto& entry, std::string_view wanted) { return entry.first < wanted; });
  if (found == fields.end() || found->first != name) return std::nullopt;
  // The position comes from the header, so a short record may not have it; compare it with the
  // record's field count before reading the field.
  return found->second;
}

}  // namespace tessel::graph::languages::cypher::executor
