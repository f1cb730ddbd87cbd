#include "parsers/shared/directory_walk.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

namespace vantrel::ingest {
namespace {

EntryType type_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return EntryType::regular;
  if (S_ISDIR(mode)) return EntryType::directory;
  if (S_ISLNK(mode)) return EntryType::symlink;
  return EntryType::other;
}

std::optional<EntryType> type_of_dirent(const dirent& entry, const std::filesystem::path& directory) {
  switch (entry.d_type) {
    case DT_REG: return EntryType::regular;
    case DT_DIR: return EntryType::directory;
    case DT_LNK: return EntryType::symlink;
    case DT_UNKNOWN: {
      struct stat status;
      if (::lstat((directory / entry.d_name).c_str(), &status) != 0) return std::nullopt;
      return type_of_mode(status.st_mode);
    }
    default: return EntryType::other;
  }
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

DirectoryWalk::DirectoryWalk(std::filesystem::path root, PrunePredicate prune)
    : root_(std::move(root)), prune_(prune) {}

std::optional<DirectoryWalk::Listing> DirectoryWalk::list(const std::filesystem::path& directory) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(directory.c_str()));
  if (!dir) return std::nullopt;
  Listing entries;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (std::optional<EntryType> type = type_of_dirent(*entry, directory)) entries.emplace_back(name, *type);
  }
  return entries;
}

void DirectoryWalk::enter(const std::filesystem::path& directory) {
  // The listing is read whole, so the walk holds one open directory at a time however deep the tree is.
  std::optional<Listing> entries = list(directory);
  if (!entries) return;
  stack_.push_back(Level{directory, std::move(*entries), 0});
}

std::optional<WalkEntry> DirectoryWalk::next() {
  if (root_) {
    std::filesystem::path root = std::move(*root_);
    root_.reset();
    struct stat status;
    // The root is examined through a link, so that a root given as a link to a directory is entered.
    if (::stat(root.c_str(), &status) != 0 && ::lstat(root.c_str(), &status) != 0) return next();
    const EntryType type = type_of_mode(status.st_mode);
    if (type == EntryType::directory) enter(root);
    return WalkEntry{std::move(root), 0, type};
  }
  while (!stack_.empty()) {
    Level& level = stack_.back();
    if (level.position == level.entries.size()) {
      stack_.pop_back();
      continue;
    }
    const auto& [name, listed_type] = level.entries[level.position++];
    const EntryType type = listed_type;
    const std::size_t depth = stack_.size();
    std::filesystem::path path = level.directory / name;
    if (type == EntryType::directory) {
      if (prune_ != nullptr && prune_(name)) continue;
      enter(path);  // invalidates `level` and `name`
    }
    return WalkEntry{std::move(path), depth, type};
  }
  return std::nullopt;
}

}  // namespace vantrel::ingest
