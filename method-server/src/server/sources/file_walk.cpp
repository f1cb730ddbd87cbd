#include "server/sources/file_walk.hpp"

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "server/sources/glob.hpp"

namespace ferrule::sources {
namespace {

struct IgnoreRule {
  Glob glob;
  bool directories_only;
  bool negated;
  bool anchored;
  std::filesystem::path base;  // the directory whose .gitignore holds the rule
};

void read_ignore_file(const std::filesystem::path& directory, const char* name, std::vector<IgnoreRule>& rules) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(directory / name, ec)) return;  // a FIFO in its place must not block the walk
  std::ifstream in(directory / name);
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

// Whether `directory` lies in a git work tree: .gitignore files mean something only there.
bool inside_git_work_tree(const std::filesystem::path& directory) {
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(directory, ec);
  if (ec) return false;
  for (auto at = absolute;; at = at.parent_path()) {
    if (std::filesystem::exists(at / ".git", ec)) return true;
    if (at == at.parent_path()) return false;
  }
}

bool walk(const std::filesystem::path& root, const std::filesystem::path& directory, bool in_git, std::vector<IgnoreRule>& rules,
          const std::function<bool(const std::filesystem::path&, const std::filesystem::path&)>& visit) {
  const std::size_t inherited = rules.size();
  if (in_git) read_ignore_file(directory, ".gitignore", rules);
  read_ignore_file(directory, ".ignore", rules);
  std::error_code ec;
  bool keep_going = true;
  for (const auto& entry : sorted_entries(directory)) {
    if (!keep_going) break;
    if (entry.path().filename().string().starts_with('.')) continue;
    if (entry.is_symlink(ec)) continue;
    const bool is_directory = entry.is_directory(ec);
    if (is_ignored(rules, entry.path(), is_directory)) continue;
    if (is_directory) {
      keep_going = walk(root, entry.path(), in_git, rules, visit);
    } else if (entry.is_regular_file(ec)) {
      keep_going = visit(entry.path(), entry.path().lexically_relative(root));
    }
  }
  rules.erase(rules.begin() + static_cast<std::ptrdiff_t>(inherited), rules.end());
  return keep_going;
}

}  // namespace

std::vector<std::filesystem::directory_entry> sorted_entries(const std::filesystem::path& directory) {
  std::vector<std::filesystem::directory_entry> entries;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(*it);
  }
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  return entries;
}

void walk_source_files(const std::filesystem::path& root,
                       const std::function<bool(const std::filesystem::path&, const std::filesystem::path&)>& visit) {
  std::vector<IgnoreRule> rules;
  walk(root, root, inside_git_work_tree(root), rules, visit);
}

}  // namespace ferrule::sources
