#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "codec/csv/csv_record_reader.hpp"

// Where LOAD CSV may read from. The engine never reads over the network: a source is a local path or a
// `file:///` URL, and the connection's access rule decides which local files it may name. Statements can come
// from outside (an agent, a remote client), so a caller that does not grant access gets none.
namespace tessel::graph::languages::cypher::executor {

struct LoadCsvAccess {
  enum class Mode : std::uint8_t { Disabled, Unrestricted, ImportDir };
  Mode mode = Mode::Disabled;
  // The directory every file must resolve into, as configured (ImportDir only).
  std::string import_dir;

  static LoadCsvAccess disabled() { return LoadCsvAccess{}; }
  static LoadCsvAccess unrestricted() {
    LoadCsvAccess access;
    access.mode = Mode::Unrestricted;
    return access;
  }
  static LoadCsvAccess within(std::string directory) {
    LoadCsvAccess access;
    access.mode = Mode::ImportDir;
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

// The rest of `text` after `prefix`, compared ASCII-case-insensitively; none when `text` does not start with it.
std::optional<std::string_view> strip_url_prefix(std::string_view text, std::string_view prefix);

// The absolute path with every symbolic link and "." / ".." step resolved, or the "cannot open" text.
std::expected<std::string, std::string> canonicalize_load_csv_path(std::string_view path);

// The file a source text names, once the access rule allows it; or the refusal text.
std::expected<std::string, std::string> resolve_load_csv_path(std::string_view source, const LoadCsvAccess& access);

}  // namespace tessel::graph::languages::cypher::executor
