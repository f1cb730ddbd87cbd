#include "graph/storage/disk/writer_lock.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace tessel::graph::storage::disk {
namespace {

std::atomic<std::uint64_t> private_name_counter{0};

void release_descriptor(int fd) {
  (void)::flock(fd, LOCK_UN);
  ::close(fd);
}

// Rewrites the lock file to name its holder: "pid=<id>\n", flushed.
std::expected<void, IoError> stamp_holder(int fd) {
  while (::ftruncate(fd, 0) != 0) {
    if (errno != EINTR) return std::unexpected(IoError::from_errno(errno));
  }
  const std::string text = "pid=" + std::to_string(::getpid()) + "\n";
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::pwrite(fd, text.data() + written, text.size() - written, static_cast<off_t>(written));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::from_errno(errno));
    }
    written += static_cast<std::size_t>(n);
  }
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return std::unexpected(IoError::from_errno(errno));
  }
  return {};
}

constexpr std::string_view kWorkingPrefix = ".working-";

// The process id in a working directory's name, ".working-" + id + "-" + counter, when the name is one.
std::optional<pid_t> working_dir_owner(std::string_view name) {
  if (!name.starts_with(kWorkingPrefix)) return std::nullopt;
  name.remove_prefix(kWorkingPrefix.size());
  const auto dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == name.size()) return std::nullopt;
  for (const char c : name.substr(dash + 1)) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  pid_t pid = 0;
  const auto digits = name.substr(0, dash);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (error != std::errc{} || end != digits.data() + digits.size() || pid <= 0) return std::nullopt;
  return pid;
}

// Removes what writers killed mid-write left behind. Runs under the root's writer lock, which every
// writer holds for as long as it writes its working directory, so none of them is being written now. A
// directory whose owner's process id is still alive stays all the same (its owner may still map files
// of one it retired; an id reused by another process only keeps a directory longer). Only real
// directories go, and nothing is followed: a link inside one is removed as a link.
void remove_gone_working_dirs(const std::filesystem::path& root) {
  std::error_code code;
  std::filesystem::directory_iterator entry(root, code);
  std::vector<std::filesystem::path> gone;
  for (const std::filesystem::directory_iterator end; !code && entry != end; entry.increment(code)) {
    const auto owner = working_dir_owner(entry->path().filename().native());
    if (!owner || *owner == ::getpid()) continue;
    if (::kill(*owner, 0) == 0 || errno != ESRCH) continue;
    std::error_code status_code;
    if (entry->symlink_status(status_code).type() != std::filesystem::file_type::directory || status_code) continue;
    gone.push_back(entry->path());
  }
  for (const auto& path : gone) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
}

}  // namespace

DiskWriterLock::DiskWriterLock(std::filesystem::path directory, int descriptor)
    : directory_(std::move(directory)), descriptor_(descriptor) {}

DiskWriterLock::~DiskWriterLock() {
  std::lock_guard lock(mutex_);
  const int fd = std::exchange(descriptor_, -1);
  if (fd >= 0) release_descriptor(fd);
}

