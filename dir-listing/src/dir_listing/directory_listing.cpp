#include "dir_listing/directory_listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

namespace vantrel::dir_listing {
namespace {

EntryKind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::regular;
  if (S_ISDIR(mode)) return EntryKind::directory;
  if (S_ISLNK(mode)) return EntryKind::symlink;
  return EntryKind::other;
}

// The entry's kind as the directory reports it, or as the entry itself is when the file system gives none.
ListedEntry examined(int directory_fd, const dirent& entry) {
  ListedEntry listed{entry.d_name, EntryKind::other, {}};
  switch (entry.d_type) {
    case DT_REG: listed.kind = EntryKind::regular; return listed;
    case DT_DIR: listed.kind = EntryKind::directory; return listed;
    case DT_LNK: listed.kind = EntryKind::symlink; return listed;
    case DT_UNKNOWN: break;
    default: return listed;  // FIFO, socket, character or block device
  }
  struct stat info {};
  if (::fstatat(directory_fd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    listed.kind = EntryKind::unreadable;
    listed.kind_error = std::error_code(errno, std::generic_category());
    return listed;
  }
  listed.kind = kind_of_mode(info.st_mode);
  return listed;
}

}  // namespace

ListingEnd list_directory(const std::filesystem::path& directory, EntryVisitor visit, void* context) {
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(directory.c_str()), ::closedir);
  if (listing == nullptr) return {std::error_code(errno, std::generic_category()), {}};
  const int directory_fd = ::dirfd(listing.get());
  while (true) {
    // readdir reports the end and a failure alike by a null; only errno tells them apart.
    errno = 0;
    const dirent* entry = ::readdir(listing.get());
    if (entry == nullptr) return {{}, errno == 0 ? std::error_code() : std::error_code(errno, std::generic_category())};
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (visit(context, examined(directory_fd, *entry)) == Visit::stop) return {};
  }
}

}  // namespace vantrel::dir_listing
