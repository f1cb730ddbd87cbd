#include "server/sources/regular_file.hpp"

#include <cerrno>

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
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::expected<std::string, std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  // O_NONBLOCK keeps the open itself from waiting for a writer when the entry is a FIFO; O_NOFOLLOW refuses a link
  // planted in place of a resolved path.
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (fd.get() < 0) return std::unexpected(support::os_error_text(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(support::os_error_text(errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(support::os_error_text(EISDIR));
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("not a regular file"));
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes) {
    return std::unexpected("file is larger than " + std::to_string(max_bytes) + " bytes");
  }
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

}  // namespace ferrule::sources
