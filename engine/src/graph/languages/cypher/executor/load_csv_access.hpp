#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "codec/csv/csv_record_reader.hpp"

// Where LOAD CSV may read from. The engine never reads over the network: a source is a local path or a
// `file:///` URL, and the connection's access rule decides which local files it may name. Statements can come
// from outside (an agent, a remote client), so a caller that does not grant access gets none.
namespace tessel::graph::languages::cypher::executor {

// An import directory as it was when access to it was granted: its absolute path with links resolved and a
// descriptor of it held open, or why it could not be resolved. Every file is opened beneath the descriptor,
// so a directory renamed, or replaced by a link, after the grant does not move the confinement.
class ImportDirectory {
 public:
  // Resolves `configured` now; a failure is kept and reported by every statement that reads.
  explicit ImportDirectory(const std::string& configured);
  ImportDirectory(const ImportDirectory&) = delete;
  ImportDirectory& operator=(const ImportDirectory&) = delete;
  ~ImportDirectory();

  bool resolved() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // The operating system's reason when it is not resolved.
  const std::string& failure() const { return failure_; }

 private:
  int fd_ = -1;
  std::string path_;
  std::string failure_;
};

struct LoadCsvAccess {
  enum class Mode : std::uint8_t { Disabled, Unrestricted, ImportDir };
  Mode mode = Mode::Disabled;
  // The directory every file must lie in, as configured (ImportDir only).
  std::string import_dir;
  // That directory resolved once, when access was granted; shared by every copy of the rule.
  std::shared_ptr<const ImportDirectory> directory;

  static LoadCsvAccess disabled() { return LoadCsvAccess{}; }
  static LoadCsvAccess unrestricted() {
    LoadCsvAccess access;
    access.mode = Mode::Unrestricted;
    return access;
  }
  // The caller's choice of directory is resolved here, at the grant, and not again.
  static LoadCsvAccess within(std::string directory) {
    LoadCsvAccess access;
    access.mode = Mode::ImportDir;
    access.directory = std::make_shared<const ImportDirectory>(directory);
    access.import_dir = std::move(directory);
    return access;
  }
};

// A statement whose later clauses need every row at once holds the whole file; past this many records it is
// refused instead.
inline constexpr std::size_t kLoadCsvBlockedRowLimit = 1'000'000;

// What a statement's LOAD CSV may read, how large one record may grow and how many records a statement that
// cannot stream may hold.
struct LoadCsvSettings {
  LoadCsvAccess access;
  codec::csv::CsvLimits limits = load_csv_default_limits();
  std::size_t blocked_row_limit = kLoadCsvBlockedRowLimit;
  // A MATCH of nodes by id after the LOAD CSV is answered batch by batch from the id indexes; off, every
  // record goes through the general matcher (the same rows, found one record at a time).
  bool match_ends_by_id = true;
  // A CREATE of one relationship between the nodes such a MATCH bound writes each batch's rows at once,
  // without testing again that the ends it just found are live; off, the batch goes through the general
  // CREATE (the same relationships, the same checks and failures). The same switch serves a CREATE of one
  // node per record, written batch by batch as a run of nodes of its type.
  bool bulk_writes = true;

  static codec::csv::CsvLimits load_csv_default_limits() {
    codec::csv::CsvLimits limits;
    limits.record_bytes_option = "load_csv_max_record_bytes";
    limits.fields_option = "load_csv_max_fields";
    return limits;
  }
};

inline constexpr std::string_view kLoadCsvDisabledText =
    "LOAD CSV is not enabled for this connection. Reading local files is a capability the caller must be granted: "
    "it is on by default for in-process use (the Python API, the engine's C++ library interface and the vantrel "
    "CLI) and off by default for remote callers, so a Bolt client cannot read arbitrary server files. Start "
    "tessel-bolt-server with `--allow-csv-import <DIR>` to allow imports from a specific directory, or load the "
    "file client-side and pass the rows in as a parameter.";

}  // namespace tessel::graph::languages::cypher::executor
