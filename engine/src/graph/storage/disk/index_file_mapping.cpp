/*
 * Maps an index file only after its name, size and leading bytes have been checked, so that a
 * missing or short file comes out as none while a wrong kind of file is an error.
 */
#include "graph/storage/disk/index_file_mapping.hpp"

#include <sys/stat.h>

#include <cstring>
#include <string>

namespace tessel::graph::storage::disk {

mapped::IoError index_file_refusal(const std::filesystem::path& path, std::string_view what) {
  return mapped::io_error(mapped::IoErrorKind::InvalidData, "invalid " + path.filename().string() + " at '" +
                                                               path.string() + "': " + std::string(what));
}

std::expected<std::optional<std::shared_ptr<const mapped::MappedFile>>, mapped::IoError> map_index_file(
    const std::filesystem::path& path, const char (&magic)[8], std::uint64_t header_bytes) {
  using Mapped = std::optional<std::shared_ptr<const mapped::MappedFile>>;
  struct stat info {};
  // lstat does not follow a link, so the test below sees the link itself and refuses it.
  if (::lstat(path.c_str(), &info) != 0) return Mapped();
  if (!S_ISREG(info.st_mode)) return std::unexpected(index_file_refusal(path, "not a regular file"));
  if (static_cast<std::uint64_t>(info.st_size) < header_bytes) return Mapped();
  auto file = mapped::mmap_file_readonly(path, header_bytes);
  if (!file) return std::unexpected(mapped::io_error_with_context("reading", path, file.error()));
  // The file can shrink between lstat and the mapping, so the length is tested again before memcmp
  // reads.
  if ((*file)->mapped_bytes() < header_bytes || std::memcmp((*file)->data(), magic, sizeof magic) != 0) return Mapped();
  return Mapped(std::move(*file));
}

}  // namespace tessel::graph::storage::disk
