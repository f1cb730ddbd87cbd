#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "graph/io/section_codec.hpp"

// One writing process per graph path: an advisory whole-file lock on "<path>.lock" and a record of the
// holder in "<path>.lock-owner", so that a refused writer can say who holds the path.
namespace tessel::graph::io {

struct LeaseHolder {
  std::optional<std::uint32_t> pid;
  std::optional<std::string> since;
  std::optional<std::string> label;
};

// Holds the lock from a successful acquisition until it is released or dropped.
class WriterLockGuard {
 public:
  WriterLockGuard(int fd, std::filesystem::path owner_path) : fd_(fd), owner_path_(std::move(owner_path)) {}
  WriterLockGuard(WriterLockGuard&& other) noexcept;
  WriterLockGuard& operator=(WriterLockGuard&&) = delete;
  WriterLockGuard(const WriterLockGuard&) = delete;
  ~WriterLockGuard();

  // Appends "released=<time>" to the owner record and unlocks; the destructor does it when not yet done.
  void release() noexcept;

 private:
  int fd_;
  std::filesystem::path owner_path_;
};

// A lock held by someone else: the holder as its record names it and the busy message (kind "would block",
// reported as "other" by this engine's error kinds).
struct WriterLockBusy {
  LeaseHolder holder;
  IoError error;
};

using AcquireResult = std::variant<WriterLockGuard, WriterLockBusy, IoError>;

// Tries the lock until `wait` has passed (a wait of 0 makes one attempt), 50 ms between attempts. On
// success writes the owner record and removes temporary save files of dead processes beside the path.
AcquireResult acquire_writer_lock(const std::filesystem::path& path, std::chrono::nanoseconds wait,
                                  const std::optional<std::string>& label);

// Free (none), or the holder: never creates a file, never waits, keeps no lock. A lock held by this very
// process counts as free, and so does a lock file that does not exist. Any other failure to open or lock
// the file is the error: a lock that cannot be looked at is not known to be free.
std::expected<std::optional<WriterLockBusy>, IoError> probe_writer_lock(const std::filesystem::path& path);

// The failure to take the lock of `path` (a lock file or owner record that could not be opened as one) for
// `cause`, naming the lock file: the file a reader of the message must look at.
std::string writer_lock_failure_text(const std::filesystem::path& path, std::string_view cause);

std::string writer_lock_busy_message(const std::filesystem::path& path, const std::filesystem::path& lock_path,
                                     const LeaseHolder& holder);

// Up to ten reads 20 ms apart until one names a pid; all fields absent when none does.
LeaseHolder read_lock_owner(const std::filesystem::path& owner_path);

// The current UTC time as RFC 3339 with whole seconds and "Z".
std::string rfc3339_utc_now();

// Removes "<name>.tmp.<pid>.<n>" files beside `path` whose process no longer exists (or, when it cannot be
// told, that are older than a day); the caller's own files and live processes' stay.
void remove_stale_temp_files(const std::filesystem::path& path);

}  // namespace tessel::graph::io
