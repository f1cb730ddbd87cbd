/*
 * Manages a descriptor together with an optional shared mapping of the file behind it. The
 * factories open a file and return an unmapped handle; remap then creates or replaces the mapping,
 * and set_length changes the file without touching the mapping. Once shielding is requested, the
 * flag outlives individual mappings, so each later remap registers its new address. The free
 * functions at the end combine these steps into whole-file writes and a shared read-only mapping.
 */
#include "graph/storage/mapped/mapped_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "graph/storage/mapped/graph_file_open.hpp"
#include "graph/storage/mapped/mapping_shield.hpp"

namespace tessel::graph::storage::mapped {

namespace {

IoError length_conversion_error(std::uint64_t bytes) {
  return io_error(IoErrorKind::InvalidInput,
                  "file length " + std::to_string(bytes) + " does not fit a signed 64-bit length");
}

}  // namespace

// Takes ownership of a descriptor that is already open; the factories call it only after their
// open succeeded.
MappedFile::MappedFile(int fd, std::filesystem::path path, MapAccess access)
    : fd_(fd), path_(std::move(path)), access_(access) {}

// The source is left with descriptor -1 and no mapping, so its destructor does nothing. The
// mapping keeps its address, which is what the shield's table is keyed by, so the registration
// stays valid without being renewed.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      access_(other.access_),
      data_(std::exchange(other.data_, nullptr)),
      mapped_bytes_(std::exchange(other.mapped_bytes_, 0)),
      shielded_(std::exchange(other.shielded_, false)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    // What this object held is given up first, or its mapping and descriptor would leak; the
    // self-check above keeps a self-move from destroying them.
    release();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    access_ = other.access_;
    data_ = std::exchange(other.data_, nullptr);
    mapped_bytes_ = std::exchange(other.mapped_bytes_, 0);
    shielded_ = std::exchange(other.shielded_, false);
  }
  return *this;
}

MappedFile::~MappedFile() { release(); }

// Resets what it frees, so a second call is harmless.
void MappedFile::release() {
  unmap();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

std::expected<MappedFile, IoError> MappedFile::create(const std::filesystem::path& path) {
  if (path_has_nul(path)) return std::unexpected(nul_path_error());
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(error::IoError::from_errno(errno));
  return MappedFile(fd, path, MapAccess::read_write);
}

std::expected<MappedFile, IoError> MappedFile::create_new(const std::filesystem::path& path) {
  if (path_has_nul(path)) return std::unexpected(nul_path_error());
  // O_EXCL fails on any existing entry, a symbolic link included, so nothing another process made at this
  // name is reused, truncated or followed.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(error::IoError::from_errno(errno));
  return MappedFile(fd, path, MapAccess::read_write);
}

std::expected<MappedFile, IoError> MappedFile::open(const std::filesystem::path& path, MapAccess access) {
  auto fd = open_graph_file(path, access == MapAccess::read_write ? O_RDWR : O_RDONLY);
  if (!fd) return std::unexpected(fd.error());
  return MappedFile(*fd, path, access);
}

std::expected<std::uint64_t, IoError> MappedFile::size() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return std::unexpected(error::IoError::from_errno(errno));
  return static_cast<std::uint64_t>(info.st_size);
}

std::expected<void, IoError> MappedFile::set_length(std::uint64_t bytes) {
  // The cast to off_t below needs a value that fits: 2^63 - 1 passes, 2^63 is refused.
  if (bytes > kMaxFileLength) return std::unexpected(length_conversion_error(bytes));
  while (::ftruncate(fd_, static_cast<off_t>(bytes)) != 0) {
    if (errno != EINTR) return std::unexpected(error::IoError::from_errno(errno));
  }
  return {};
}

std::expected<void, IoError> MappedFile::remap(std::uint64_t bytes) {
  if (bytes > kMaxFileLength) {
    return std::unexpected(io_error(IoErrorKind::InvalidData, "memory map length overflows isize"));
  }
  // mmap rejects a length of 0, so an empty mapping is represented by a null data pointer.
  if (bytes == 0) {
    unmap();
    return {};
  }
  const int protection = access_ == MapAccess::read_write ? PROT_READ | PROT_WRITE : PROT_READ;
  // MAP_SHARED makes writes through the mapping reach the file. The file's length is not checked
  // here: touching a page wholly beyond its end raises SIGBUS, so the file has to be long enough
  // beforehand.
  void* address = ::mmap(nullptr, bytes, protection, MAP_SHARED, fd_, 0);
  if (address == MAP_FAILED) return std::unexpected(error::IoError::from_errno(errno));
  // Pointers taken from the old mapping are invalid from here on, since the new one lies at
  // another address.
  unmap();
  data_ = static_cast<std::uint8_t*>(address);
  mapped_bytes_ = bytes;
  if (shielded_) shield_mapping(data_, mapped_bytes_, access_ == MapAccess::read_write);
  return {};
}

void MappedFile::unmap() {
  if (data_ != nullptr) {
    // The table entry goes before the mapping does: once unmapped, the address range may be
    // reused, and the fault handler would take a fault there for one of this file's.
    if (shielded_) unshield_mapping(data_);
    ::munmap(data_, mapped_bytes_);
  }
  data_ = nullptr;
  mapped_bytes_ = 0;
}

