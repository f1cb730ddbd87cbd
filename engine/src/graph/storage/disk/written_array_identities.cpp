#include "graph/storage/disk/written_array_identities.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "codec/crc32.hpp"
#include "codec/postcard/reader.hpp"
#include "codec/postcard/writer.hpp"
#include "graph/storage/disk/disk_graph_meta.hpp"
#include "graph/storage/disk/generation_layout.hpp"
#include "graph/storage/disk/segment_manifest.hpp"
#include "graph/storage/disk/topology_files.hpp"
#include "graph/storage/mapped/graph_file_open.hpp"
#include "graph/storage/mapped/mapped_file.hpp"

namespace tessel::graph::storage::disk {
namespace {

constexpr std::string_view kIdentitiesMagic = "TSLAIDS1";
constexpr std::uint64_t kIdentitiesVersion = 1;
// A generation's files take a few dozen bytes each; a list longer than this is not one.
constexpr std::uint64_t kIdentitiesLimit = std::uint64_t{1} << 20;

constexpr std::array<const char*, 6> kListedArrays = {kNodeSlotsFile,  kEdgeEndpointsFile, kOutOffsetsFile,
                                                      kOutEdgesFile,   kInOffsetsFile,     kInEdgesFile};

// The records the files were written with, below the generation: the array record, the segment list and the
// column document of the first segment (absent from a graph without columns).
constexpr std::array<std::string_view, 3> kListedRecords = {kDiskMetaFileName, kSegmentManifestFileName,
                                                            "seg_000/columns_meta.json"};

using ArrayIdentity = ListedFileIdentity;

// The identity of a regular file as lstat sees it (a link is never followed); none for anything else.
std::optional<ArrayIdentity> array_identity_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return ArrayIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                       static_cast<std::uint64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
                       static_cast<std::uint64_t>(info.st_mtim.tv_nsec)};
}

// Whether any later write to the file must move its modification time past the one it has now. A time with
// a part below the microsecond shows a file system that keeps fine times, whose clock is the one `now`
// read; otherwise the times may be cut to whole seconds or two, so two seconds must lie between.
bool identity_settled(const ArrayIdentity& file, const timespec& now) {
  const bool fine = file.modified_nanoseconds % 1000 != 0;
  if (fine) {
    return file.modified_seconds < now.tv_sec ||
           (file.modified_seconds == now.tv_sec && file.modified_nanoseconds < static_cast<std::uint64_t>(now.tv_nsec));
  }
  return file.modified_seconds + 2 < now.tv_sec;
}

struct RecordText {
  bool present = false;
  std::uint64_t length = 0;
  std::uint32_t crc = 0;
  bool operator==(const RecordText&) const = default;
};

// A record that cannot be read is taken as absent: the list then holds only while it stays so.
RecordText read_record_text(const std::filesystem::path& path) {
  auto text = read_bounded_file(path, kDiskMetaFileLimit, "too long");
  if (!text) return {};
  return RecordText{true, text->size(),
                    codec::crc32_update(0, {reinterpret_cast<const std::uint8_t*>(text->data()), text->size()})};
}

void append_list_crc(std::vector<std::uint8_t>& bytes) {
  const auto crc = codec::crc32_update(0, bytes);
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
}

struct IdentityList {
  std::array<RecordText, kListedRecords.size()> records{};
  std::vector<std::pair<std::string, ArrayIdentity>> files;
};

std::optional<IdentityList> parse_identity_list(const std::string& text) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  if (bytes.size() < 4) return std::nullopt;
  const auto body = bytes.first(bytes.size() - 4);
  std::uint32_t stored = 0;
  for (int i = 0; i < 4; ++i) stored |= std::uint32_t{bytes[body.size() + i]} << (8 * i);
  if (codec::crc32_update(0, body) != stored) return std::nullopt;
  codec::postcard::Reader reader(body);
  const auto magic = reader.read_str();
  const auto version = reader.read_varint64();
  if (!magic || *magic != kIdentitiesMagic || !version || *version != kIdentitiesVersion) return std::nullopt;
  IdentityList list;
  for (auto& record : list.records) {
    const auto present = reader.read_bool();
    const auto length = reader.read_varint64();
    const auto crc = reader.read_varint32();
    if (!present || !length || !crc) return std::nullopt;
    record = RecordText{*present, *length, *crc};
  }
  // Each file takes at least its name's length and five varints.
  const auto count = reader.read_len(7);
  if (!count) return std::nullopt;
  list.files.reserve(*count);
  for (std::size_t i = 0; i < *count; ++i) {
    const auto name = reader.read_str();
    const auto device = reader.read_varint64();
    const auto inode = reader.read_varint64();
    const auto size = reader.read_varint64();
    const auto modified_seconds = reader.read_zigzag64();
    const auto modified_nanoseconds = reader.read_varint64();
    if (!name || !device || !inode || !size || !modified_seconds || !modified_nanoseconds) return std::nullopt;
    list.files.emplace_back(std::string(*name),
                            ArrayIdentity{*device, *inode, *size, *modified_seconds, *modified_nanoseconds});
  }
  if (!reader.at_end()) return std::nullopt;
  return list;
}

