/*
 * Answers listing, reading and searching requests over source directories with plain text. A read
 * takes its bytes from disk or from git at a revision, a search takes them from disk, and both
 * then turn them into valid UTF-8, split them into lines and work on 1-based line numbers. Helpers
 * hand failures back through an error string, which the public functions return as the answer
 * itself, so a caller receives one string whether the request worked or not. The split lines are
 * views into a local string, which has to stay unchanged until the answer is built.
 */
#include "server/sources/source_reading.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string_view>

#include "server/sources/file_walk.hpp"
#include "server/sources/glob.hpp"
#include "server/sources/source_paths.hpp"
#include "server/support/child_process.hpp"
#include "server/support/logging.hpp"
#include "server/support/quoted.hpp"

namespace ferrule::sources {
namespace {

// Files larger than this are not read into memory for one answer; an agent reads them another way.
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{64} << 20;
// A grep over a tree skips files larger than this: they are generated data, not source.
constexpr std::uintmax_t kMaxGrepFileBytes = std::uintmax_t{8} << 20;

// The views point into `text`, so its owner must outlive them. "a\r\nb\n" gives "a" and "b": the
// final "\n" leaves nothing to loop over, and empty text gives no lines at all.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// A pattern that does not compile still yields an object, so callers must test ok() before
// matching. RE2 can be neither copied nor moved, hence the pointer.
std::unique_ptr<RE2> compile_regex(const std::string& pattern, bool case_insensitive) {
  RE2::Options options;
  options.set_log_errors(false);
  options.set_case_sensitive(!case_insensitive);
  return std::make_unique<RE2>(pattern, options);
}

// Cuts `text` after `max_chars` Unicode characters.
std::string cap_chars(std::string text, std::optional<std::uint64_t> max_chars) {
  if (!max_chars) return text;
  std::uint64_t chars = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so only lead bytes are counted and
    // the cut never splits a character. With a cap of 2, "aéb" is cut at byte 3, before "b"; text
    // of exactly 2 characters comes back unchanged.
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    if (chars == *max_chars) {
      text.resize(at);
      return text + "\n\n[... truncated at " + std::to_string(*max_chars) + " chars]";
    }
    ++chars;
  }
  return text;
}

// Walks depth first, appending to the shared `lines`, so a directory's contents follow its own
// line. `level` starts at 1; a 0 would wrap the unsigned indent below.
void list_level(const std::filesystem::path& directory, const std::filesystem::path& base, const ListOptions& options,
                const std::optional<Glob>& glob, std::uint64_t level, std::vector<std::string>& lines) {
  std::error_code ec;
  for (const auto& entry : sorted_entries(directory)) {
    // is_directory follows links, so the link test comes first: a linked directory is listed like
    // a file and not entered, which also keeps link cycles from being walked.
    const bool is_directory = !entry.is_symlink(ec) && entry.is_directory(ec);
    const std::string name = support::display_path(entry.path().filename());
    if ((!options.dirs_only || is_directory) && (!glob || glob->matches(name))) {
      const std::string indent(2 * (level - 1), ' ');
      lines.push_back(indent + support::display_path(entry.path().lexically_relative(base)) + (is_directory ? "/" : ""));
    }
    // The descent does not depend on the filter above: a directory whose name fails the glob is
    // left out itself, yet matching entries under it are still listed.
    if (is_directory && level < options.depth) list_level(entry.path(), base, options, glob, level + 1, lines);
  }
}

// `error` is set on each path that returns nothing. An empty file is a success and gives an empty
// string.
std::optional<std::string> read_file_text(const std::filesystem::path& path, std::string& error) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    error = ec.message();
    return std::nullopt;
  }
  if (size > kMaxFileBytes) {
    error = "file is larger than " + std::to_string(kMaxFileBytes) + " bytes";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open file";
    return std::nullopt;
  }
  std::ostringstream content;
  content << in.rdbuf();
  return std::move(content).str();
}