std::expected<std::shared_ptr<DiskWriterLock>, IoError> disk_writer_lock_acquire(DiskWriterLockSlot& slot,
                                                                               const std::filesystem::path& directory) {
  std::lock_guard guard(slot.mutex);
  if (slot.ownership_ended) {
    return std::unexpected(mapped::io_error(IoErrorKind::PermissionDenied, "disk writer ownership has ended"));
  }
  if (auto live = slot.current.lock(); live && live->held() && live->directory().compare(directory) == 0) {
    return live;
  }
  if (mapped::path_has_nul(directory)) return std::unexpected(mapped::nul_path_error());
  std::error_code code;
  std::filesystem::create_directories(directory, code);
  if (code) return std::unexpected(IoError::from_errno(code.value()));
  // O_NOFOLLOW: the lock file is written, and nothing is written through a link. O_NONBLOCK: a special file
  // planted at its name is refused below, never waited on.
  const std::filesystem::path lock_file = directory / kWriterLockFileName;
  const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  // A directory at the name cannot be opened for writing; like any other file that is not a plain one, it
  // is named with the way out rather than by the bare system text.
  const auto not_a_regular_file = [&] {
    return std::unexpected(mapped::io_error(IoErrorKind::InvalidInput,
                                            "the writer lock file " + lock_file.string() +
                                                " is not a regular file; the lock is taken only on a plain file. "
                                                "Remove it so that a plain lock file can be created there"));
  };
  if (fd < 0 && errno == EISDIR) return not_a_regular_file();
  if (fd < 0) {
    const int error = errno;
    // The bare system text names no file: whoever reads it must learn which file is the link.
    if (error == ELOOP) {
      return std::unexpected(mapped::io_error(
          IoErrorKind::PermissionDenied, "the writer lock file " + lock_file.string() +
                                             " is a symbolic link; the lock is never taken through a link. Remove "
                                             "the link so that a plain lock file can be created there (" +
                                             IoError::from_errno(error).message + ")"));
    }
    return std::unexpected(IoError::from_errno(error));
  }
  if (struct stat info {}; ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return not_a_regular_file();
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const auto system = IoError::from_errno(errno);
    ::close(fd);
    // Kind "would block" is not among the engine's kinds; the refusal is reported as "other".
    return std::unexpected(mapped::io_error(
        IoErrorKind::Other, "disk graph " + directory.string() + " already has an active writer: " + system.message));
  }
  if (auto stamped = stamp_holder(fd); !stamped) {
    release_descriptor(fd);
    return std::unexpected(stamped.error());
  }
  auto lock = std::make_shared<DiskWriterLock>(directory, fd);
  slot.current = lock;
  return lock;
}

WorkingDirectory::WorkingDirectory(std::filesystem::path path) : path_(std::move(path)) {}

WorkingDirectory::~WorkingDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ForkRoot::ForkRoot(std::filesystem::path path, std::vector<std::shared_ptr<ForkRoot>> parents)
    : path_(std::move(path)), parents_(std::move(parents)) {}

ForkRoot::~ForkRoot() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::uint64_t next_private_name_number() { return private_name_counter.fetch_add(1) + 1; }

bool disk_fork_working_dir(DiskWriteState& state) {
  {
    std::lock_guard guard(state.writer_lock_slot->mutex);
    if (!state.writer_lock_slot->ownership_ended) return false;
  }
  if (state.working_dir) state.retired_working_dirs.push_back(std::move(state.working_dir));
  state.working_dir.reset();
  std::vector<std::shared_ptr<ForkRoot>> parents;
  if (state.fork_root) parents.push_back(state.fork_root);
  std::error_code code;
  auto temporary = std::filesystem::temp_directory_path(code);
  if (code) temporary = "/tmp";
  auto fork = std::make_shared<ForkRoot>(
      temporary / ("tessel_copy_" + std::to_string(::getpid()) + "_" + std::to_string(next_private_name_number())),
      std::move(parents));
  state.root = fork->path();
  state.writer_lock.reset();
  state.writer_lock_slot = std::make_shared<DiskWriterLockSlot>();
  state.fork_root = std::move(fork);
  return true;
}

std::expected<void, IoError> disk_prepare_write(DiskWriteState& state) {
  disk_fork_working_dir(state);
  if (!state.writer_lock || !state.writer_lock->held()) {
    auto lock = disk_writer_lock_acquire(*state.writer_lock_slot, state.root);
    if (!lock) return std::unexpected(lock.error());
    state.writer_lock = std::move(*lock);
    remove_gone_working_dirs(state.root);
  }
  if (state.working_dir) return {};
  const auto path =
      state.root / (".working-" + std::to_string(::getpid()) + "-" + std::to_string(next_private_name_number()));
  std::error_code code;
  std::filesystem::create_directories(path / "seg_000", code);
  if (code) return std::unexpected(IoError::from_errno(code.value()));
  state.working_dir = std::make_shared<WorkingDirectory>(path);
  return {};
}

}  // namespace tessel::graph::storage::disk
