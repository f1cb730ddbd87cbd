#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "graph/storage/disk/generation_layout.hpp"

// One writer per root directory, across processes: an exclusive advisory lock on ".tessel.lock", taken
// without waiting. A writer creates new and rewritten files in a process-private working directory, so no
// file of a published generation is ever written in place.
namespace tessel::graph::storage::disk {

// A held lock on a root directory. Released (advisory lock removed, file closed) when the last reference
// goes; the lock file stays on disk.
class DiskWriterLock {
 public:
  DiskWriterLock(std::filesystem::path directory, int descriptor);
  DiskWriterLock(const DiskWriterLock&) = delete;
  DiskWriterLock& operator=(const DiskWriterLock&) = delete;
  ~DiskWriterLock();

  const std::filesystem::path& directory() const { return directory_; }
  bool held() const { return held_; }
  // Held by a save from its ownership check to its end, so that the lock cannot be let go mid-publish.
  std::mutex& publication_mutex() { return mutex_; }
  // -1 once released; read under the publication mutex.
  int descriptor_locked() const { return descriptor_; }

 private:
  std::filesystem::path directory_;
  std::mutex mutex_;
  int descriptor_ = -1;
  bool held_ = true;
};

// One per graph handle: the lock most recently taken through it, and whether this handle's writer
// ownership of the shared state has ended (then acquiring is refused and the handle forks instead).
struct DiskWriterLockSlot {
  std::mutex mutex;
  std::weak_ptr<DiskWriterLock> current;
  bool ownership_ended = false;
};

std::expected<std::shared_ptr<DiskWriterLock>, IoError> disk_writer_lock_acquire(DiskWriterLockSlot& slot,
                                                                               const std::filesystem::path& directory);

// A writer's private graph directory under the root; deleted, recursively, with its last reference.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(std::filesystem::path path);
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;
  ~WorkingDirectory();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path segment_dir() const { return path_ / "seg_000"; }

 private:
  std::filesystem::path path_;
};

// A temporary root a handle moved to when its ownership of the shared state ended; deleted with its last
// reference, before the roots it was forked from.
class ForkRoot {
 public:
  ForkRoot(std::filesystem::path path, std::vector<std::shared_ptr<ForkRoot>> parents);
  ForkRoot(const ForkRoot&) = delete;
  ForkRoot& operator=(const ForkRoot&) = delete;
  ~ForkRoot();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::vector<std::shared_ptr<ForkRoot>> parents_;
};

// The next value of the process's name counter (1 first), shared by working directories and fork roots so
// that no two names one process makes coincide.
std::uint64_t next_private_name_number();

// What a graph handle holds to write its root directory.
struct DiskWriteState {
  std::filesystem::path root;
  std::shared_ptr<DiskWriterLock> writer_lock;
  std::shared_ptr<DiskWriterLockSlot> writer_lock_slot = std::make_shared<DiskWriterLockSlot>();
  std::shared_ptr<WorkingDirectory> working_dir;
  std::vector<std::shared_ptr<WorkingDirectory>> retired_working_dirs;  // may still be mapped
  std::shared_ptr<ForkRoot> fork_root;
};

// Moves a handle whose ownership has ended to a fresh temporary root with a fresh slot; true when it did.
bool disk_fork_working_dir(DiskWriteState& state);

// Takes the root's writer lock (once) and makes the handle's working directory (once). An acquire error
// leaves the state as it was.
std::expected<void, IoError> disk_prepare_write(DiskWriteState& state);

}  // namespace tessel::graph::storage::disk