// An empty return value may also be an empty file, so the caller has to tell failure by
// `error_text`, which is filled on each failing path.
std::string read_at_revision(const std::string& file_path, const std::vector<std::string>& roots,
                             const std::string& rev, std::string& error_text) {
  // A revision that begins with "-" would be read by git as an option (`--output=...` writes files).
  if (rev.empty() || rev.front() == '-') {
    error_text = "Error reading " + file_path + "@" + rev + ": invalid revision";
    return {};
  }
  for (const std::string& root : roots) {
    auto inside = support::run_program({"git", "-C", root, "rev-parse", "--is-inside-work-tree"});
    if (!inside) {
      error_text = "Error: failed to run git: " + inside.error();
      return {};
    }
    // A root outside a work tree is passed over. The first root inside one settles the answer: if
    // git show fails there, later roots are not tried.
    if (inside->exit_status != 0 || inside->out.substr(0, 4) != "true") continue;
    auto shown = support::run_program({"git", "-C", root, "show", "--end-of-options", rev + ":" + file_path});
    if (!shown) {
      error_text = "Error: failed to run git: " + shown.error();
      return {};
    }
    if (shown->exit_status != 0) {
      std::string message = shown->err;
      while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
      if (message.starts_with("fatal: ")) message.erase(0, 7);
      error_text = "Error reading " + file_path + "@" + rev + ": " + message;
      return {};
    }
    return std::move(shown->out);
  }
  error_text =
      "Error: rev-aware read requires a git repository as the active source root, but the current root is not a git "
      "work tree.";
  return {};
}

}  // namespace

std::string list_source_tree(const std::filesystem::path& directory, const std::filesystem::path& base,
                             const ListOptions& options) {
  const std::string shown = support::display_path(directory);
  std::error_code ec;
  if (!std::filesystem::exists(directory, ec)) return "Error: path '" + shown + "' does not exist.";
  if (!std::filesystem::is_directory(directory, ec)) return "Error: path '" + shown + "' is not a directory.";
  std::optional<Glob> glob;
  if (options.glob) {
    auto compiled = Glob::compile(*options.glob);
    if (compiled) {
      glob = std::move(*compiled);
    } else {
      // A bad glob only costs the filter: `glob` stays empty and the listing goes on unfiltered,
      // whereas grep_source_roots refuses such a glob.
      log::emit(log::Level::warn, "ferrule::server::server", "ignoring invalid glob: " + compiled.error());
    }
  }
  ListOptions effective = options;
  effective.depth = std::max<std::uint64_t>(options.depth, 1);
  std::vector<std::string> lines;
  std::error_code base_ec;
  // lexically_relative compares path components without consulting the disk, so `base` is made
  // canonical to line up with a directory given in canonical form.
  list_level(directory, std::filesystem::canonical(base, base_ec), effective, glob, 1, lines);
  if (lines.empty()) return "No entries in '" + shown + "'.";
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  text.pop_back();
  return text;
}

std::string read_source_file(const std::string& file_path, const std::vector<std::string>& roots,
                             const ReadOptions& options) {
  std::string content;
  if (options.rev) {
    if (std::filesystem::path(file_path).is_absolute()) return "Error: file not found or access denied: " + file_path;
    std::string error_text;
    content = read_at_revision(file_path, roots, *options.rev, error_text);
    if (!error_text.empty()) return error_text;
  } else {
    const auto resolved = resolve_source_file(file_path, roots);
    if (!resolved) return "Error: file not found or access denied: " + file_path;
    std::string error;
    auto text = read_file_text(*resolved, error);
    if (!text) return "Error reading file: " + error;
    content = std::move(*text);
  }
  // Answers are JSON text: bytes that are not UTF-8 are shown as replacement characters.
  content = support::lossy_text(content);

  std::vector<std::string_view> lines = split_lines(content);
  const std::uint64_t first = std::max<std::uint64_t>(options.start_line.value_or(1), 1);
  const std::uint64_t last = std::min<std::uint64_t>(options.end_line.value_or(lines.size()), lines.size());
  std::string text;
  if (!options.grep) {
    for (std::uint64_t n = first; n <= last; ++n) {
      text.append(lines[n - 1]);
      if (n < last) text += '\n';
    }
    return cap_chars(std::move(text), options.max_chars);
  }
  const auto regex = compile_regex(*options.grep, false);
  if (!regex->ok()) return "Error: invalid regex pattern: " + regex->error();
  const std::uint64_t context = options.grep_context.value_or(2);
  std::uint64_t matches = 0;
  std::uint64_t shown_until = 0;  // last line number already written
  for (std::uint64_t n = first; n <= last; ++n) {
    if (!RE2::PartialMatch(lines[n - 1], *regex)) continue;
    if (options.max_matches && matches == *options.max_matches) break;
    ++matches;
    // The window is clipped to the requested range and to lines not yet written. With context 2
    // and matches at 5 and 8, the first writes 3 to 7 and the second 8 to 10, with no separator as
    // they touch; a second match at 11 would start at 9 and get "--" before it. Testing n >
    // context keeps the unsigned subtraction from wrapping.
    const std::uint64_t from = std::max<std::uint64_t>(n > context ? n - context : 1, std::max(first, shown_until + 1));
    const std::uint64_t to = std::min(n + context, last);
    if (shown_until != 0 && from > shown_until + 1) text += "--\n";
    for (std::uint64_t k = from; k <= to; ++k) {
      text += std::to_string(k) + (k == n ? ": " : "- ");
      text.append(lines[k - 1]);
      text += '\n';
    }
    shown_until = std::max(shown_until, to);
  }
  if (matches == 0) return "No matches for pattern '" + *options.grep + "'.";
  // At least one match was written by now, so this removes the newline after the last line.
  text.pop_back();
  return cap_chars(std::move(text), options.max_chars);
}

