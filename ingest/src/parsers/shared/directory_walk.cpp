#include "parsers/shared/directory_walk.hpp"

#include <sys/stat.h>

#include "dir_listing/directory_listing.hpp"

namespace vantrel::ingest {
namespace {

EntryType type_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return EntryType::regular;
  if (S_ISDIR(mode)) return EntryType::directory;
  if (S_ISLNK(mode)) return EntryType::symlink;
  return EntryType::other;
}

// None for an entry whose type could not be read: the walk drops it.
std::optional<EntryType> type_of_listed(dir_listing::EntryKind kind) {
  switch (kind) {
    case dir_listing::EntryKind::regular: return EntryType::regular;
    case dir_listing::EntryKind::directory: return EntryType::directory;
    case dir_listing::EntryKind::symlink: return EntryType::symlink;
    case dir_listing::EntryKind::other: return EntryType::other;
    case dir_listing::EntryKind::unreadable: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

DirectoryWalk::DirectoryWalk(std::filesystem::path root, PrunePredicate prune)
    : root_(std::move(root)), prune_(prune) {}

std::optional<DirectoryWalk::Listing> DirectoryWalk::list(const std::filesystem::path& directory,
                                                          std::error_code* error) {
  Listing entries;
  const auto listed = dir_listing::for_each_entry(directory, [&](const dir_listing::ListedEntry& entry) {
    if (std::optional<EntryType> type = type_of_listed(entry.kind)) entries.emplace_back(entry.name, *type);
  });
  if (error != nullptr) *error = listed.error();
  if (listed.open_error) return std::nullopt;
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
