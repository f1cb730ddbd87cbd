#include "vault/bundle_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>
#include <utility>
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

// Sorts by relative path, stably, moving each record once: a record is a path and two texts, which a sort
// of the records themselves would move many times over.
void sort_by_rel_path(std::vector<BundleFile>& files) {
  std::vector<std::pair<std::string_view, std::size_t>> order;
  order.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) order.emplace_back(files[i].rel_path, i);
  std::ranges::stable_sort(order, {}, &std::pair<std::string_view, std::size_t>::first);
  std::vector<BundleFile> sorted;
  sorted.reserve(files.size());
  for (const auto& [rel, i] : order) sorted.push_back(std::move(files[i]));
  files = std::move(sorted);
}

// The record of a regular file from its status; a status that could not be read lists it with size 0 and
// no time.
BundleFile file_record(const fs::path& dir, const std::string& name, std::string rel, const struct stat* info) {
  BundleFile file;
  file.rel_path = std::move(rel);
  file.path = dir / name;
  if (info == nullptr) return file;
  file.size = static_cast<std::uint64_t>(info->st_size);
  const auto since = std::chrono::seconds(info->st_mtim.tv_sec) + std::chrono::nanoseconds(info->st_mtim.tv_nsec);
  file.modified = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return file;
}

// An open directory listing, closed when it goes.
class Listing {
 public:
  // The vault directory itself may be reached through a link; a directory met below it never is.
  Listing(const fs::path& path, bool follow) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) {
      error_ = errno;
      return;
    }
    dir_ = ::fdopendir(fd);
    if (dir_ == nullptr) {
      error_ = errno;
      ::close(fd);
    }
  }
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;
  ~Listing() {
    if (dir_ != nullptr) ::closedir(dir_);
  }

  int error() const { return error_; }
  int fd() const { return ::dirfd(dir_); }

  // The next entry other than "." and "..", or none at the end or on a read error (then `error()` is set).
  const struct dirent* next() {
    while (true) {
      errno = 0;
      const struct dirent* entry = ::readdir(dir_);
      if (entry == nullptr) {
        error_ = errno;
        return nullptr;
      }
      const std::string_view name(entry->d_name);
      if (name != "." && name != "..") return entry;
    }
  }

 private:
  DIR* dir_ = nullptr;
  int error_ = 0;
};

std::string listing_error(const std::string& rel, int error) {
  return (rel.empty() ? std::string(".") : rel) + ": " + std::generic_category().message(error);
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
  // An explicit stack: a hostile vault may nest directories as deep as the file system lets it. Entries are
  // examined relative to their open directory, so no status walks the whole path again.
  std::vector<Pending> pending{{root, ""}};
  while (!pending.empty()) {
    Pending dir = std::move(pending.back());
    pending.pop_back();
    Listing listing(dir.path, dir.rel.empty() && dir.path == root);
    if (listing.error() != 0) {
      walk.unreadable.push_back(listing_error(dir.rel, listing.error()));
      continue;
    }
    std::vector<Pending> children;
    while (const struct dirent* entry = listing.next()) {
      const std::string name(entry->d_name);
      // The listing's own type of the entry (never of what a link names); a file system that gives none is
      // asked for the entry's status.
      struct stat info {};
      bool have_info = false;
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN) {
        if (::fstatat(listing.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        have_info = true;
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
      }
      if (type == DT_DIR) {
        const std::string rel = join_rel(dir.rel, name);
        if (is_valid_utf8(name) && skipped(name, rel, skip_list)) continue;
        children.push_back({dir.path / name, rel});
        continue;
      }
      if (type != DT_REG || !is_valid_utf8(name)) continue;  // links, sockets, pipes, devices
      const bool markdown = name.size() >= 3 && name.ends_with(".md");
      if (!markdown && (!config.collect_attachments || name.starts_with('.'))) continue;
      if (!have_info) have_info = ::fstatat(listing.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
      // A file that turned into something else since it was listed is left out.
      if (have_info && !S_ISREG(info.st_mode)) continue;
      BundleFile file = file_record(dir.path, name, join_rel(dir.rel, name), have_info ? &info : nullptr);
      if (!markdown) {
        walk.attachments.push_back(std::move(file));
      } else if (name == "index.md" && config.index_md_folder_notes) {
        walk.folder_index.insert_or_assign(dir.rel, file.path);
        walk.set_aside.push_back(std::move(file));
      } else if (name == "log.md" && config.set_aside_log_md) {
        walk.set_aside.push_back(std::move(file));
      } else {
        walk.notes.push_back(std::move(file));
      }
    }
    if (listing.error() != 0) walk.unreadable.push_back(listing_error(dir.rel, listing.error()));
    // Depth first in listing order: the first child is walked next.
    for (auto child = children.rbegin(); child != children.rend(); ++child) pending.push_back(std::move(*child));
  }
  for (auto* list : {&walk.notes, &walk.set_aside, &walk.attachments}) sort_by_rel_path(*list);
  return walk;
}

}  // namespace vantrel::ingest::vault
