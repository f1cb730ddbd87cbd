/*
 * Turns environment file text into process environment variables, through two entry points that
 * share read_text and apply_env_text. load_env_file walks up the directories and only logs a file
 * it cannot read, while load_manifest_env_file takes one given path and hands the failure back to
 * its caller. The text is read and checked as UTF-8 in full before the first variable is set, so a
 * file that fails either step changes nothing.
 */
#include "server/env/env_file.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "server/support/logging.hpp"
#include "server/support/path_within.hpp"
#include "server/support/quoted.hpp"
#include "server/support/white_space.hpp"

namespace ferrule::env {
namespace {

constexpr std::string_view kTarget = "ferrule::server::env";

std::string_view trim(std::string_view text) { return support::trim_white_space(text); }

// An empty file counts as read: streaming its empty buffer sets the fail bit on `content`, not the
// bad bit on `in`, so the result is an empty string and no error.
std::optional<std::string> read_text(const std::filesystem::path& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::error_code(errno, std::generic_category()).message();
    return std::nullopt;
  }
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) {
    error = "read failed";
    return std::nullopt;
  }
  std::string text = std::move(content).str();
  if (!support::is_valid_utf8(text)) {
    error = "stream did not contain valid UTF-8";
    return std::nullopt;
  }
  return text;
}

bool is_regular_file_entry(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

void apply_env_text(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    line = trim(line);
    if (line.empty() || line.front() == '#') continue;
    // Only the first "=" splits, so `A=b=c` gives A the value `b=c`.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string name(trim(line.substr(0, equals)));
    std::string_view value = trim(line.substr(equals + 1));
    if (name.empty()) continue;
    // One matching pair of quotes is dropped after trimming, so `A=" x "` keeps its inner spaces;
    // a lone quote is too short to be a pair and stays. Escapes inside the quotes are not
    // interpreted.
    if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') ||
                              (value.front() == '\'' && value.back() == '\''))) {
      value = value.substr(1, value.size() - 2);
    }
    // The environment cannot hold a NUL, and a name with "=" would be split differently by every reader.
    if (name.find('\0') != std::string::npos || value.find('\0') != std::string_view::npos) continue;
    // A variable that exists but is empty counts as set, and a name repeated in the text keeps its
    // first value, because the first setenv makes this check succeed for the second.
    if (std::getenv(name.c_str()) != nullptr) continue;
    ::setenv(name.c_str(), std::string(value).c_str(), 0);
  }
}

std::optional<std::filesystem::path> load_env_file(const std::filesystem::path& start,
                                                   const std::filesystem::path& boundary) {
  std::error_code ec;
  std::filesystem::path directory = start;
  // A relative start has to be resolved first, since its parent_path would run out before reaching
  // the real parent directories.
  if (!start.is_absolute()) {
    auto canonical = std::filesystem::canonical(start, ec);
    if (!ec) directory = canonical;
  }
  std::filesystem::path stop = std::filesystem::weakly_canonical(boundary, ec);
  if (ec) stop = boundary;
  while (true) {
    const std::filesystem::path candidate = directory / ".env";
    if (is_regular_file_entry(candidate)) {
      std::string error;
      if (auto text = read_text(candidate, error)) {
        apply_env_text(*text);
      } else {
        log::emit(log::Level::warn, kTarget,
                  "found " + support::display_path(candidate) + " while walking up but could not read it: " + error +
                      " — no variables applied");
      }
      // The search ends at the first regular file even when it could not be read, so a returned
      // path does not prove that variables were applied.
      return candidate;
    }
    // Only a directory strictly below the boundary may hand the search on to its parent.
    if (directory == stop || !support::is_within(directory, stop) || directory.parent_path() == directory) {
      return std::nullopt;
    }
    directory = directory.parent_path();
  }
}

std::expected<void, std::string> load_manifest_env_file(const std::filesystem::path& path) {
  if (!is_regular_file_entry(path)) return std::unexpected("env_file does not exist: " + support::display_path(path));
  std::string error;
  auto text = read_text(path, error);
  if (!text) return std::unexpected("env_file could not be read: " + support::display_path(path) + ": " + error);
  apply_env_text(*text);
  return {};
}

}  // namespace ferrule::env
