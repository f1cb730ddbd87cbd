/*
 * Writes a Markdown report for a search text: the query, the ranked entry points, their neighbours
 * and numbered source excerpts. The trimmed query is shown as typed but matched in lower case, and
 * the entities found feed each later section. For the excerpts, line ranges are grouped by file
 * and merged, then files are read through the confined reader and printed until a byte budget is
 * used up. The public function wraps this in a read guard and checks for read faults before it
 * hands the text out.
 */
#include "graph/explore/explore_report.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "graph/dir_graph/graph_reads.hpp"
#include "graph/dir_graph/read_fault.hpp"
#include "graph/explore/confined_source.hpp"
#include "graph/explore/explore_entities.hpp"
#include "text/unicode_text.hpp"

namespace tessel::graph::explore {

namespace {

namespace unicode = ::tessel::text;

// Counted in bytes, not characters; the ellipsis comes on top of it.
constexpr std::size_t kSignatureBytes = 200;

// Scans forward even for the trailing end, since characters vary in length and are decoded from
// their first byte. `end` moves past each character that is not white space, so it stops after the
// last of them; for blank text it stays at `start` and the result is empty.
std::string_view trimmed(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const auto c = unicode::utf8_char_at(text, start);
    if (!unicode::is_unicode_white_space(c.scalar)) break;
    start += c.length;
  }
  std::size_t end = start;
  for (std::size_t at = start; at < text.size();) {
    const auto c = unicode::utf8_char_at(text, at);
    at += c.length;
    if (!unicode::is_unicode_white_space(c.scalar)) end = at;
  }
  return text.substr(start, end - start);
}

// Missing parts are filled in, so an entity without path or lines reads "(unknown):0-0".
std::string location(const ExploreEntity& e) {
  return "`" + e.file_path.value_or("(unknown)") + ":" + std::to_string(e.line_number.value_or(0)) + "-" +
         std::to_string(e.end_line.value_or(0)) + "`";
}

std::string shown_signature(const std::string& signature) {
  if (signature.size() <= kSignatureBytes) return signature;
  // Byte 200 is the first one dropped. If it continues a character, the cut moves back to that
  // character's first byte: with a three-byte character at 199 to 201, 199 bytes are kept.
  std::size_t cut = kSignatureBytes;
  while (cut > 0 && (static_cast<unsigned char>(signature[cut]) & 0xC0) == 0x80) --cut;
  return signature.substr(0, cut) + "\u2026";
}

// A range of 1-based lines, both ends included, with the ids of the entities merged into it.
struct Span {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::vector<std::string> ids;
};

// Entry points with a usable line range, by file path, each file's spans sorted by start and merged where
// they overlap or touch.
std::map<std::string, std::vector<Span>> merged_spans(const std::vector<ExploreEntity>& entries) {
  std::map<std::string, std::vector<Span>> by_file;
  for (const ExploreEntity& e : entries) {
    // This guarantees 1 <= start <= end, which the line indexing in append_source relies on.
    if (!e.file_path || !e.line_number || !e.end_line || *e.line_number < 1 || *e.end_line < *e.line_number) continue;
    by_file[*e.file_path].push_back(Span{*e.line_number, *e.end_line, {e.id}});
  }
  for (auto& [path, spans] : by_file) {
    std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    std::vector<Span> merged;
    for (Span& span : spans) {
      // The + 1 joins neighbours: 10-20 and 21-30 become 10-30, while 10-20 and 22-30 stay apart.
      // Sorted starts make it enough to compare with the last merged span.
      if (!merged.empty() && span.start <= merged.back().end + 1) {
        // A nested span must not shorten the outer one: 10-50 followed by 20-30 still ends at 50.
        merged.back().end = std::max(merged.back().end, span.end);
        // Each span still holds exactly one id at this point, so taking the front loses none.
        merged.back().ids.push_back(std::move(span.ids.front()));
      } else {
        merged.push_back(std::move(span));
      }
    }
    spans = std::move(merged);
  }
  return by_file;
}

// The views point into `text`, which must outlive them. A final newline adds no empty line:
// "a\nb\n" gives two lines, and empty text gives none.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!last && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// Pads the number to five columns so the code lines up; longer numbers are written in full and
// shift their line.
std::string numbered(std::int64_t number, std::string_view text) {
  std::string digits = std::to_string(number);
  std::string out(digits.size() < 5 ? 5 - digits.size() : 0, ' ');
  return out + digits + "  " + std::string(text) + "\n";
}

// The budget counts the numbered lines, including number and newline, but not headings, id
// comments or fences. Files come in path order from the map, so the budget is spent by path and
// not by entry rank.
void append_source(std::string& out, const std::vector<ExploreEntity>& entries, std::size_t budget,
                   std::span<const std::filesystem::path> roots) {
  out += "## Source\n\n";
  std::size_t used = 0;
  for (const auto& [path, spans] : merged_spans(entries)) {
    const std::optional<std::string> text = read_confined_source(path, roots);
    if (!text) {
      out += "### `" + path + "`\n_could not read source_\n\n";
      continue;
    }
    out += "### `" + path + "`\n\n";
    const std::vector<std::string_view> lines = lines_of(*text);
    const auto line_count = static_cast<std::int64_t>(lines.size());
    for (const Span& span : spans) {
      // Holds only for a budget of 0, because the line loop below returns as soon as the budget is
      // reached.
      if (used >= budget) {
        out += "_\u2026 truncated (source budget reached) \u2026_\n\n";
        return;
      }
      // The recorded lines can lie beyond the end of the file as it is now; such a span is
      // skipped, and one that starts inside is cut at the last line.
      if (span.start > line_count) continue;
      out += "<!-- ";
      for (std::size_t i = 0; i < span.ids.size(); ++i) out += (i ? ", " : "") + span.ids[i];
      out += " -->\n```\n";
      for (std::int64_t n = span.start; n <= std::min(span.end, line_count); ++n) {
        const std::string line = numbered(n, lines[static_cast<std::size_t>(n - 1)]);
        out += line;
        used += line.size();
        // Checked after the line is added, so the last line may overshoot the budget but is never
        // split.
        if (used >= budget) {
          // Closes the code fence first, or the notice and whatever follows would render as code.
          out += "```\n_\u2026 truncated \u2026_\n\n";
          return;
        }
      }
      out += "```\n\n";
    }
  }
}

// The report as written from the graph's records.
std::string written_report(const dir_graph::DirGraph& graph, std::string_view query, const ExploreOptions& options,
                           std::span<const std::filesystem::path> source_roots) {
  const std::string_view shown = trimmed(query);
  // Must come before matching, since an empty match would be found in every title.
  if (shown.empty()) return "## Query\n\n_empty query_\n";
  std::string match;
  unicode::append_lower_case(match, shown);
  const std::vector<ExploreEntity> entries = entry_points(graph, match, options.max_entities);
  std::string out = "## Query\n\n`" + std::string(shown) + "`\n\n";
  if (entries.empty()) return out + "_No matching Function, Class, Struct, Mixin, Interface, Trait, Protocol or Enum node in this graph._\n";

  out += "## Entry points (" + std::to_string(entries.size()) + ")\n\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ExploreEntity& e = entries[i];
    out += std::to_string(i + 1) + ". **" + e.label + " `" + e.id + "`** \u2014 " + location(e) + "\n";
    if (e.signature && !e.signature->empty()) out += "   signature: `" + shown_signature(*e.signature) + "`\n";
  }
  out += "\n";

