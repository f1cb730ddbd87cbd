#include "graph/languages/cypher/executor/open_beneath.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <filesystem>
#include <optional>
#include <ostream>
#include <vector>

namespace tessel::graph::languages::cypher::executor {

namespace {

constexpr int kFileFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// The most links one resolution follows, as the kernel's own lookup does.
constexpr int kMaxLinks = 40;
// openat2 answers EAGAIN when a rename elsewhere raced the lookup; a few retries, then the walk.
constexpr int kKernelAttempts = 3;

std::deque<std::string> components(std::string_view path) {
  std::deque<std::string> out;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty()) out.emplace_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

// The directories the walk stands in below the root, innermost last; each is closed when left.
class DirectoryChain {
 public:
  explicit DirectoryChain(int root) : root_(root) {}
  DirectoryChain(const DirectoryChain&) = delete;
  DirectoryChain& operator=(const DirectoryChain&) = delete;
  ~DirectoryChain() { clear(); }

  int current() const { return opened_.empty() ? root_ : opened_.back(); }
  bool at_root() const { return opened_.empty(); }
  void enter(int fd) { opened_.push_back(fd); }
  void leave() {
    ::close(opened_.back());
    opened_.pop_back();
  }
  void clear() {
    while (!opened_.empty()) leave();
  }

 private:
  int root_;
  std::vector<int> opened_;
};

// The part of the absolute `target` below `root_path`, or none when it lies elsewhere. Judged on the
// lexically normal form: the walk then resolves what remains step by step, links included.
std::optional<std::string> below_root(const std::string& root_path, std::string_view target) {
  const std::filesystem::path normal = std::filesystem::path(target).lexically_normal();
  const std::filesystem::path root(root_path);
  auto at = normal.begin();
  for (const auto& part : root) {
    if (at == normal.end() || *at != part) return std::nullopt;
    ++at;
  }
  std::string rest;
  for (; at != normal.end(); ++at) {
    if (!rest.empty()) rest += '/';
    rest += at->string();
  }
  return rest;
}

// One component at a time from `root`: every lookup refuses to follow a link (O_NOFOLLOW), and the links
// met are read and resolved here, so none is followed out of the directory.
std::expected<int, int> walk_beneath(int root, const std::string& root_path, std::string_view relative) {
  DirectoryChain chain(root);
  std::optional<std::string> start(relative);
  if (relative.starts_with('/')) start = below_root(root_path, relative);  // as openat2 judges one
  if (!start) return std::unexpected(EXDEV);
  std::deque<std::string> pending = components(*start);
  int links = 0;
  while (!pending.empty()) {
    const std::string name = std::move(pending.front());
    pending.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      if (chain.at_root()) return std::unexpected(EXDEV);
      chain.leave();
      continue;
    }
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(chain.current(), name.c_str(), target, sizeof target);
    if (length >= 0) {
      if (++links > kMaxLinks) return std::unexpected(ELOOP);
      if (static_cast<std::size_t>(length) == sizeof target) return std::unexpected(ENAMETOOLONG);
      const std::string_view text(target, static_cast<std::size_t>(length));
      std::string rest(text);
      if (text.starts_with('/')) {
        auto inside = below_root(root_path, text);
        if (!inside) return std::unexpected(EXDEV);
        chain.clear();
        rest = std::move(*inside);
      }
      std::deque<std::string> spliced = components(rest);
      pending.insert(pending.begin(), spliced.begin(), spliced.end());
      continue;
    }
    if (errno != EINVAL) return std::unexpected(errno);  // absent, unreachable, or not a directory on the way
    // Not a link when it was read; O_NOFOLLOW refuses one that replaced it since.
    const bool last = pending.empty();
    const int fd = ::openat(chain.current(), name.c_str(),
                            last ? kFileFlags | O_NOFOLLOW : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    if (last) return fd;
    chain.enter(fd);
  }
  // The path ended on a directory ("", ".", "sub/.."): it is opened itself.
  const int fd = ::openat(chain.current(), ".", kFileFlags);
  if (fd < 0) return std::unexpected(errno);
  return fd;
}

}  // namespace

std::expected<int, int> open_beneath(int root, const std::string& root_path, std::string_view relative,
                                     BeneathRoad road) {
  if (road == BeneathRoad::Kernel) {
    const std::string path = relative.empty() ? std::string(".") : std::string(relative);
    open_how how{};
    how.flags = kFileFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0; attempt < kKernelAttempts; ++attempt) {
      const long fd = ::syscall(SYS_openat2, root, path.c_str(), &how, sizeof how);
      if (fd >= 0) return static_cast<int>(fd);
      if (errno == EAGAIN || errno == EINTR) continue;
      // ENOSYS: a kernel before 5.6; EPERM: a syscall filter that does not know it. EXDEV may be an absolute
      // link back into the directory, which openat2 refuses and the walk follows.
      if (errno != ENOSYS && errno != EPERM && errno != EXDEV) return std::unexpected(errno);
      break;
    }
  }
  return walk_beneath(root, root_path, relative);
}

void PrintTo(BeneathRoad road, std::ostream* out) { *out << (road == BeneathRoad::Kernel ? "Kernel" : "Walk"); }

}  // namespace tessel::graph::languages::cypher::executor
