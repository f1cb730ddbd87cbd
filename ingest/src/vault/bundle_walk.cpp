#include "vault/bundle_walk.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>
#include <system_error>

#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::vault {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 6> kSkippedNames = {"env", "venv", "target", "__pycache__", "node_modules",
                                                           "site-packages"};

std::string_view strip_slashes(std::string_view entry) {
  while (entry.starts_with('/')) entry.remove_prefix(1);
  while (entry.ends_with('/')) entry.remove_suffix(1);
  return entry;
}

bool skipped(const std::string& name, const std::string& rel, const std::vector<std::string>& skip_list) {
  if (!name.empty() && name.front() == '.') return true;
  if (std::ranges::find(kSkippedNames, name) != kSkippedNames.end()) return true;
  for (const std::string& raw : skip_list) {
    const std::string_view entry = strip_slashes(raw);
    if (entry.empty()) continue;
    if (entry.find('/') != std::string_view::npos) {
      if (rel == entry || (rel.size() > entry.size() && rel.starts_with(entry) && rel[entry.size()] == '/')) return true;
    } else if (name == entry) {
      return true;
    }
  }
  return false;
}

std::string join_rel(const std::string& parent, const std::string& name) {
  if (!is_valid_utf8(name)) return parent;  // a component that is not UTF-8 is left out of the join
  return parent.empty() ? name : parent + "/" + name;
}

// The record of a regular file from the one status the walk read for it.
BundleFile file_record(const fs::directory_entry& entry, std::string rel, const struct stat& info) {
  BundleFile file;
  file.rel_path = std::move(rel);
  file.path = entry.path();
  file.size = static_cast<std::uint64_t>(info.st_size);
  const auto since = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
  file.modified = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return file;
}

}  // namespace

std::expected<BundleWalk, std::string> walk_bundle(const fs::path& root, const VaultConfig& config) {
  std::error_code error;
  const auto status = fs::status(root, error);
  if (error || !fs::exists(status)) return std::unexpected("OKF bundle path does not exist: " + root.string());
  if (!fs::is_directory(status)) return std::unexpected("OKF bundle path is not a directory: " + root.string());
  std::vector<std::string> skip_list = config.extra_skip_dirs;
  skip_list.insert(skip_list.end(), config.skip_dirs.begin(), config.skip_dirs.end());

  BundleWalk walk;
  struct Pending {
    fs::path path;
    std::string rel;
  };
  // An explicit stack: a hostile vault may nest directories as deep as the file system lets it.
  std::vector<Pending> pending{{root, ""}};
  while (!pending.empty()) {
    Pending dir = std::move(pending.back());
    pending.pop_back();
    fs::directory_iterator it(dir.path, error);
    if (error) {
      walk.unreadable.push_back((dir.rel.empty() ? std::string(".") : dir.rel) + ": " + error.message());
      continue;
    }
    std::vector<Pending> children;
    for (; it != fs::directory_iterator(); it.increment(error)) {
      if (error) break;
      const fs::directory_entry& entry = *it;
      // One status of the entry itself (never of what a link names) gives its kind, size and time.
      struct stat info {};
      if (::lstat(entry.path().c_str(), &info) != 0) continue;
      const std::string name = entry.path().filename().string();
      if (S_ISDIR(info.st_mode)) {
        const std::string rel = join_rel(dir.rel, name);
        if (is_valid_utf8(name) && skipped(name, rel, skip_list)) continue;
        children.push_back({entry.path(), rel});
        continue;
      }
      if (!S_ISREG(info.st_mode) || !is_valid_utf8(name)) continue;  // links, sockets, pipes, devices
      std::string rel = join_rel(dir.rel, name);
      if (name.size() >= 3 && name.ends_with(".md")) {
        if (name == "index.md" && config.folder_index_files) {
          walk.folder_index.insert_or_assign(dir.rel, entry.path());
          walk.set_aside.push_back(file_record(entry, std::move(rel), info));
        } else if (name == "log.md" && config.log_files_apart) {
          walk.set_aside.push_back(file_record(entry, std::move(rel), info));
        } else {
          walk.notes.push_back(file_record(entry, std::move(rel), info));
        }
      } else if (config.attachments && !name.starts_with('.')) {
        walk.attachments.push_back(file_record(entry, std::move(rel), info));
      }
    }
    if (error) {
      walk.unreadable.push_back((dir.rel.empty() ? std::string(".") : dir.rel) + ": " + error.message());
      error.clear();
    }
    // Depth first in listing order: the first child is walked next.
    for (auto child = children.rbegin(); child != children.rend(); ++child) pending.push_back(std::move(*child));
  }
  for (auto* list : {&walk.notes, &walk.set_aside, &walk.attachments}) {
    std::ranges::stable_sort(*list, {}, &BundleFile::rel_path);
  }
  return walk;
}

}  // namespace vantrel::ingest::vault
