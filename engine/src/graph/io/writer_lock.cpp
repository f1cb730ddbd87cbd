#include "graph/io/writer_lock.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <ctime>
#include <memory>
#include <string_view>
#include <thread>

#include "graph/io/file_writer.hpp"

namespace tessel::graph::io {
namespace {

std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix) {
  return std::filesystem::path(path.string() + std::string(suffix));
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

// Decimal digits with an optional leading "+", fitting the type.
template <class T>
std::optional<T> parse_unsigned(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Control characters (U+0000-U+001F, U+007F-U+009F) become spaces; the result is trimmed.
std::string clean_label(std::string_view label) {
  std::string out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    const auto c = static_cast<unsigned char>(label[i]);
    if (c < 0x20 || c == 0x7F) {
      out += ' ';
    } else if (c == 0xC2 && i + 1 < label.size() && static_cast<unsigned char>(label[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(label[i + 1]) <= 0x9F) {
      out += ' ';
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return std::string(trim(out));
}

constexpr std::string_view kIsALink = "is a symbolic link, and the lock is never taken through one";
constexpr std::string_view kNotARegularFile = "is not a regular file";

// Opens the lock file or its owner record (creating it when `create` is set) with `access`. Neither is ever
// opened through a symbolic link, and each must be a regular file: a repository or a vault can plant either at
// the file's name, a lock taken through a link would create or lock whatever the link names, and opening a
// named pipe without O_NONBLOCK would wait for a peer that never comes.
std::expected<int, IoError> open_lock_file(const std::filesystem::path& lock_path, int access, bool create) {
  const int flags = access | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | (create ? O_CREAT : 0);
  const int fd = ::open(lock_path.c_str(), flags, 0666);
  if (fd < 0) {
    const int saved = errno;
    struct stat info {};
    // A named pipe opened for writing alone fails (no reader) rather than being opened and refused below.
    if (::lstat(lock_path.c_str(), &info) == 0) {
      if (S_ISLNK(info.st_mode)) {
        return std::unexpected(IoError{IoErrorKind::InvalidInput, "it " + std::string(kIsALink), nullptr});
      }
      if (!S_ISREG(info.st_mode)) {
        return std::unexpected(IoError{IoErrorKind::InvalidInput, "it " + std::string(kNotARegularFile), nullptr});
      }
    }
    return std::unexpected(IoError::from_errno(saved));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::unexpected(IoError{IoErrorKind::InvalidInput, "it " + std::string(kNotARegularFile), nullptr});
  }
  return fd;
}

// "YYYY-MM-DDTHH:MM:SSZ" of now into `out`, which holds at least kUtcNowLength + 1 characters.
constexpr std::size_t kUtcNowLength = 20;
std::size_t write_utc_now(char* out, std::size_t room) noexcept {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  return std::strftime(out, room, "%Y-%m-%dT%H:%M:%SZ", &utc);
}

// The release mark is a courtesy for whoever reads the record next: one that cannot be written is skipped. It
// is written when the lock is let go, by the destructor too, while memory may be short: the line is made in a
// buffer of its own and the record opened with plain calls (never through a link, never a special file), so
// that letting the lock go allocates nothing and cannot fail.
void append_release_mark(const std::filesystem::path& owner_path) noexcept {
  constexpr std::string_view kMark = "released=";
  char line[kMark.size() + kUtcNowLength + 2];
  kMark.copy(line, kMark.size());
  std::size_t length = kMark.size() + write_utc_now(line + kMark.size(), sizeof line - kMark.size());
  line[length++] = '\n';
  const int fd = ::open(owner_path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    [[maybe_unused]] const ssize_t ignored = ::write(fd, line, length);
  }
  ::close(fd);
}

std::string read_owner_text(const std::filesystem::path& owner_path, bool& opened_it) {
  std::string text;
  const std::expected<int, IoError> opened = open_lock_file(owner_path, O_RDONLY, false);
  opened_it = opened.has_value();
  if (!opened) return text;
  char buffer[4096];
  // The record is a few short lines; a larger file is not one the lock wrote, so only its start is read.
  while (text.size() < 65536) {
    const ssize_t n = ::read(*opened, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(*opened);
  return text;
}

}  // namespace

std::string rfc3339_utc_now() {
  char text[kUtcNowLength + 1];
  return std::string(text, write_utc_now(text, sizeof text));
}

WriterLockGuard::WriterLockGuard(WriterLockGuard&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), owner_path_(std::move(other.owner_path_)) {}

WriterLockGuard::~WriterLockGuard() { release(); }

void WriterLockGuard::release() noexcept {
  if (fd_ < 0) return;
  append_release_mark(owner_path_);
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

LeaseHolder read_lock_owner(const std::filesystem::path& owner_path) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    bool opened = false;
    const std::string text = read_owner_text(owner_path, opened);
    if (!opened) continue;
    LeaseHolder holder;
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string_view line(text.data() + start, end - start);
      if (line.ends_with('\r')) line.remove_suffix(1);
      start = end + 1;
      const std::size_t eq = line.find('=');
      if (eq == std::string_view::npos) continue;
      const std::string_view key = line.substr(0, eq);
      const std::string_view value = trim(line.substr(eq + 1));
      if (key == "pid") {
        holder.pid = parse_unsigned<std::uint32_t>(value);
      } else if (key == "since") {
        holder.since = std::string(value);
      } else if (key == "label" && !value.empty()) {
        holder.label = std::string(value);
      }
    }
    if (holder.pid) return holder;
  }
  return {};
}

std::string writer_lock_busy_message(const std::filesystem::path& path, const std::filesystem::path& lock_path,
                                     const LeaseHolder& holder) {
  const auto own = static_cast<std::uint32_t>(::getpid());
  std::string who;
  if (holder.pid && *holder.pid == own) {
    who = "this same process (pid " + std::to_string(own) + "), which has not closed an earlier open() of it";
  } else if (holder.label) {
    who = "\"" + *holder.label + "\"";
    if (holder.pid) {
      who += " (pid " + std::to_string(*holder.pid) + (holder.since ? ", since " + *holder.since : "") + ")";
    }
  } else if (holder.pid) {
    who = "pid " + std::to_string(*holder.pid) + (holder.since ? " (since " + *holder.since + ")" : "");
  } else {
    who = "another process";
  }
  return path.string() + " is open for writing by " + who +
         "; only one process may write a graph at a time. The lock is released automatically when that process "
         "exits, even on a crash — deleting " +
         lock_path.string() + " does not release it.";
}

namespace {

// Removes `name` in the directory `dir_fd` when it is a temporary file of a save (`prefix` + pid + '.' +
// number) left by a process that is gone.
void remove_if_stale(int dir_fd, std::string_view name, std::string_view prefix, std::uint32_t own) {
  if (!name.starts_with(prefix)) return;
  const std::string_view rest = name.substr(prefix.size());
  const std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos) return;
  const auto pid = parse_unsigned<std::uint32_t>(rest.substr(0, dot));
  if (!pid || !parse_unsigned<std::uint64_t>(rest.substr(dot + 1)) || *pid == 0 || *pid == own) return;
  // A signal-0 probe tells a dead process (ESRCH) from a live one or one of another user (EPERM); when
  // it cannot tell, only a file untouched for a day is taken for a leftover.
  int probe = EINVAL;
  if (*pid <= 2'147'483'647U) {
    if (::kill(static_cast<pid_t>(*pid), 0) == 0) return;
    probe = errno;
  }
  if (probe == EPERM) return;
  bool remove = probe == ESRCH;
  const std::string entry(name);
  if (!remove) {
    struct stat info {};
    remove = ::fstatat(dir_fd, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
             std::time(nullptr) - info.st_mtim.tv_sec > 86'400;
  }
  if (remove) ::unlinkat(dir_fd, entry.c_str(), 0);
}

}  // namespace

void remove_stale_temp_files(const std::filesystem::path& path) {
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  const std::string prefix = temp_file_name_for(path);
  const auto own = static_cast<std::uint32_t>(::getpid());
  // Listed with opendir/readdir, not a directory iterator: the library's iterator allocates inside functions
  // that may not throw, so memory refused there ends the process instead of failing the save.
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(dir.c_str()), ::closedir);
  if (listing == nullptr) return;
  const int dir_fd = ::dirfd(listing.get());
  while (const dirent* entry = ::readdir(listing.get())) remove_if_stale(dir_fd, entry->d_name, prefix, own);
}

std::string writer_lock_failure_text(const std::filesystem::path& path, std::string_view cause) {
  return "could not take the writer lock " + with_suffix(path, ".lock").string() + ": " + std::string(cause);
}

AcquireResult acquire_writer_lock(const std::filesystem::path& path, std::chrono::nanoseconds wait,
                                  const std::optional<std::string>& label) {
  const auto start = std::chrono::steady_clock::now();
  const std::filesystem::path lock_path = with_suffix(path, ".lock");
  const std::filesystem::path owner_path = with_suffix(path, ".lock-owner");
  while (true) {
    const std::expected<int, IoError> opened = open_lock_file(lock_path, O_RDWR, true);
    if (!opened) return opened.error();
    const int fd = *opened;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      std::string record = "pid=" + std::to_string(::getpid()) + "\nsince=" + rfc3339_utc_now() + "\n";
      if (label) record += "label=" + clean_label(*label) + "\n";
      // Written in place of any earlier record. A record planted as a link or a special file refuses the lock,
      // as a planted lock file does: a save in this process finds its own lease by the record's pid, and would
      // take the lock for another's. Any other failure leaves the lock held and is not reported.
      const auto owner = open_lock_file(owner_path, O_WRONLY | O_TRUNC, true);
      if (!owner && owner.error().kind == IoErrorKind::InvalidInput) {
        ::flock(fd, LOCK_UN);
        ::close(fd);
        return IoError{IoErrorKind::InvalidInput,
                       "its owner record " + owner_path.filename().string() + " " +
                           std::string(owner.error().message.substr(3)),  // the reason after "it "
                       nullptr};
      }
      if (owner) {
        [[maybe_unused]] const ssize_t ignored = ::write(*owner, record.data(), record.size());
        ::close(*owner);
      }
      remove_stale_temp_files(path);
      return WriterLockGuard(fd, owner_path);
    }
    const int saved = errno;
    if (saved != EWOULDBLOCK) {
      ::close(fd);
      return IoError::from_errno(saved);
    }
    const auto elapsed = std::max(std::chrono::steady_clock::duration::zero(), std::chrono::steady_clock::now() - start);
    if (elapsed < wait) {
      ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    LeaseHolder holder = read_lock_owner(owner_path);
    std::string message = writer_lock_busy_message(path, lock_path, holder);
    ::close(fd);
    return WriterLockBusy{std::move(holder), IoError{IoErrorKind::Other, std::move(message), nullptr}};
  }
}

std::expected<std::optional<WriterLockBusy>, IoError> probe_writer_lock(const std::filesystem::path& path) {
  const std::filesystem::path lock_path = with_suffix(path, ".lock");
  const std::expected<int, IoError> opened = open_lock_file(lock_path, O_RDONLY, false);
  if (!opened) {
    // No lock file: nobody ever took the lock. Any other failure (a refused permission, a parent that is
    // not a directory, a link or a special file at its name) says nothing about whether someone holds it.
    if (opened.error().kind == IoErrorKind::NotFound) return std::nullopt;
    return std::unexpected(opened.error());
  }
  const int fd = *opened;
  std::expected<std::optional<WriterLockBusy>, IoError> result = std::nullopt;
  if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
    ::flock(fd, LOCK_UN);
  } else if (const int saved = errno; saved == EWOULDBLOCK) {
    LeaseHolder holder = read_lock_owner(with_suffix(path, ".lock-owner"));
    if (!holder.pid || *holder.pid != static_cast<std::uint32_t>(::getpid())) {
      std::string message = writer_lock_busy_message(path, lock_path, holder);
      result = WriterLockBusy{std::move(holder), IoError{IoErrorKind::Other, std::move(message), nullptr}};
    }
  } else {
    result = std::unexpected(IoError::from_errno(saved));
  }
  ::close(fd);
  return result;
}

}  // namespace tessel::graph::io
