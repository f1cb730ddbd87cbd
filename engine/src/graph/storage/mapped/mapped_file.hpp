#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>

#include "graph/storage/mapped/io_error.hpp"

namespace tessel::graph::storage::mapped {

// How a file is opened and mapped. A caller that only reads maps read-only, so a stray write faults at
// once instead of silently changing a file that other graphs may share.
enum class MapAccess : std::uint8_t { read_only, read_write };

// The largest length a file or a mapping may have (lengths are signed 64-bit on the platform).
inline constexpr std::uint64_t kMaxFileLength = (std::uint64_t{1} << 63) - 1;

// An open file and at most one shared mapping of its first `mapped_bytes()` bytes. Owns both: the
// destructor unmaps and closes, without flushing and without deleting the file.
class MappedFile {
 public:
  // Creates `path` or truncates an existing file, read-write, permission bits 0666 before the umask.
  static std::expected<MappedFile, IoError> create(const std::filesystem::path& path);
  // Creates `path` only if no entry of that name exists (a symbolic link counts as one and is never
  // followed), read-write, permission bits 0600: for private files in directories others may write to.
  // A name already taken fails with the kind "already exists".
  static std::expected<MappedFile, IoError> create_new(const std::filesystem::path& path);
  // Opens an existing file without creating it.
  static std::expected<MappedFile, IoError> open(const std::filesystem::path& path, MapAccess access);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::expected<std::uint64_t, IoError> size() const;
  // Sets the file length; a call interrupted by a signal is retried.
  std::expected<void, IoError> set_length(std::uint64_t bytes);
  // Maps the first `bytes` bytes afresh (none when 0). The old mapping is released only once the new one
  // exists, so a failure leaves the file mapped as before; the error is the system's, unwrapped.
  std::expected<void, IoError> remap(std::uint64_t bytes);
  void unmap();
  // From now on a fault on a page this file no longer has reads zeros instead of ending the process (see
  // mapping_shield.hpp); `check_intact` then reports the file. Used for the arrays of mapped vectors, whose
  // reads are plain loads all over the engine; readers that copy under their own fault guard do not use it.
  void shield_faults();
  // An error naming the file when it has become shorter than its mapping. Reads of the vanished tail
  // return zeros instead of ending the process, so whoever read from the mapping checks this before
  // trusting what it read.
  std::expected<void, IoError> check_intact() const;
  std::expected<void, IoError> flush_sync() const;
  std::expected<void, IoError> flush_async() const;
  // Writes `length` bytes at the current file position (the start, for a fresh handle).
  std::expected<void, IoError> write_all(const std::uint8_t* bytes, std::uint64_t length);
  // A second handle on the same file (close-on-exec), without a mapping.
  std::expected<MappedFile, IoError> duplicate() const;
  // Gives this file a second name at `to`, created new (never over an existing entry): a hard link,
  // made only while the file is opened read-only, is a regular file of exactly `length` bytes and the
  // name at `path()` still leads to it. False when that does not hold or the system cannot link it
  // (another device, no permission); nothing is then left at `to`. A name already taken at `to` is an
  // error, as it is for a file written there.
  std::expected<bool, IoError> link_as(const std::filesystem::path& to, std::uint64_t length) const;

  std::uint8_t* data() const { return data_; }
  std::uint64_t mapped_bytes() const { return mapped_bytes_; }
  bool is_mapped() const { return data_ != nullptr; }
  bool writable() const { return access_ == MapAccess::read_write; }
  const std::filesystem::path& path() const { return path_; }

 private:
  MappedFile(int fd, std::filesystem::path path, MapAccess access);
  void release();

  int fd_ = -1;
  std::filesystem::path path_;
  MapAccess access_ = MapAccess::read_write;
  std::uint8_t* data_ = nullptr;
  std::uint64_t mapped_bytes_ = 0;
  bool shielded_ = false;
};

// Writes `bytes` to `path` as a whole file (create or truncate, write all, close; no flush to the device).
std::expected<void, IoError> write_whole_file(const std::filesystem::path& path, const std::uint8_t* bytes,
                                              std::uint64_t length);

// The same into a file that `MappedFile::create_new` makes: never an existing one.
std::expected<void, IoError> write_new_file(const std::filesystem::path& path, const std::uint8_t* bytes,
                                            std::uint64_t length);

}  // namespace tessel::graph::storage::mapped

namespace tessel::graph::storage::mapped {

// A read-only mapping of a whole file that must hold at least `length` bytes ("File too small for byte
// buffer" otherwise). Shared by every reader cut from it; the mapping lives until the last one is gone.
std::expected<std::shared_ptr<const MappedFile>, IoError> mmap_file_readonly(const std::filesystem::path& path,
                                                                             std::uint64_t length);

}  // namespace tessel::graph::storage::mapped
