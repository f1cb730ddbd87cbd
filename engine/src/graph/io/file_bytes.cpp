/*
 * Brings an open file's bytes into one read-only view, by `pread` into a vector when the size is
 * at most `kReadWholeFileBytes` and through a shared mapping above that. Either way `view_` ends
 * up over storage that this object owns or shares, so readers need not know which was taken. The
 * mapping's address and `length_` later decide which pages may be given back.
 */
#include "graph/io/file_bytes.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>

#include "graph/io/mapping_guard.hpp"
#include "graph/storage/mapped/access_advice.hpp"

namespace tessel::graph::io {

IoError io_error_at(std::string_view action, const std::filesystem::path& path, int errno_value) {
  IoError cause = IoError::from_errno(errno_value);
  cause.message = std::string(action) + " " + quoted_path(path.string()) + ": " + cause.message;
  return cause;
}

FileBytes::~FileBytes() = default;

void FileBytes::forget_pages(std::span<const std::uint8_t> part) const noexcept {
  if (mapping_ == nullptr || part.empty()) return;
  const auto mapping = reinterpret_cast<std::uintptr_t>(mapping_.get());
  const auto begin = reinterpret_cast<std::uintptr_t>(part.data());
  // Compared by subtraction so that no sum can wrap: in a mapping of 100,000 bytes, a part that
  // starts 90,000 in may hold at most 10,000. A part outside the mapping is ignored.
  if (begin < mapping || begin - mapping > length_ || part.size() > length_ - (begin - mapping)) return;
  // A page shared with a neighbouring section is mapped again from the page cache by that one's reader.
  storage::mapped::advise_access(part.data(), part.size(), storage::mapped::AccessAdvice::drop);
}

std::expected<void, IoError> FileBytes::load(int fd, std::uint64_t size, const std::filesystem::path& path) {
  // An empty file takes this branch as well, which matters because `mmap` refuses a length of
  // zero.
  if (size <= kReadWholeFileBytes) {
    heap_.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    // `pread` may return fewer bytes than asked for, so each turn continues at `done`; the
    // descriptor's own position stays where it was.
    while (done < heap_.size()) {
      const ssize_t n = ::pread(fd, heap_.data() + done, heap_.size() - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::unexpected(io_error_at("reading", path, errno));
      if (n == 0) break;  // the file shrank since it was measured: what is there is what is judged
      done += static_cast<std::size_t>(n);
    }
    // The zeros left past the last byte read are cut off before the view is taken.
    heap_.resize(done);
    view_ = heap_;
    return {};
  }
  if (size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::unexpected(IoError{IoErrorKind::Other, "memory map length overflows isize", nullptr});
  }
  length_ = static_cast<std::size_t>(size);
  // Installed before the mapping exists, so no read of it can come first.
  install_mapping_fault_handler();
  void* mapped = ::mmap(nullptr, length_, PROT_READ, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) {
    return std::unexpected(io_error_at("memory-mapping " + std::to_string(size) + " bytes of", path, errno));
  }
  // The deleter keeps its own copy of the length, since a share may outlive this object and its
  // `length_`.
  const std::size_t length = length_;
  mapping_ = std::shared_ptr<const void>(mapped, [length](const void* at) { ::munmap(const_cast<void*>(at), length); });
  ::madvise(mapped, length_, MADV_SEQUENTIAL);
  view_ = std::span(static_cast<const std::uint8_t*>(mapped), length_);
  return {};
}

}  // namespace tessel::graph::io