  if (options.max_depth > 0) {
    const std::vector<ExploreEntity> related = related_entities(graph, entries, options.max_depth);
    if (!related.empty()) {
      out += "## Related (" + std::to_string(related.size()) + ")\n\n";
      for (const ExploreEntity& e : related) out += "- " + e.label + " `" + e.id + "` \u2014 " + location(e) + "\n";
      out += "\n";
    }
  }

  if (options.include_source) {
    // The graph's own source root first: its paths are recorded relative to it.
    std::vector<std::filesystem::path> roots;
    if (auto root = dir_graph::graph_source_stamp(graph).root) roots.emplace_back(std::move(*root));
    // The caller's roots come second, so they serve files that could not be read beneath the
    // graph's own root.
    roots.insert(roots.end(), source_roots.begin(), source_roots.end());
    append_source(out, entries, options.source_budget, roots);
  }
  return out;
}

}  // namespace

std::expected<std::string, std::string> explore_report(const dir_graph::DirGraph& graph, std::string_view query,
                                                       const ExploreOptions& options,
                                                       std::span<const std::filesystem::path> source_roots) {
  // The report reads records outside any statement (matches, neighbourhoods); what it read from a column that
  // failed to decode is refused as a statement refuses it.
  const storage::disk::RecordReadGuard reading = dir_graph::graph_read_guard(graph);
  // The guard is taken before the first read and lives until the function returns, so it covers
  // both the writing and the check.
  std::string report = written_report(graph, query, options, source_roots);
  // Faults show up only once the records have been read, hence the check after writing; on a fault
  // the whole report is dropped, not just the affected part.
  if (auto intact = dir_graph::check_graph_reads(graph); !intact) return std::unexpected(intact.error().message());
  return report;
}

}  // namespace tessel::graph::explore