// `matches` and `text` run across all the roots, so max_results limits the whole answer and not
// each root or file.
std::string grep_source_roots(const std::vector<std::string>& roots, const std::string& pattern,
                              const GrepOptions& options) {
  if (roots.empty()) return "Error: no source roots configured.";
  const auto regex = compile_regex(pattern, options.case_insensitive);
  if (!regex->ok()) return "Error: invalid regex pattern: " + regex->error();
  std::optional<Glob> glob;
  if (options.glob) {
    auto compiled = Glob::compile(*options.glob);
    if (!compiled) return "Error: invalid glob pattern '" + *options.glob + "': " + compiled.error();
    glob = std::move(*compiled);
  }
  std::string text;
  std::uint64_t matches = 0;
  bool capped = false;
  for (const std::string& root : roots) {
    if (capped) break;
    walk_source_files(root, [&](const std::filesystem::path& absolute, const std::filesystem::path& relative) {
      const std::string shown = support::display_path(relative);
      // The glob itself decides what it is held against: the path relative to the root, or the
      // file name alone.
      if (glob && !glob->matches(glob->names_path() ? shown : support::display_path(relative.filename()))) return true;
      std::error_code ec;
      // A file whose size cannot be read is skipped, not reported, so one unreadable entry does
      // not spoil the search.
      if (std::filesystem::file_size(absolute, ec) > kMaxGrepFileBytes || ec) return true;
      std::string error;
      auto content = read_file_text(absolute, error);
      if (!content || content->find('\0') != std::string::npos) return true;  // binary files are not searched
      // Kept in a named variable because `lines` holds views into it.
      const std::string lossy = support::lossy_text(*content);
      const auto lines = split_lines(lossy);
      std::uint64_t shown_until = 0;
      for (std::uint64_t n = 1; n <= lines.size(); ++n) {
        if (!RE2::PartialMatch(lines[n - 1], *regex)) continue;
        // Tested before counting, so `capped` is set only when a further match really exists:
        // exactly max_results matches give no closing note.
        if (matches == options.max_results) {
          capped = true;
          return false;
        }
        ++matches;
        const std::uint64_t from = std::max<std::uint64_t>(n > options.context ? n - options.context : 1, shown_until + 1);
        const std::uint64_t to = std::min<std::uint64_t>(n + options.context, lines.size());
        // `shown_until` restarts at 0 in each file, so "--" also divides one file's block from the
        // previous file's. Without context no separators are written.
        if (options.context > 0 && !text.empty() && (shown_until == 0 || from > shown_until + 1)) text += "--\n";
        for (std::uint64_t k = from; k <= to; ++k) {
          text += shown + (k == n ? ":" : "-") + std::to_string(k) + (k == n ? ":" : "-");
          text.append(lines[k - 1]);
          text += '\n';
        }
        shown_until = std::max(shown_until, to);
      }
      return true;
    });
  }
  if (matches == 0) return "No matches for pattern '" + pattern + "'.";
  text.pop_back();
  if (capped) {
    text += "\n\n(showing first " + std::to_string(options.max_results) + " matches — pass max_results=None for all)";
  }
  return text;
}

}  // namespace ferrule::sources
