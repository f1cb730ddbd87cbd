#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "dir_listing/directory_listing.hpp"
#include "server/support/os_error.hpp"
#include "server/watch/change_source.hpp"

namespace ferrule::watch {
namespace {

// IN_MODIFY is left out on purpose: every write of a file would queue an event, and a burst of writes would
// overflow the kernel's queue; a finished write shows as IN_CLOSE_WRITE.
constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

constexpr std::string_view kWatchLimitText =
    "the system's limit on watched directories is reached; raise it with sysctl fs.inotify.max_user_watches";

class InotifySource final : public ChangeSource {
 public:
  explicit InotifySource(int fd) : fd_(fd) {}
  ~InotifySource() override { ::close(fd_); }

  int fd() const override { return fd_; }

  std::expected<void, std::string> watch_tree(const std::filesystem::path& root) override {
    // Watches left from a root that was moved away would report paths that no longer lie under the root.
    for (const auto& [wd, directory] : directories_) ::inotify_rm_watch(fd_, wd);
    directories_.clear();
    unwatched_.clear();
    root_ = root;
    std::vector<std::string> ignored;
    auto added = add_directory(root, ignored);
    if (!added) return std::unexpected(added.error());
    root_wd_ = *added;
    return {};
  }

  ChangeEvents read() override {
    ChangeEvents events;
    alignas(inotify_event) char buffer[64 * 1024];
    while (true) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        handle(*event, events);
      }
    }
    return events;
  }

  std::vector<std::string> unwatched() const override { return unwatched_; }

 private:
  // Watches `directory` and, below it, every directory that is not a symbolic link; the files found in
  // directories that appeared after the watch began are reported, since their creation was not seen. A
  // directory below that cannot be watched is kept in `unwatched_`: the watch goes on without it, and says so.
  std::expected<int, std::string> add_directory(const std::filesystem::path& directory, std::vector<std::string>& found) {
    const int wd = ::inotify_add_watch(fd_, directory.c_str(), kMask);
    if (wd < 0) {
      // The system's own text for this one ("No space left on device") sends the reader to the wrong place.
      if (errno == ENOSPC) return std::unexpected(std::string(kWatchLimitText));
      return std::unexpected(support::os_error_text(errno));
    }
    directories_[wd] = directory;
    (void)vantrel::dir_listing::for_each_entry(directory, [&](const vantrel::dir_listing::ListedEntry& entry) {
      const std::filesystem::path path = directory / entry.name;
      if (entry.kind == vantrel::dir_listing::EntryKind::directory) {
        (void)add_subdirectory(path, found);
      } else {
        found.push_back(path.string());
      }
    });
    return wd;
  }

  std::optional<std::string> add_subdirectory(const std::filesystem::path& directory, std::vector<std::string>& found) {
    auto added = add_directory(directory, found);
    if (added) return std::nullopt;
    std::string text = directory.string() + " (" + added.error() + ")";
    unwatched_.push_back(text);
    return text;
  }

  void handle(const inotify_event& event, ChangeEvents& events) {
    if (event.mask & IN_Q_OVERFLOW) {
      // Changes were lost: the root stands for all of them, so the consumer rescans.
      events.errors.emplace_back("event queue overflowed; changes were lost");
      events.changed.push_back(root_.string());
      return;
    }
    const auto directory = directories_.find(event.wd);
    if (directory == directories_.end()) return;
    if (event.mask & IN_IGNORED) {
      if (event.wd == root_wd_) events.root_lost = true;
      directories_.erase(directory);
      return;
    }
    if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
      if (event.wd == root_wd_) {
        events.root_lost = true;
        ::inotify_rm_watch(fd_, event.wd);
      }
      return;
    }
    const std::filesystem::path path = event.len > 0 ? directory->second / event.name : directory->second;
    events.changed.push_back(path.string());
    if ((event.mask & IN_ISDIR) && (event.mask & (IN_DELETE | IN_MOVED_FROM))) {
      // A directory gone is no longer one the watch misses.
      const std::string gone = path.string();
      std::erase_if(unwatched_, [&](const std::string& entry) {
        return entry.starts_with(gone) && (entry.compare(gone.size(), 2, " (") == 0 || entry[gone.size()] == '/');
      });
    }
    if ((event.mask & IN_ISDIR) && (event.mask & (IN_CREATE | IN_MOVED_TO))) {
      if (auto refused = add_subdirectory(path, events.changed))
        events.errors.push_back("cannot watch the new directory " + *refused + "; changes below it are not seen");
    }
  }

  int fd_;
  int root_wd_ = -1;
  std::filesystem::path root_;
  std::unordered_map<int, std::filesystem::path> directories_;
  std::vector<std::string> unwatched_;
};

}  // namespace

std::string unwatched_list(const std::vector<std::string>& unwatched) {
  // A tree past the system's watch limit can miss thousands: the first few name where, the count says how many.
  constexpr std::size_t kNamed = 10;
  std::string out;
  for (std::size_t i = 0; i < unwatched.size() && i < kNamed; ++i) out += (i == 0 ? "" : ", ") + unwatched[i];
  if (unwatched.size() > kNamed) out += " and " + std::to_string(unwatched.size() - kNamed) + " more";
  return out;
}

std::expected<std::unique_ptr<ChangeSource>, std::string> make_inotify_source() {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return std::unexpected(support::os_error_text(errno));
  return std::make_unique<InotifySource>(fd);
}

std::optional<std::string> missed_directories(const ChangeSource& source) {
  const std::vector<std::string> unwatched = source.unwatched();
  if (unwatched.empty()) return std::nullopt;
  return "directories that cannot be watched: " + unwatched_list(unwatched);
}

std::expected<std::unique_ptr<ChangeSource>, std::string> watch_whole_tree(const std::filesystem::path& root) {
  auto source = make_inotify_source();
  if (!source) return source;
  if (auto watched = (*source)->watch_tree(root); !watched) return std::unexpected(std::move(watched.error()));
  if (auto missed = missed_directories(**source)) return std::unexpected(std::move(*missed));
  return source;
}

}  // namespace ferrule::watch
