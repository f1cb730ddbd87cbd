#include "server/sources/source_search.hpp"

#include <algorithm>
#include <filesystem>

#include "server/sources/byte_order_mark.hpp"
#include "server/sources/file_walk.hpp"
#include "server/sources/glob.hpp"
#include "server/sources/line_search.hpp"
#include "server/sources/regular_file.hpp"
#include "server/support/quoted.hpp"
#include "server/support/text_edges.hpp"

namespace ferrule::sources {
namespace {

// A search holds one file in memory at a time; larger files are generated data and are passed over, so that an
// agent's search cannot make the server allocate without bound.
constexpr std::uint64_t kMaxSearchedFileBytes = std::uint64_t{256} << 20;
// The files passed over that an answer names; the rest are counted.
constexpr std::size_t kMaxNamedTooLarge = 20;

// The include override of a search: files whose path (a glob with "/") or name (one without) it matches, or,
// after a leading "!", those it does not match.
struct FileFilter {
  Glob glob;
  bool exclude = false;

  bool admits(const std::filesystem::path& relative) const {
    const std::string subject = support::display_path(glob.names_path() ? relative : relative.filename());
    return glob.matches(subject) != exclude;
  }
};

std::expected<std::optional<FileFilter>, std::string> file_filter(const std::optional<std::string>& glob) {
  if (!glob || glob->empty() || *glob == "*") return std::optional<FileFilter>();
  std::string_view pattern = *glob;
  const bool exclude = pattern.starts_with('!');
  if (exclude) pattern.remove_prefix(1);
  if (pattern.starts_with('/')) pattern.remove_prefix(1);
  auto compiled = Glob::compile(pattern);
  if (!compiled) return std::unexpected("Error: invalid glob pattern '" + *glob + "': " + compiled.error());
  return std::optional<FileFilter>(FileFilter{std::move(*compiled), exclude});
}

}  // namespace

SourceText grep_source_roots(const std::vector<std::string>& roots, const std::string& pattern,
                              const GrepOptions& options) {
  if (roots.empty()) return std::unexpected("Error: no source roots configured.");
  auto search = LineSearch::compile(pattern, options.case_insensitive);
  if (!search) return std::unexpected("Error: invalid regex pattern: " + search.error());
  auto filter = file_filter(options.glob);
  if (!filter) return std::unexpected(filter.error());

  const std::uint64_t limit = options.max_results.value_or(UINT64_MAX);
  std::uint64_t matches = 0;
  std::string output;
  // Files passed over for their size: without their names, "no match" would be said of text never read.
  std::vector<std::string> too_large;
  const std::string too_large_text = file_too_large_text(kMaxSearchedFileBytes);
  std::vector<FoundLine> found;
  std::string decoded;
  std::string lowered;
  for (std::size_t r = 0; r < roots.size() && matches < limit; ++r) {
    const std::filesystem::path root(roots[r]);
    walk_source_files(root, [&](const std::filesystem::path&, const std::filesystem::path& relative) {
      if (*filter && !(*filter)->admits(relative)) return true;
      auto content = read_regular_file_below(root, relative, kMaxSearchedFileBytes);
      if (!content && content.error() == too_large_text) {
        too_large.push_back(support::display_path(r == 0 ? relative : root / relative));
      }
      if (!content) return true;  // unreadable, vanished or replaced by something that is not a file
      const std::string_view text = text_after_byte_order_mark(*content, decoded);
      if (!search->may_match(text, lowered)) return true;
      found.clear();
      const std::uint64_t file_matches = search->search(text, options.context, limit - matches, found);
      // A file that reports a line that is not UTF-8 is binary or in an encoding the search cannot show: it
      // contributes nothing rather than half of its lines.
      for (const FoundLine& line : found) {
        if (!support::is_valid_utf8(line.text)) return true;
      }
      const std::string shown = support::display_path(r == 0 ? relative : root / relative);
      for (const FoundLine& line : found) {
        const char separator = line.is_match ? ':' : '-';
        if (!output.empty()) output += '\n';
        output += shown;
        output += separator;
        output += std::to_string(line.number);
        output += separator;
        output += support::trim_trailing_space(line.text);  // Unicode white space, the line end included
      }
      matches += file_matches;
      return matches < limit;
    });
  }
  if (output.empty()) {
    output = "No matches for pattern '" + pattern + "'.";
  } else if (options.max_results && matches >= *options.max_results) {
    // The agent writes its arguments in JSON, where "no cap" is null.
    output += "\n\n(showing first " + std::to_string(*options.max_results) + " matches \u2014 pass max_results=null for all)";
  }
  if (!too_large.empty()) {
    output += "\n\nNot searched, each larger than " + std::to_string(kMaxSearchedFileBytes) +
              " bytes (the most a search reads of one file): ";
    const std::size_t named = std::min<std::size_t>(too_large.size(), kMaxNamedTooLarge);
    for (std::size_t i = 0; i < named; ++i) output += (i == 0 ? "" : ", ") + too_large[i];
    if (named < too_large.size()) output += " and " + std::to_string(too_large.size() - named) + " more";
    output += '.';
  }
  return output;
}

}  // namespace ferrule::sources