void MappedFile::shield_faults() {
  if (shielded_) return;
  shielded_ = true;
  // Covers a mapping that already exists; without one, the next remap does the registration.
  if (data_ != nullptr) shield_mapping(data_, mapped_bytes_, access_ == MapAccess::read_write);
}

std::expected<void, IoError> MappedFile::check_intact() const {
  if (data_ == nullptr) return {};
  auto size = this->size();
  if (!size) return std::unexpected(size.error());
  // The shield's table is consulted only once it has absorbed a fault: a file grown back to its length
  // after a fault is still damaged, since its vanished pages were replaced by zeros.
  if (*size < mapped_bytes_ || (absorbed_mapping_faults() != 0 && mapping_was_damaged(data_))) {
    return std::unexpected(io_error(IoErrorKind::InvalidData, "mapped file '" + path_.string() +
                                                                  "' was truncated while in use (" +
                                                                  std::to_string(*size) + " of " +
                                                                  std::to_string(mapped_bytes_) + " bytes left)"));
  }
  return {};
}

std::expected<void, IoError> MappedFile::flush_sync() const {
  if (data_ != nullptr && ::msync(data_, mapped_bytes_, MS_SYNC) != 0) {
    return std::unexpected(error::IoError::from_errno(errno));
  }
  return {};
}

std::expected<void, IoError> MappedFile::flush_async() const {
  if (data_ != nullptr && ::msync(data_, mapped_bytes_, MS_ASYNC) != 0) {
    return std::unexpected(error::IoError::from_errno(errno));
  }
  return {};
}

std::expected<MappedFile, IoError> MappedFile::duplicate() const {
  // A duplicated descriptor shares its file position with the original, so a write_all through
  // either handle moves the position for both.
  const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(error::IoError::from_errno(errno));
  MappedFile copy(fd, path_, access_);
  // Only the wish to be shielded is copied; the copy has no mapping yet, and its own remap
  // registers one.
  copy.shielded_ = shielded_;
  return copy;
}

std::expected<void, IoError> MappedFile::write_all(const std::uint8_t* bytes, std::uint64_t length) {
  std::uint64_t written = 0;
  while (written < length) {
    // write may accept only part: if 6 of 10 bytes are taken, the next round offers the remaining
    // 4.
    const ssize_t n = ::write(fd_, bytes + written, length - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(error::IoError::from_errno(errno));
    }
    written += static_cast<std::uint64_t>(n);
  }
  return {};
}

std::expected<void, IoError> write_whole_file(const std::filesystem::path& path, const std::uint8_t* bytes,
                                              std::uint64_t length) {
  auto file = MappedFile::create(path);
  if (!file) return std::unexpected(file.error());
  // The handle closes when it leaves scope. If the write fails, the file stays with whatever had
  // been written.
  return file->write_all(bytes, length);
}

std::expected<bool, IoError> MappedFile::link_as(const std::filesystem::path& to, std::uint64_t length) const {
  if (path_has_nul(to)) return std::unexpected(nul_path_error());
  // Both names would share one inode, so writing through a writable handle would change the file
  // under its new name too.
  if (writable()) return false;
  struct stat own {};
  if (::fstat(fd_, &own) != 0) return std::unexpected(error::IoError::from_errno(errno));
  if (!S_ISREG(own.st_mode) || static_cast<std::uint64_t>(own.st_size) != length) return false;
  // link() does not follow a symbolic link at the old name: such a name is linked as the link itself,
  // which the check below then refuses.
  if (::link(path_.c_str(), to.c_str()) != 0) {
    // A taken name is the one link failure reported as an error; any other returns false, leaving
    // the caller free to produce the file another way.
    if (errno == EEXIST) return std::unexpected(error::IoError::from_errno(errno));
    return false;
  }
  struct stat linked {};
  // The old name may have come to mean another file since it was opened, so device and inode are
  // compared with those of the descriptor. On a mismatch the new name is removed again.
  if (::lstat(to.c_str(), &linked) != 0 || !S_ISREG(linked.st_mode) || linked.st_dev != own.st_dev ||
      linked.st_ino != own.st_ino || linked.st_size != own.st_size) {
    ::unlink(to.c_str());
    return false;
  }
  return true;
}

std::expected<void, IoError> write_new_file(const std::filesystem::path& path, const std::uint8_t* bytes,
                                            std::uint64_t length) {
  auto file = MappedFile::create_new(path);
  if (!file) return std::unexpected(file.error());
  return file->write_all(bytes, length);
}

std::expected<std::shared_ptr<const MappedFile>, IoError> mmap_file_readonly(const std::filesystem::path& path,
                                                                             std::uint64_t length) {
  auto file = MappedFile::open(path, MapAccess::read_only);
  if (!file) return std::unexpected(file.error());
  auto size = file->size();
  if (!size) return std::unexpected(size.error());
  if (*size < length) return std::unexpected(io_error(IoErrorKind::InvalidData, "File too small for byte buffer"));
  // Maps the size found, not the length asked for: a request for 100 bytes of a 150-byte file maps
  // all 150. An empty file passes for length 0 and yields a handle with null data.
  if (auto mapped = file->remap(*size); !mapped) return std::unexpected(mapped.error());
  return std::make_shared<const MappedFile>(std::move(*file));
}

}  // namespace tessel::graph::storage::mapped
