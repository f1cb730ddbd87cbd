#include "graph/languages/cypher/executor/load_csv_source.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "error/io_error.hpp"
#include "text/ascii_case.hpp"

namespace tessel::graph::languages::cypher::executor {

namespace {

namespace fs = std::filesystem;

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_scheme_char(char c) { return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// A scheme is at least two characters, so "C:\data" stays a drive path.
std::optional<std::string_view> url_scheme(std::string_view source) {
  const std::size_t colon = source.find(':');
  if (colon == std::string_view::npos || colon < 2 || !is_ascii_letter(source.front())) return std::nullopt;
  const std::string_view scheme = source.substr(0, colon);
  if (!std::all_of(scheme.begin(), scheme.end(), is_scheme_char)) return std::nullopt;
  return scheme;
}

constexpr std::string_view kNulText = "file name contained an unexpected NUL byte";

// The real path of `path`, or the operating system's reason.
std::expected<fs::path, std::string> real_path(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return std::unexpected(std::string(kNulText));
  std::error_code error;
  fs::path real = fs::canonical(fs::path(path), error);
  if (error) return std::unexpected(error::IoError::from_errno(error.value()).message);
  return real;
}

bool lies_beneath(const fs::path& root, const fs::path& candidate) {
  const auto [root_end, candidate_at] = std::mismatch(root.begin(), root.end(), candidate.begin(), candidate.end());
  return root_end == root.end();
}

}  // namespace

std::optional<std::string_view> strip_url_prefix(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size() || !text::ascii_iequals(text.substr(0, prefix.size()), prefix)) return std::nullopt;
  return text.substr(prefix.size());
}

std::expected<std::string, std::string> canonicalize_load_csv_path(std::string_view path) {
  auto real = real_path(path);
  if (!real) return std::unexpected("LOAD CSV cannot open " + std::string(path) + ": " + real.error());
  return real->string();
}

std::expected<std::string, std::string> resolve_load_csv_path(std::string_view source, const LoadCsvAccess& access) {
  const std::string written(source);
  std::string_view path = source;
  if (strip_url_prefix(source, "http://") || strip_url_prefix(source, "https://"))
    return std::unexpected(
        "LOAD CSV cannot read over HTTP(S): " + written +
        ". The tessel engine is deliberately network-free \u2014 it carries no HTTP client, so there is nothing to "
        "fetch with. Download the file first and load it with `LOAD CSV FROM 'file:///path/to/file.csv'`, or fetch "
        "and parse it in your own code (for example pandas `read_csv(url)`) and pass the rows in as a parameter.");
  if (auto rest = strip_url_prefix(source, "file://")) {
    if (rest->empty() || rest->front() != '/')
      return std::unexpected("LOAD CSV does not support host-qualified file URLs: " + written +
                             ". Use a local path \u2014 `file:///absolute/path.csv` (three slashes) or a plain "
                             "relative path.");
    path = *rest;
  } else if (auto scheme = url_scheme(source)) {
    return std::unexpected("LOAD CSV does not support the `" + std::string(*scheme) + ":` URL scheme: " + written +
                           ". Supported sources are `file://` URLs and plain local filesystem paths.");
  }
  if (path.empty()) return std::unexpected(std::string("LOAD CSV FROM was given an empty path"));

  switch (access.mode) {
    case LoadCsvAccess::Mode::Disabled:
      return std::unexpected(std::string(kLoadCsvDisabledText));
    case LoadCsvAccess::Mode::Unrestricted:
      return canonicalize_load_csv_path(path);
    case LoadCsvAccess::Mode::ImportDir:
      break;
  }
  auto directory = real_path(access.import_dir);
  if (!directory)
    return std::unexpected("the configured LOAD CSV import directory " + access.import_dir +
                           " is not readable: " + directory.error());
  const fs::path requested(std::string{path});
  const fs::path joined = requested.is_absolute() ? requested : *directory / requested;
  // Links and ".." steps are resolved before the containment test, so neither can lead out of the directory.
  auto file = canonicalize_load_csv_path(joined.string());
  if (!file) return std::unexpected(std::move(file.error()));
  if (!lies_beneath(*directory, fs::path(*file)))
    return std::unexpected("LOAD CSV is restricted to " + directory->string() + " on this server, and " + *file +
                           " resolves outside it. Move the file into the import directory.");
  return file;
}

}  // namespace tessel::graph::languages::cypher::executor
