#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "http/csv_http_request.hpp"

// The complete CSV of a FORMAT CSV result written as a file the CSV export server serves, in place of the
// capped inline body.
namespace tessel::mcp::tools {

// "tessel-{now_ns in hex}-{SipHash-1-3, keys zero, of the CSV bytes and one 0xFF byte, in hex}.csv".
std::string csv_export_file_name(std::string_view csv, std::uint64_t now_ns);

// Creates `dir` and its missing parents, then creates `name` inside it exclusively (never through a symbolic
// link, never onto an existing entry) holding `csv`; a partly written file is removed. Errors are
// "csv_http_server: failed to create directory {dir}: {cause}" and "csv_http_server: failed to write {path}: {cause}".
std::expected<std::filesystem::path, std::string> write_csv_export(const std::filesystem::path& dir,
                                                                   const std::string& name, std::string_view csv);

// "FORMAT CSV: {rows} row(s) written to {path}\nFetch with: curl http://127.0.0.1:{port}/{file name}".
std::string csv_export_note(std::uint64_t rows, const std::filesystem::path& path, std::uint16_t port);

// The body of a FORMAT CSV answer while the export server listens: the note when the file is written; when it
// is not, the failure is logged and the capped inline CSV stands instead.
std::string exported_csv_body(std::string_view csv, std::uint64_t rows, const http::CsvHttpServerHandle& handle);

}  // namespace tessel::mcp::tools
