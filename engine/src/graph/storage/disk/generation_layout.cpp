/*
 * Finds out which directory of a disk graph is live and takes a stamp of a graph path that can be
 * compared later. Resolution reads the small pointer file under a size limit, parses the name in
 * it strictly, and accepts the generation only if its directory and completion file are there. The
 * stamp goes through the same bounded reader but does not interpret the bytes. Generation names
 * are formatted and parsed here as exact inverses, which the upward path search and the listings
 * of the publishing code rely on. Failures come back as values, and no state is kept between
 * calls.
 */
#include "graph/storage/disk/generation_layout.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "graph/storage/mapped/graph_file_open.hpp"
#include "text/utf8.hpp"

namespace tessel::graph::storage::disk {
namespace {

IoError layout_error(std::string message) { return mapped::io_error(IoErrorKind::InvalidData, std::move(message)); }

// System calls take a path as a C string that ends at its first NUL, so a path holding one would
// silently name some other file.
std::expected<void, IoError> refuse_nul(const std::filesystem::path& path) {
  if (mapped::path_has_nul(path)) return std::unexpected(mapped::nul_path_error());
  return {};
}

// stat(2) following links; answers the errno on failure.
int stat_following(const std::filesystem::path& path, struct stat& info) {
  return ::stat(path.c_str(), &info) == 0 ? 0 : errno;
}

// Nanoseconds must lie in 0 to 999999999, which also makes the later narrowing to 32 bits
// lossless.
std::expected<void, IoError> check_timestamp(const struct stat& info) {
  if (info.st_mtim.tv_nsec < 0 || info.st_mtim.tv_nsec >= 1000000000) {
    return std::unexpected(mapped::io_error(IoErrorKind::InvalidData, "invalid timestamp"));
  }
  return {};
}

// Uses lstat to look at the link itself and not its target. A path that cannot be examined answers
// false, so a missing directory passes as no link.
bool is_symbolic_link(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

std::string generation_name(std::uint64_t number) {
  // Twenty digits hold the largest 64-bit value, 18446744073709551615, and one more byte the
  // terminator. Padding makes names sort in number order: 7 becomes gen_00000000000000000007.
  char digits[21];
  std::snprintf(digits, sizeof digits, "%020llu", static_cast<unsigned long long>(number));
  return std::string(kGenerationPrefix) + digits;
}

// Accepts exactly what generation_name produces: "gen_7" has the prefix but fails on its length, 5
// instead of 24.
std::expected<std::uint64_t, IoError> parse_generation_name(std::string_view name) {
  if (name.size() < 4 || !name.starts_with(kGenerationPrefix)) {
    return std::unexpected(layout_error("CURRENT does not name a Tessel generation"));
  }
  if (name.size() != 24) return std::unexpected(layout_error("CURRENT contains an invalid generation name"));
  std::uint64_t number = 0;
  bool overflow = false;
  for (const char c : name.substr(4)) {
    if (c < '0' || c > '9') return std::unexpected(layout_error("CURRENT contains an invalid generation name"));
    // Overflow is remembered, not returned at once, so a bad character further on is still
    // reported as an invalid name. Twenty nines reach the range error below, and the partial
    // number is never returned.
    overflow = overflow || __builtin_mul_overflow(number, 10, &number) ||
               __builtin_add_overflow(number, static_cast<std::uint64_t>(c - '0'), &number);
  }
  if (overflow) return std::unexpected(layout_error("CURRENT generation number is out of range"));
  return number;
}

// Reads from the descriptor's current position to the end and leaves it open. The limit is
// inclusive: with 4096, a file of 4096 bytes is returned and one of 4097 is refused.
std::expected<std::string, IoError> read_bounded_descriptor(int fd, std::uint64_t limit, std::string_view too_long) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A read interrupted by a signal has delivered nothing, so repeating it loses no bytes.
      if (errno == EINTR) continue;
      return std::unexpected(IoError::from_errno(errno));
    }
    if (n == 0) return bytes;
    // Counted while reading, not taken from a stat beforehand, so a file that grows meanwhile is still bounded.
    if (bytes.size() + static_cast<std::size_t>(n) > limit) return std::unexpected(layout_error(std::string(too_long)));
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

std::expected<std::string, IoError> read_bounded_file(const std::filesystem::path& path, std::uint64_t limit,
                                                      std::string_view too_long) {
  if (auto ok = refuse_nul(path); !ok) return std::unexpected(ok.error());
  auto fd = mapped::open_graph_file(path, O_RDONLY);
  if (!fd) return std::unexpected(fd.error());
  // The result is kept in a variable so the descriptor is closed on success and failure alike.
  auto bytes = read_bounded_descriptor(*fd, limit, too_long);
  ::close(*fd);
  return bytes;
}

std::expected<CurrentGeneration, IoError> read_current_generation(const std::filesystem::path& root) {
  if (auto ok = refuse_nul(root); !ok) return std::unexpected(ok.error());
  // A link planted at the name would have an open read, and a save write and retire generations, in
  // whatever directory it names: a graph lives only inside its own root.
  if (const auto generations = root / kGenerationsDirName; is_symbolic_link(generations)) {
    return std::unexpected(mapped::io_error(IoErrorKind::InvalidInput,
                                            "the generations directory " + generations.string() +
                                                " of the disk graph is a symbolic link; a disk graph is read and saved "
                                                "only inside its own directory. Replace the link with a plain directory"));
  }
  const auto current_path = root / kCurrentFileName;
  struct stat info {};
  // Any failure of this stat selects the flat layout, whereas disk_graph_read_current treats only
  // ENOENT as absence.
  if (stat_following(current_path, info) != 0) return CurrentGeneration{std::nullopt, root, root};
  auto text = read_bounded_file(current_path, kCurrentPointerLimit, "disk graph CURRENT pointer exceeds 4096 bytes");
  if (!text) return std::unexpected(text.error());
  if (!text::is_valid_utf8(std::string_view(*text))) {
    return std::unexpected(layout_error("CURRENT: stream did not contain valid UTF-8"));
  }
  // Exactly one line feed is stripped. With two, the second stays in the name, which is then 25
  // bytes long and fails the length check.
  if (text->empty() || text->back() != '\n') return std::unexpected(layout_error("CURRENT must end with one newline"));
  const std::string_view name = std::string_view(*text).substr(0, text->size() - 1);
  // The parser would refuse these characters too; testing first gives such a pointer its own
  // message, before the name is joined to any path.
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
      name.find("..") != std::string_view::npos) {
    return std::unexpected(layout_error("CURRENT contains a path component"));
  }
  auto number = parse_generation_name(name);
  if (!number) return std::unexpected(number.error());
  const auto directory = root / kGenerationsDirName / std::string(name);
  struct stat dir_info {};
  struct stat meta_info {};
  // The completion file must be a regular file, the same condition disk_generation_publish sets
  // before it renames a stage into place.
  if (stat_following(directory, dir_info) != 0 || !S_ISDIR(dir_info.st_mode) ||
      stat_following(directory / kCompletionFileName, meta_info) != 0 || !S_ISREG(meta_info.st_mode)) {
    return std::unexpected(layout_error("CURRENT selects incomplete or missing generation " + std::string(name)));
  }
  return CurrentGeneration{*number, root, directory};
}

// Works on the text of the path alone, without touching the disk, so links are not resolved. For
// "/g/generations/gen_00000000000000000003/seg_000" the first step fails on "seg_000" and the
// second returns its parent.
std::optional<std::filesystem::path> generation_ancestor(const std::filesystem::path& path) {
  for (std::filesystem::path at = path; !at.empty(); at = at.parent_path()) {
    const auto name = at.filename().native();
    if (text::is_valid_utf8(std::string_view(name)) && parse_generation_name(name) &&
        at.parent_path().filename().native() == kGenerationsDirName) {
      return at;
    }
    // The parent of "/" is "/" again, so an absolute path without a match would loop forever here;
    // a relative one ends by becoming empty.
    if (at == at.parent_path()) break;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> generation_number_of(const std::filesystem::path& path) {
  const auto ancestor = generation_ancestor(path);
  if (!ancestor) return std::nullopt;
  auto number = parse_generation_name(ancestor->filename().native());
  return number ? std::optional<std::uint64_t>(*number) : std::nullopt;
}

// Only ENOENT counts as a missing path or pointer; other failures, such as a denied permission,
// are errors, so they are not mistaken for a state of the graph.
std::expected<GraphPathStamp, IoError> disk_graph_read_current(const std::filesystem::path& path) {
  if (auto ok = refuse_nul(path); !ok) return std::unexpected(ok.error());
  struct stat info {};
  if (const int failure = stat_following(path, info); failure != 0) {
    if (failure == ENOENT) return StampMissing{};
    return std::unexpected(IoError::from_errno(failure));
  }
  if (auto ok = check_timestamp(info); !ok) return std::unexpected(ok.error());
  if (!S_ISDIR(info.st_mode)) {
    return StampFile{static_cast<std::uint64_t>(info.st_size), static_cast<std::uint64_t>(info.st_dev),
                     static_cast<std::uint64_t>(info.st_ino), static_cast<std::int64_t>(info.st_mtim.tv_sec),
                     static_cast<std::uint32_t>(info.st_mtim.tv_nsec)};
  }
  const auto current_path = path / kCurrentFileName;
  struct stat current {};
  if (const int failure = stat_following(current_path, current); failure != 0) {
    if (failure == ENOENT) {
      // Only the directory's identity goes into this stamp, not its modification time, so adding a
      // file to it leaves the stamp equal.
      return StampDirectoryWithoutCurrent{static_cast<std::uint64_t>(info.st_dev),
                                          static_cast<std::uint64_t>(info.st_ino)};
    }
    return std::unexpected(IoError::from_errno(failure));
  }
  if (auto ok = check_timestamp(current); !ok) return std::unexpected(ok.error());
  // Refuses an oversized pointer without opening it; the bounded read below counts again in case
  // the file has grown since the stat.
  if (static_cast<std::uint64_t>(current.st_size) > kCurrentPointerLimit) {
    return std::unexpected(layout_error("disk graph CURRENT pointer exceeds 4096 bytes"));
  }
  auto bytes = read_bounded_file(current_path, kCurrentPointerLimit, "disk graph CURRENT pointer exceeds 4096 bytes");
  if (!bytes) return std::unexpected(bytes.error());
  return StampDirectoryWithCurrent{std::move(*bytes),
                                   static_cast<std::uint64_t>(current.st_size),
                                   static_cast<std::uint64_t>(current.st_dev),
                                   static_cast<std::uint64_t>(current.st_ino),
                                   static_cast<std::int64_t>(current.st_mtim.tv_sec),
                                   static_cast<std::uint32_t>(current.st_mtim.tv_nsec)};
}

std::expected<void, IoError> fsync_path(const std::filesystem::path& path) {
  if (auto ok = refuse_nul(path); !ok) return std::unexpected(ok.error());
  // Directories cannot be opened for writing, so read-only access lets one function flush both
  // kinds.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(IoError::from_errno(errno));
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    // Saved before close, which may overwrite errno.
    const int failure = errno;
    ::close(fd);
    return std::unexpected(IoError::from_errno(failure));
  }
  ::close(fd);
  return {};
}

std::expected<void, IoError> remove_file_if_exists(const std::filesystem::path& path) {
  if (auto ok = refuse_nul(path); !ok) return std::unexpected(ok.error());
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  return std::unexpected(IoError::from_errno(errno));
}

}  // namespace tessel::graph::storage::disk
