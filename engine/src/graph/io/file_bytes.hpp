#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "graph/io/container.hpp"

// The bytes of an open graph file for the length of one read: what the load, and the save's look at the
// destination it replaces, both read through.
namespace tessel::graph::io {

// Files up to this size are read into memory; larger ones are mapped.
inline constexpr std::uint64_t kReadWholeFileBytes = 65'535;

// The error of a system call on `path`: "<action> '<path>': <the system's text>".
IoError io_error_at(std::string_view action, const std::filesystem::path& path, int errno_value);

// A file's bytes, read into memory, or a read-only shared mapping of exactly the length the open file had
// when it was measured. Reads of a mapping go through the truncation guard (`guarded_copy` and the
// container's readers), since another writer may cut the file short while it is mapped.
class FileBytes {
 public:
  FileBytes() = default;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes();

  // Reads or maps the first `size` bytes of `fd`; a file that has shrunk since it was measured is read as
  // far as it goes.
  std::expected<void, IoError> load(int fd, std::uint64_t size, const std::filesystem::path& path);

  std::span<const std::uint8_t> bytes() const { return view_; }
  bool mapped() const { return mapping_ != nullptr; }
  // A share of the mapping, which stays mapped (and `bytes()` readable) while any share lives, past this
  // object's end; none for bytes read into memory, which go with this object.
  std::shared_ptr<const void> mapping_share() const { return mapping_; }

  // The load is done with `part` of a mapping: its pages leave this process's memory and stay in the page
  // cache, from which a later read maps them again. Bytes read into memory are kept, as nothing would bring
  // them back.
  void forget_pages(std::span<const std::uint8_t> part) const noexcept;

 private:
  std::vector<std::uint8_t> heap_;
  // Unmapped when the last share goes.
  std::shared_ptr<const void> mapping_;
  std::size_t length_ = 0;
  std::span<const std::uint8_t> view_;
};

}  // namespace tessel::graph::io
