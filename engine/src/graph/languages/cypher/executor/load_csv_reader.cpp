#include "graph/languages/cypher/executor/load_csv_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "datatypes/prop_map.hpp"
#include "error/io_error.hpp"

namespace tessel::graph::languages::cypher::executor {

namespace {

std::expected<int, std::string> open_regular_file(const std::string& path) {
  const auto refuse = [&path](const std::string& why) { return std::unexpected("LOAD CSV cannot open " + path + ": " + why); };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return refuse(error::IoError::from_errno(errno).message);
  struct stat info {};
  std::string why;
  if (::fstat(fd, &info) != 0) why = error::IoError::from_errno(errno).message;
  else if (!S_ISREG(info.st_mode)) why = "not a regular file";
  if (!why.empty()) {
    ::close(fd);
    return refuse(why);
  }
  return fd;
}

Value field_value(std::string_view field) { return field.empty() ? Value::null() : Value::string(std::string(field)); }

}  // namespace

std::expected<LoadCsvReader, std::string> load_csv_open(const LoadCsvClause& clause, const std::string& path,
                                                        const codec::csv::CsvLimits& limits) {
  auto fd = open_regular_file(path);
  if (!fd) return std::unexpected(std::move(fd.error()));
  LoadCsvReader reader{codec::csv::CsvRecordReader(*fd, clause.field_terminator.value_or(','), limits), std::nullopt,
                       clause.variable, path, 0};
  if (clause.with_headers) {
    auto read = reader.records.next();
    if (!read) return std::unexpected("LOAD CSV header read failed on " + path + ": " + read.error());
    if (!*read) return std::unexpected("LOAD CSV WITH HEADERS was given an empty file: " + path);
    std::vector<std::string> names;
    names.reserve(reader.records.field_count());
    for (std::size_t i = 0; i < reader.records.field_count(); ++i) names.emplace_back(reader.records.field(i));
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
      const std::vector<std::string>& headers = *reader.headers;
      datatypes::PropMap::Entries entries;
      entries.reserve(headers.size());
      // Missing trailing fields read as null; fields past the last header have no name and are dropped.
      for (std::size_t i = 0; i < headers.size(); ++i)
        entries.emplace_back(headers[i], i < records.field_count() ? field_value(records.field(i)) : Value::null());
      value = Value::map(datatypes::PropMap::from_entries(std::move(entries)));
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