// The regular files below the generation (links are neither followed nor listed), by name relative to it.
std::vector<std::filesystem::path> generation_files(const std::filesystem::path& graph_dir) {
  std::vector<std::filesystem::path> out;
  std::error_code code;
  for (auto it = std::filesystem::recursive_directory_iterator(graph_dir, code);
       !code && it != std::filesystem::recursive_directory_iterator(); it.increment(code)) {
    if (it->is_regular_file(code) && !it->is_symlink(code)) out.push_back(it->path().lexically_relative(graph_dir));
  }
  return out;
}

}  // namespace

std::expected<bool, IoError> record_array_identities(const std::filesystem::path& graph_dir, const timespec& now) {
  std::vector<std::uint8_t> bytes;
  codec::postcard::Writer writer(bytes);
  writer.write_str(kIdentitiesMagic);
  writer.write_varint(kIdentitiesVersion);
  for (const auto name : kListedRecords) {
    const RecordText record = read_record_text(graph_dir / name);
    writer.write_bool(record.present);
    writer.write_varint(record.length);
    writer.write_varint(record.crc);
  }
  // A file still as recent as the clock is left out, and is then checked in full by its own reader.
  std::vector<std::pair<std::string, ArrayIdentity>> listed;
  for (const auto& name : generation_files(graph_dir)) {
    if (name == kArrayIdentitiesFile) continue;
    const auto identity = array_identity_of(graph_dir / name);
    if (identity && identity_settled(*identity, now)) listed.emplace_back(name.string(), *identity);
  }
  if (listed.empty()) return false;
  writer.write_len(listed.size());
  for (const auto& [name, identity] : listed) {
    writer.write_str(name);
    writer.write_varint(identity.device);
    writer.write_varint(identity.inode);
    writer.write_varint(identity.size);
    writer.write_zigzag64(identity.modified_seconds);
    writer.write_varint(identity.modified_nanoseconds);
  }
  append_list_crc(bytes);
  const auto path = graph_dir / kArrayIdentitiesFile;
  // A name left in the directory is removed, never followed: the list goes to a new regular file.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(mapped::io_error_with_context("removing", path, IoError::from_errno(errno)));
  }
  if (auto written = mapped::write_new_file(path, bytes.data(), bytes.size()); !written) {
    return std::unexpected(mapped::io_error_with_context("writing", path, written.error()));
  }
  return ListedFiles(graph_dir, std::move(listed)).arrays_unchanged();
}

std::expected<bool, IoError> record_array_identities(const std::filesystem::path& graph_dir) {
  // A file the save wrote within the clock's current tick is not settled, and a list without it sends every
  // later open to read that file whole (the id index's payloads, the largest file the open reads). Files
  // take their times from this clock, so once it has moved on every file written before is settled: the
  // tick (a few milliseconds) is waited out, up to a bound, before the list is made.
  timespec written{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &written);
  timespec now = written;
  for (int waited = 0; waited < 50 && now.tv_sec == written.tv_sec && now.tv_nsec == written.tv_nsec; ++waited) {
    const timespec pause{0, 1'000'000};
    ::nanosleep(&pause, nullptr);
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  }
  return record_array_identities(graph_dir, now);
}

bool ListedFiles::unchanged(std::string_view name) const {
  for (const auto& [listed, identity] : files_) {
    if (listed != name) continue;
    const auto now = array_identity_of(graph_dir_ / listed);
    return now && *now == identity;
  }
  return false;
}

bool ListedFiles::arrays_unchanged() const { return segment_arrays_unchanged("seg_000"); }

bool ListedFiles::segment_arrays_unchanged(std::string_view segment) const {
  for (const char* array : kListedArrays) {
    if (!unchanged(std::string(segment) + "/" + array)) return false;
  }
  return true;
}

ListedFiles read_listed_files(const std::filesystem::path& graph_dir) {
  const auto path = graph_dir / kArrayIdentitiesFile;
  auto fd = mapped::open_graph_file(path, O_RDONLY | O_NOFOLLOW);
  if (!fd) return ListedFiles(graph_dir, {});
  auto text = read_bounded_descriptor(*fd, kIdentitiesLimit, "too long");
  ::close(*fd);
  if (!text) return ListedFiles(graph_dir, {});
  auto list = parse_identity_list(*text);
  if (!list) return ListedFiles(graph_dir, {});
  for (std::size_t i = 0; i < kListedRecords.size(); ++i) {
    if (read_record_text(graph_dir / kListedRecords[i]) != list->records[i]) return ListedFiles(graph_dir, {});
  }
  return ListedFiles(graph_dir, std::move(list->files));
}

bool arrays_as_recorded(const std::filesystem::path& graph_dir) { return read_listed_files(graph_dir).arrays_unchanged(); }

}  // namespace tessel::graph::storage::disk
