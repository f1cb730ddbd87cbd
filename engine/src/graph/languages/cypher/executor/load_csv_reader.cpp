#include "graph/languages/cypher/executor/load_csv_reader.hpp"

#include <algorithm>

#include "datatypes/prop_map.hpp"

namespace tessel::graph::languages::cypher::executor {

namespace {

Value field_value(std::string_view field) { return field.empty() ? Value::null() : Value::string(std::string(field)); }

// The header's names in key order with the field each takes; of repeated names the last field.
std::vector<std::pair<std::string, std::size_t>> map_fields_of(const std::vector<std::string>& headers) {
  std::vector<std::pair<std::string, std::size_t>> fields;
  fields.reserve(headers.size());
  for (std::size_t i = 0; i < headers.size(); ++i) fields.emplace_back(headers[i], i);
  std::stable_sort(fields.begin(), fields.end(),
                   [](const auto& a, const auto& b) { return std::string_view(a.first) < std::string_view(b.first); });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (kept > 0 && fields[kept - 1].first == fields[i].first) {
      fields[kept - 1].second = fields[i].second;
    } else {
      if (kept != i) fields[kept] = std::move(fields[i]);
      ++kept;
    }
  }
  fields.resize(kept);
  return fields;
}

}  // namespace

std::expected<LoadCsvReader, std::string> load_csv_open(const LoadCsvClause& clause, LoadCsvFile file,
                                                        const codec::csv::CsvLimits& limits) {
  const std::string path = file.path();
  LoadCsvReader reader{codec::csv::CsvRecordReader(file.release(), clause.field_terminator.value_or(','), limits),
                       std::nullopt, clause.variable, path, 0, {}};
  if (clause.with_headers) {
    auto read = reader.records.next();
    if (!read) return std::unexpected("LOAD CSV header read failed on " + path + ": " + read.error());
    if (!*read) return std::unexpected("LOAD CSV WITH HEADERS was given an empty file: " + path);
    std::vector<std::string> names;
    names.reserve(reader.records.field_count());
    for (std::size_t i = 0; i < reader.records.field_count(); ++i) names.emplace_back(reader.records.field(i));
    reader.map_fields = map_fields_of(names);
    reader.headers = std::move(names);
  }
  return reader;
}

std::expected<std::vector<ResultRow>, std::string> load_csv_next_rows(LoadCsvReader& reader, std::size_t max_rows) {
  std::vector<ResultRow> rows;
  codec::csv::CsvRecordReader& records = reader.records;
  while (rows.size() < max_rows) {
    auto read = records.next();
    if (!read)
      return std::unexpected("LOAD CSV failed reading " + reader.path + " at row " +
                             std::to_string(reader.records_read + 1) + ": " + read.error());
    if (!*read) break;
    ++reader.records_read;
    Value value;
    if (reader.headers) {
      datatypes::PropMap::Entries entries;
      entries.reserve(reader.map_fields.size());
      // Missing trailing fields read as null; fields past the last header have no name and are dropped.
      for (const auto& [name, i] : reader.map_fields)
        entries.emplace_back(name, i < records.field_count() ? field_value(records.field(i)) : Value::null());
      value = Value::map(datatypes::PropMap::from_sorted_entries(std::move(entries)));
    } else {
      Value::List fields;
      fields.reserve(records.field_count());
      for (std::size_t i = 0; i < records.field_count(); ++i) fields.push_back(field_value(records.field(i)));
      value = Value::list(std::move(fields));
    }
    ResultRow& row = rows.emplace_back();
    row.bind_value(reader.variable, std::move(value));
  }
  return rows;
}

}  // namespace tessel::graph::languages::cypher::executor
