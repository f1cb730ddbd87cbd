#include "server/sources/source_read.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "server/sources/regular_file.hpp"
#include "server/sources/source_paths.hpp"
#include "server/support/child_process.hpp"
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

// A path read at a revision goes to git, not through the roots: it may only name something below the top of
// the repository.
bool climbs_or_absolute(const std::string& file_path) {
  const std::filesystem::path path(file_path);
  if (file_path.starts_with('/') || path.has_root_directory()) return true;
  return std::any_of(path.begin(), path.end(), [](const std::filesystem::path& part) { return part == ".."; });
}

std::string read_at_revision(const std::string& file_path, const std::vector<std::string>& roots,
                             const ReadOptions& options) {
  const std::string& rev = *options.rev;
  if (climbs_or_absolute(file_path)) return "Error: file not found or access denied: " + file_path;
  // git reads an object name that begins with "-" as an option (`--output=...` writes files): "--end-of-options"
  // keeps it an object name whatever the agent sent.
  const std::string* git_root = nullptr;
  for (const std::string& root : roots) {
    auto probe = support::run_program({"git", "-C", root, "rev-parse", "--is-inside-work-tree"});
    if (probe && probe->exit_status == 0 && support::trim_space(support::lossy_text(probe->out)) == "true") {
      git_root = &root;
      break;
    }
  }
  if (git_root == nullptr) {
    return "Error: rev-aware read requires a git repository as the active source root, but the current root is not a "
           "git work tree.";
  }
  auto shown = support::run_program({"git", "-C", *git_root, "show", "--end-of-options", rev + ":" + file_path});
  if (!shown) return "Error: failed to run git: " + shown.error();
  if (shown->exit_status != 0) {
    std::string message(support::trim_space(support::lossy_text(shown->err)));
    if (message.starts_with("fatal: ")) message.erase(0, 7);
    return "Error reading " + file_path + "@" + rev + ": " + message;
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

std::string format_source_text(const std::string& label, std::string_view content, const ReadOptions& options) {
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
    text += ranged ? "lines " + std::to_string(start) + "-" + std::to_string(end) + " of " + std::to_string(total)
                   : std::to_string(total) + " lines";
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
  if (!regex.ok()) return "Error: invalid grep pattern: " + regex.error();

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

std::string read_source_file(const std::string& file_path, const std::vector<std::string>& roots,
                             const ReadOptions& options) {
  if (options.rev) return read_at_revision(file_path, roots, options);
  const auto resolved = resolve_source_path(file_path, roots);
  if (!resolved) return "Error: file not found or access denied: " + file_path;
  auto content = read_regular_file(*resolved, kMaxFileBytes);
  if (!content) return "Error reading file: " + content.error();
  if (!support::is_valid_utf8(*content)) return "Error reading file: stream did not contain valid UTF-8";
  return format_source_text(file_path, *content, options);
}

}  // namespace ferrule::sources
