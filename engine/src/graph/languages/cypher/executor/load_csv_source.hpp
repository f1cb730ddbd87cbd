#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "graph/languages/cypher/executor/load_csv_access.hpp"

// How LOAD CSV opens the file a source names, under the access rule of load_csv_access.hpp.
namespace tessel::graph::languages::cypher::executor {

// The rest of `text` after `prefix`, compared ASCII-case-insensitively; none when `text` does not start with it.
std::optional<std::string_view> strip_url_prefix(std::string_view text, std::string_view prefix);

// The absolute path with every symbolic link and "." / ".." step resolved, or the "cannot open" text.
std::expected<std::string, std::string> canonicalize_load_csv_path(std::string_view path);

// A LOAD CSV source open for reading: a regular file's descriptor (closed with this object unless released)
// and the path the statement's messages name it by.
class LoadCsvFile {
 public:
  LoadCsvFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  LoadCsvFile(LoadCsvFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}
  LoadCsvFile& operator=(LoadCsvFile&&) = delete;
  ~LoadCsvFile();

  const std::string& path() const { return path_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
  std::string path_;
};

// Opens the file a source text names, once the access rule allows it; or the refusal text. Within an import
// directory the file is opened beneath the directory's descriptor, never by a name checked first and opened
// after. Only a regular file is opened: a FIFO or a device could block the statement or feed it without end.
std::expected<LoadCsvFile, std::string> open_load_csv_source(std::string_view source, const LoadCsvAccess& access);

}  // namespace tessel::graph::languages::cypher::executor
