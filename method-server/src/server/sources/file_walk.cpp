#include "server/sources/file_walk.hpp"

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "dir_listing/directory_listing.hpp"
#include "server/sources/glob.hpp"
#include "server/support/path_within.hpp"

namespace ferrule::sources {
namespace {

struct NamedEntry {
  std::string name;
  vantrel::dir_listing::EntryKind kind;
};

// The entries of one directory in name order, each of the kind it is itself; an unreadable directory has none,
// one that fails part way has those read before.
std::vector<NamedEntry> sorted_entries(const std::filesystem::path& directory) {
  std::vector<NamedEntry> entries;
  (void)vantrel::dir_listing::for_each_entry(directory, [&](const vantrel::dir_listing::ListedEntry& entry) {
    entries.push_back({std::string(entry.name), entry.kind});
  });
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return entries;
}

struct IgnoreRule {
  Glob glob;
  bool directories_only;
  bool negated;
  bool anchored;
  std::filesystem::path base;  // the directory whose .gitignore holds the rule
};

// Reads the rules of the ignore file `file`, whose patterns are relative to `directory`.
void read_ignore_file(const std::filesystem::path& directory, const std::filesystem::path& file,
                      std::vector<IgnoreRule>& rules) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return;  // a FIFO in its place must not block the walk
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    const bool negated = line.front() == '!';
    if (negated) line.erase(0, 1);
    const bool directories_only = !line.empty() && line.back() == '/';
    if (directories_only) line.pop_back();
    if (line.empty()) continue;
    // A pattern with a slash is anchored at its file's directory (Glob then matches the relative path); one
    // without matches any component's name.
    const bool anchored = line.find('/') != std::string::npos;
    if (line.front() == '/') line.erase(0, 1);
    auto glob = Glob::compile(line);
    if (!glob) continue;
    rules.push_back(IgnoreRule{.glob = std::move(*glob), .directories_only = directories_only, .negated = negated,
                               .anchored = anchored,
                               .base = directory});
  }
}

bool is_ignored(const std::vector<IgnoreRule>& rules, const std::filesystem::path& path, bool is_directory) {
  bool ignored = false;
  for (const IgnoreRule& rule : rules) {
    if (rule.directories_only && !is_directory) continue;
    const std::string subject =
        rule.anchored ? path.lexically_relative(rule.base).generic_string() : path.filename().string();
    if (rule.glob.matches(subject)) ignored = !rule.negated;
  }
  return ignored;
}

// The top of the git work tree that holds `directory` (absolute), if any: .gitignore files mean something only
// inside one.
std::optional<std::filesystem::path> git_work_tree_top(const std::filesystem::path& directory) {
  std::error_code ec;
  for (auto at = directory;; at = at.parent_path()) {
    if (std::filesystem::exists(at / ".git", ec)) return at;
    if (at == at.parent_path()) return std::nullopt;
  }
}

bool walk(const std::filesystem::path& root, const std::filesystem::path& directory, bool in_git, std::vector<IgnoreRule>& rules,
          const std::function<bool(const std::filesystem::path&, const std::filesystem::path&)>& visit) {
  const std::size_t inherited = rules.size();
  if (in_git) read_ignore_file(directory, directory / ".gitignore", rules);
  read_ignore_file(directory, directory / ".ignore", rules);
  bool keep_going = true;
  for (const auto& entry : sorted_entries(directory)) {
    if (!keep_going) break;
    // Links are never followed, nor taken for what they point to.
    if (entry.name.starts_with('.') || entry.kind == vantrel::dir_listing::EntryKind::symlink) continue;
    const std::filesystem::path path = directory / entry.name;
    const bool is_directory = entry.kind == vantrel::dir_listing::EntryKind::directory;
    if (is_ignored(rules, path, is_directory)) continue;
    if (is_directory) {
      keep_going = walk(root, path, in_git, rules, visit);
    } else if (entry.kind == vantrel::dir_listing::EntryKind::regular) {
      keep_going = visit(path, path.lexically_relative(root));
    }
  }
  rules.erase(rules.begin() + static_cast<std::ptrdiff_t>(inherited), rules.end());
  return keep_going;
}

}  // namespace

void walk_source_files(const std::filesystem::path& root,
                       const std::function<bool(const std::filesystem::path&, const std::filesystem::path&)>& visit) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(root, ec).lexically_normal();
  if (ec) return;
  const auto top = git_work_tree_top(absolute);
  // The rules above the root apply inside it too: the repository's own exclude file, then the ignore files of the
  // root's parent directories, outermost first, so that nearer files override farther ones.
  std::vector<IgnoreRule> rules;
  if (top) read_ignore_file(*top, *top / ".git" / "info" / "exclude", rules);
  std::vector<std::filesystem::path> parents;
  for (auto at = absolute.parent_path(); !at.empty(); at = at.parent_path()) {
    parents.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto it = parents.rbegin(); it != parents.rend(); ++it) {
    if (top && support::is_within(*it, *top)) read_ignore_file(*it, *it / ".gitignore", rules);
    read_ignore_file(*it, *it / ".ignore", rules);
  }
  walk(absolute, absolute, top.has_value(), rules, visit);
}

}  // namespace ferrule::sources
