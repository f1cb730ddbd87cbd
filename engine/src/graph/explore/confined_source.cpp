#include "graph/explore/confined_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "text/utf8.hpp"

namespace tessel::graph::explore {

namespace {

namespace fs = std::filesystem;

bool is_plain_relative(const fs::path& path) {
  if (path.empty() || path.has_root_directory() || path.has_root_name()) return false;
  return std::none_of(path.begin(), path.end(), [](const fs::path& step) { return step == ".."; });
}

bool lies_beneath(const fs::path& root, const fs::path& candidate) {
  const auto [root_end, candidate_at] = std::mismatch(root.begin(), root.end(), candidate.begin(), candidate.end());
  return root_end == root.end() && candidate_at != candidate.end();
}

// Read through one descriptor that was checked to be a regular file, so a FIFO or device swapped in cannot
// block or feed the read.
std::optional<std::string> read_regular_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) <= kMaxSourceFileBytes) {
    std::string bytes;
    char buffer[1 << 16];
    bool failed = false;
    while (bytes.size() <= kMaxSourceFileBytes) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0) {
        failed = true;
        break;
      }
      if (got == 0) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (!failed && bytes.size() <= kMaxSourceFileBytes && text::is_valid_utf8(bytes)) text = std::move(bytes);
  }
  ::close(fd);
  return text;
}

}  // namespace

std::optional<std::string> read_confined_source(std::string_view stored, std::span<const fs::path> roots) {
  const fs::path relative(stored);
  if (!is_plain_relative(relative)) return std::nullopt;
  for (const fs::path& root : roots) {
    std::error_code error;
    const fs::path real_root = fs::canonical(root, error);
    if (error) continue;
    // Links are resolved first, so a link inside the root that points out of it is caught here.
    const fs::path real_file = fs::canonical(real_root / relative, error);
    if (error || !lies_beneath(real_root, real_file)) continue;
    if (auto text = read_regular_file(real_file)) return text;
  }
  return std::nullopt;
}

}  // namespace tessel::graph::explore
