#include "server/sources/source_read.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "server/sources/regular_file.hpp"
#include "server/sources/source_paths.hpp"
#include "server/support/git_program.hpp"
#include "server/support/quoted.hpp"
#include "server/support/text_edges.hpp"

namespace ferrule::sources {
namespace {

// One answer never holds more of a file than this; larger files are read in ranges through git or the shell.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{64} << 20;

// Lines end at "\n"; a "\r" right before it goes with it, and a final "\n" opens no further line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// A path read at a revision names a path in git's tree, not a file on disk, so it is confined to the root
// lexically: the part below the root, components joined by '/', with "." and empty components dropped and ".."
// taking back the component before it. None for a path that is absolute, holds a NUL byte or climbs above the
// root; the empty text for the root itself.
std::optional<std::string> path_below_root(std::string_view file_path) {
  if (file_path.starts_with('/') || file_path.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> parts;
  while (!file_path.empty()) {
    const std::size_t slash = file_path.find('/');
    const std::string_view part = file_path.substr(0, slash);
    file_path.remove_prefix(slash == std::string_view::npos ? file_path.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string joined;
  for (const std::string_view part : parts) {
    if (!joined.empty()) joined += '/';
    joined.append(part);
  }
  return joined;
}

// The first root that lies in a git work tree, with its path from the top of that work tree ("" at the top,
// else ending in '/').
struct GitRoot {
  const std::string* root = nullptr;
  std::string prefix;
};

std::optional<GitRoot> first_git_root(const std::vector<std::string>& roots) {
  for (const std::string& root : roots) {
    auto probe = support::run_git(root, {"rev-parse", "--is-inside-work-tree", "--show-prefix"});
    if (!probe || probe->exit_status != 0) continue;
    const std::string said = support::lossy_text(probe->out);
    const std::size_t first_end = said.find('\n');
    if (first_end == std::string::npos || said.substr(0, first_end) != "true") continue;
    std::string prefix = said.substr(first_end + 1);
    if (prefix.ends_with('\n')) prefix.pop_back();
    return GitRoot{&root, std::move(prefix)};
  }
  return std::nullopt;
}

SourceText read_at_revision(const std::string& file_path, const std::vector<std::string>& roots,
                             const ReadOptions& options) {
  const std::string& rev = *options.rev;
  const std::optional<std::string> below = path_below_root(file_path);
  if (!below) return std::unexpected("Error: file not found or access denied: " + file_path);
  // git ends an object name's revision at its first ':' and an argument at a NUL byte: either in the revision
  // would let it choose the path that git reads instead of the root's own.
  if (rev.find_first_of(std::string_view(":\0", 2)) != std::string::npos) {
    return std::unexpected("Error reading " + file_path + "@" + rev + ": a revision may not contain ':' or a NUL byte");
  }
  const std::optional<GitRoot> git_root = first_git_root(roots);
  if (!git_root) {
    return std::unexpected("Error: rev-aware read requires a git repository as the active source root, but the current root is not a "
           "git work tree.");
  }
  // git resolves "<rev>:<path>" from the top of the repository, which may hold far more than the root: the root's
  // own prefix keeps the read inside it. "--end-of-options" keeps a revision that begins with "-" an object name
  // (`--output=...` would write files).
  const std::string object = rev + ":" + git_root->prefix + *below;
  auto kind = support::run_git(*git_root->root, {"cat-file", "-t", "--end-of-options", object});
  if (!kind) return std::unexpected("Error: failed to run git: " + kind.error());
  // A tree (the root itself, a directory) or a submodule's commit is no file; a name git cannot resolve is
  // reported in git show's own words below.
  if (kind->exit_status == 0 && support::trim_space(support::lossy_text(kind->out)) != "blob") {
    return std::unexpected("Error reading file: not a regular file");
  }
  auto shown = support::run_git(*git_root->root, {"show", "--no-textconv", "--end-of-options", object});
  if (!shown) return std::unexpected("Error: failed to run git: " + shown.error());
  if (shown->exit_status != 0) {
    std::string message(support::trim_space(support::lossy_text(shown->err)));
    if (message.starts_with("fatal: ")) message.erase(0, 7);
    return std::unexpected("Error reading " + file_path + "@" + rev + ": " + message);
  }
  return format_source_text(file_path + "@" + rev, support::lossy_text(shown->out), options);
}

}  // namespace

void truncate_to_max_chars(std::string& text, std::optional<std::uint64_t> max_chars, std::uint64_t total_matches) {
  if (!max_chars || text.size() <= *max_chars) return;
  text.resize(support::cut_at_byte(text, static_cast<std::size_t>(*max_chars)).size());
  text += "\n\n[... truncated at " + std::to_string(*max_chars) + " chars";
  if (total_matches != 0) text += " \u2014 " + std::to_string(total_matches) + " matches total";
  text += ']';
}

SourceText format_source_text(const std::string& label, std::string_view content, const ReadOptions& options) {
  const std::vector<std::string_view> lines = split_lines(content);
  const std::uint64_t total = lines.size();
  const bool ranged = options.start_line || options.end_line;
  const std::uint64_t start = std::max<std::uint64_t>(options.start_line.value_or(1), 1);
  const std::uint64_t end = ranged ? std::min(options.end_line.value_or(total), total) : total;
  // Selected lines are lines[start-1 .. end-1]; none when the range is empty or starts past the end.
  const std::uint64_t first_index = start - 1;
  const std::uint64_t selected = end >= start ? end - start + 1 : 0;

  if (!options.grep) {
    std::string text = label + "  (";
    if (!ranged) {
      text += std::to_string(total) + " lines";
    } else if (selected != 0) {
      text += "lines " + std::to_string(start) + "-" + std::to_string(end) + " of " + std::to_string(total);
    } else {
      // "lines 50-10 of 10" would name lines that do not exist; the agent is told which bound left nothing.
      text += start > total ? "no lines: line " + std::to_string(start) + " is past the end"
                            : "no lines: end_line " + std::to_string(*options.end_line) + " is before line " +
                                  std::to_string(start);
      text += "; the file has " + std::to_string(total) + " lines";
    }
    text += ")\n";
    for (std::uint64_t i = 0; i < selected; ++i) {
      if (i != 0) text += '\n';
      text.append(lines[first_index + i]);
    }
    truncate_to_max_chars(text, options.max_chars, 0);
    return text;
  }

  RE2::Options regex_options;
  regex_options.set_log_errors(false);
  const RE2 regex(*options.grep, regex_options);
  if (!regex.ok()) return std::unexpected("Error: invalid grep pattern: " + regex.error());

  std::vector<std::uint64_t> matches;  // positions among the selected lines
  for (std::uint64_t i = 0; i < selected; ++i) {
    if (RE2::PartialMatch(lines[first_index + i], regex)) matches.push_back(i);
  }
  const std::uint64_t total_matches = matches.size();
  const std::uint64_t shown = std::min(total_matches, options.max_matches.value_or(total_matches));
  const std::uint64_t context = options.grep_context.value_or(2);

  std::string body;
  bool open_block = false;
  std::uint64_t block_end = 0;  // last position written; windows that touch or overlap it extend the block
  const auto write_line = [&](std::uint64_t i) {
    if (!body.empty()) body += '\n';
    const std::string number = std::to_string(start + i);
    if (number.size() < 6) body.append(6 - number.size(), ' ');
    body += number + ": ";
    body.append(lines[first_index + i]);
  };
  for (std::uint64_t k = 0; k < shown; ++k) {
    const std::uint64_t at = matches[k];
    const std::uint64_t from = at > context ? at - context : 0;
    const std::uint64_t to = std::min(at + context, selected - 1);
    std::uint64_t next = from;
    if (open_block && from <= block_end + 1) {
      next = block_end + 1;
    } else if (open_block) {
      body += "\n--";
    }
    for (std::uint64_t i = next; i <= to; ++i) write_line(i);
    block_end = open_block ? std::max(block_end, to) : to;
    open_block = true;
  }
  const std::string summary =
      (shown < total_matches ? "showing " + std::to_string(shown) + " of " : std::string()) + std::to_string(total_matches) +
      " matches";
  std::string text = label + "  (" + summary + " in " + std::to_string(total) + " lines)";
  if (body.empty()) return text;
  text += '\n';
  text += body;
  truncate_to_max_chars(text, options.max_chars, total_matches);
  return text;
}

SourceText read_source_file(const std::string& file_path, const std::vector<std::string>& roots,
                             const ReadOptions& options) {
  // The system ends a path at its first NUL byte, so a path holding one would name a shorter path than the one
  // asked for; git would end its object name there too.
  if (file_path.find('\0') != std::string::npos) return std::unexpected("Error: file_path may not contain a NUL byte");
  if (options.rev) return read_at_revision(file_path, roots, options);
  const auto resolved = resolve_source_path(file_path, roots);
  if (!resolved) return std::unexpected("Error: file not found or access denied: " + file_path);
  auto content = read_regular_file_below(resolved->root, resolved->below, kMaxFileBytes);
  if (!content) return std::unexpected("Error reading file: " + content.error());
  if (!support::is_valid_utf8(*content)) return std::unexpected("Error reading file: stream did not contain valid UTF-8");
  return format_source_text(file_path, *content, options);
}

}  // namespace ferrule::sources
