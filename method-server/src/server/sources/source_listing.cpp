#include "server/sources/source_listing.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "dir_listing/directory_listing.hpp"
#include "server/support/logging.hpp"
#include "server/support/quoted.hpp"

namespace ferrule::sources {
namespace {

// The entry's path with `base` taken off its front component by component, or the whole path when it does not
// begin with `base`.
std::string shown_path(const std::filesystem::path& path, const std::filesystem::path& base) {
  auto p = path.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++p) {
    if (b->empty() && std::next(b) == base.end()) break;  // a trailing separator of the root
    if (p == path.end() || *p != *b) return support::display_path(path);
  }
  std::filesystem::path rest;
  for (; p != path.end(); ++p) rest /= *p;
  return support::display_path(rest);
}

void walk_source_tree(const std::filesystem::path& directory, const std::filesystem::path& base, bool dirs_only,
                      const RE2* filter, std::uint64_t level, std::uint64_t max_depth, std::vector<std::string>& lines) {
  // The listing's own kind, without following links: a link is never a directory here, so it is neither marked
  // nor entered. A directory that fails part way lists what was read of it.
  std::vector<std::pair<std::string, bool>> entries;  // name, is a directory
  (void)vantrel::dir_listing::for_each_entry(directory, [&](const vantrel::dir_listing::ListedEntry& entry) {
    entries.emplace_back(std::string(entry.name), entry.kind == vantrel::dir_listing::EntryKind::directory);
  });
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [name, is_directory] : entries) {
    if (dirs_only && !is_directory) continue;
    if (filter != nullptr && !is_directory && !RE2::FullMatch(name, *filter)) continue;
    const std::filesystem::path path = directory / name;
    lines.push_back(std::string(2 * level, ' ') + shown_path(path, base) + (is_directory ? "/" : ""));
    if (is_directory && level + 1 < max_depth) {
      walk_source_tree(path, base, dirs_only, filter, level + 1, max_depth, lines);
    }
  }
}

// RE2 reads a "{" that opens no counted repetition as a literal brace; a listing glob such as *.{md,py} means an
// alternative the listing does not offer, so such a brace is refused like a pattern that does not compile.
bool has_stray_brace(std::string_view regex) {
  for (std::size_t at = regex.find('{'); at != std::string_view::npos; at = regex.find('{', at + 1)) {
    if (at > 0 && regex[at - 1] == '\\') continue;
    const std::size_t close = regex.find('}', at);
    if (close == std::string_view::npos) return true;
    const std::string_view inside = regex.substr(at + 1, close - at - 1);
    const std::size_t comma = inside.find(',');
    const auto digits = [](std::string_view part) {
      return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const std::string_view low = inside.substr(0, comma);
    if (low.empty() || !digits(low)) return true;
    if (comma != std::string_view::npos && !digits(inside.substr(comma + 1))) return true;
  }
  return false;
}

}  // namespace

std::string glob_to_regex(std::string_view glob) {
  std::string regex = "^";
  for (const char c : glob) {
    switch (c) {
      case '*': regex += ".*"; break;
      case '?': regex += '.'; break;
      case '$': case '(': case ')': case '+': case '.': case '\\': case '^': case '|':
        regex += '\\';
        regex += c;
        break;
      default: regex += c;
    }
  }
  return regex + "$";
}

SourceText list_source_tree(const std::filesystem::path& directory, const std::filesystem::path& base,
                             const ListOptions& options) {
  const std::string shown = support::display_path(directory);
  std::error_code ec;
  const auto status = std::filesystem::status(directory, ec);
  if (ec || !std::filesystem::exists(status)) return std::unexpected("Error: path '" + shown + "' does not exist.");
  if (!std::filesystem::is_directory(status)) return std::unexpected("Error: path '" + shown + "' is not a directory.");
  std::unique_ptr<RE2> filter;
  if (options.glob) {
    RE2::Options regex_options;
    regex_options.set_log_errors(false);
    const std::string regex = glob_to_regex(*options.glob);
    filter = std::make_unique<RE2>(regex, regex_options);
    if (!filter->ok() || has_stray_brace(regex)) {
      const std::string reason = filter->ok() ? "repetition quantifier expects a valid decimal" : filter->error();
      log::emit(log::Level::warn, "ferrule::server::source", "ignoring invalid glob: " + reason);
      filter.reset();
    }
  }
  std::vector<std::string> lines;
  walk_source_tree(directory, base, options.dirs_only, filter.get(), 0, std::max<std::uint64_t>(options.depth, 1), lines);
  if (lines.empty()) return "No entries in '" + shown + "'.";
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

}  // namespace ferrule::sources
