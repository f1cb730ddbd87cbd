#include "server/sources/regular_file.hpp"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "server/support/os_error.hpp"

namespace ferrule::sources {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// O_NONBLOCK keeps the open itself from waiting for a writer when the entry is a FIFO; O_NOFOLLOW refuses a link
// planted in place of a resolved path.
constexpr int kFileFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
constexpr int kDirectoryFlags = O_RDONLY | O_CLOEXEC | O_DIRECTORY | O_NOFOLLOW;

// Every check is made on the opened descriptor, never on a path that could name another entry by now.
std::expected<std::string, std::string> read_opened(const Descriptor& fd, std::uint64_t max_bytes) {
  if (fd.get() < 0) return std::unexpected(support::os_error_text(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(support::os_error_text(errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(support::os_error_text(EISDIR));
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("not a regular file"));
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes) return std::unexpected(file_too_large_text(max_bytes));
  std::string content(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t filled = 0;
  while (filled < content.size()) {
    const ssize_t got = ::read(fd.get(), content.data() + filled, content.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(support::os_error_text(errno));
    if (got == 0) break;  // the file shrank while it was read: what is there is the file
    filled += static_cast<std::size_t>(got);
  }
  content.resize(filled);
  return content;
}

}  // namespace

std::string file_too_large_text(std::uint64_t max_bytes) {
  return "file is larger than " + std::to_string(max_bytes) + " bytes";
}

std::expected<std::string, std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  return read_opened(Descriptor(::open(path.c_str(), kFileFlags)), max_bytes);
}

std::expected<std::string, std::string> read_regular_file_below(const std::filesystem::path& directory,
                                                                const std::filesystem::path& below,
                                                                std::uint64_t max_bytes) {
  if (below.is_absolute()) return std::unexpected(support::os_error_text(EINVAL));
  // The directory itself is the operator's root: its own path may go through links.
  Descriptor current(::open(directory.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY));
  if (current.get() < 0) return std::unexpected(support::os_error_text(errno));
  std::vector<std::string> components;
  for (const auto& component : below) {
    const std::string name = component.string();
    if (name.empty() || name == ".") continue;
    if (name == "..") return std::unexpected(support::os_error_text(EINVAL));
    components.push_back(name);
  }
  if (components.empty()) return read_opened(current, max_bytes);
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    Descriptor next(::openat(current.get(), components[i].c_str(), kDirectoryFlags));
    if (next.get() < 0) return std::unexpected(support::os_error_text(errno));
    current = std::move(next);
  }
  return read_opened(Descriptor(::openat(current.get(), components.back().c_str(), kFileFlags)), max_bytes);
}

}  // namespace ferrule::sources
