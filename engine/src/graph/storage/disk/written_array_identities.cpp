#include "graph/storage/disk/written_array_identities.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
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
// The list of six arrays takes well under this; anything longer is not one.
constexpr std::uint64_t kIdentitiesLimit = 4096;

constexpr std::array<const char*, 6> kListedArrays = {kNodeSlotsFile,  kEdgeEndpointsFile, kOutOffsetsFile,
                                                kOutEdgesFile,   kInOffsetsFile,     kInEdgesFile};

// The status change time is left out: linking the file into a later generation and pruning an earlier one
// move it without a change of the bytes, and a list that every save undid would never serve.
struct ArrayIdentity {
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modified_seconds = 0;
  std::uint64_t modified_nanoseconds = 0;
  bool operator==(const ArrayIdentity&) const = default;
};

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

// The two records the arrays were written with: the array record and the segment list.
constexpr std::array<std::string_view, 2> kListedRecords = {kDiskMetaFileName, kSegmentManifestFileName};

struct RecordText {
  std::uint64_t length = 0;
  std::uint32_t crc = 0;
  bool operator==(const RecordText&) const = default;
};

std::optional<RecordText> read_record_text(const std::filesystem::path& path) {
  auto text = read_bounded_file(path, kDiskMetaFileLimit, "too long");
  if (!text) return std::nullopt;
  return RecordText{text->size(), codec::crc32_update(0, {reinterpret_cast<const std::uint8_t*>(text->data()), text->size()})};
}

void append_list_crc(std::vector<std::uint8_t>& bytes) {
  const auto crc = codec::crc32_update(0, bytes);
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
}

struct IdentityList {
  std::array<RecordText, kListedRecords.size()> records{};
  std::array<ArrayIdentity, kListedArrays.size()> arrays{};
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
    const auto length = reader.read_varint64();
    const auto crc = reader.read_varint32();
    if (!length || !crc) return std::nullopt;
    record = RecordText{*length, *crc};
  }
  const auto count = reader.read_varint64();
  if (!count || *count != kListedArrays.size()) return std::nullopt;
  for (auto& array : list.arrays) {
    const auto device = reader.read_varint64();
    const auto inode = reader.read_varint64();
    const auto size = reader.read_varint64();
    const auto modified_seconds = reader.read_zigzag64();
    const auto modified_nanoseconds = reader.read_varint64();
    if (!device || !inode || !size || !modified_seconds || !modified_nanoseconds) return std::nullopt;
    array = ArrayIdentity{*device, *inode, *size, *modified_seconds, *modified_nanoseconds};
  }
  if (!reader.at_end()) return std::nullopt;
  return list;
}

}  // namespace

std::expected<bool, IoError> record_array_identities(const std::filesystem::path& graph_dir, const timespec& now) {
  const auto data_dir = graph_dir / "seg_000";
  std::vector<std::uint8_t> bytes;
  codec::postcard::Writer writer(bytes);
  writer.write_str(kIdentitiesMagic);
  writer.write_varint(kIdentitiesVersion);
  for (const auto name : kListedRecords) {
    const auto record = read_record_text(graph_dir / name);
    if (!record) return false;
    writer.write_varint(record->length);
    writer.write_varint(record->crc);
  }
  writer.write_len(kListedArrays.size());
  for (const char* name : kListedArrays) {
    const auto identity = array_identity_of(data_dir / name);
    if (!identity || !identity_settled(*identity, now)) return false;
    writer.write_varint(identity->device);
    writer.write_varint(identity->inode);
    writer.write_varint(identity->size);
    writer.write_zigzag64(identity->modified_seconds);
    writer.write_varint(identity->modified_nanoseconds);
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
  return true;
}

std::expected<bool, IoError> record_array_identities(const std::filesystem::path& graph_dir) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return record_array_identities(graph_dir, now);
}

bool arrays_as_recorded(const std::filesystem::path& graph_dir) {
  const auto path = graph_dir / kArrayIdentitiesFile;
  auto fd = mapped::open_graph_file(path, O_RDONLY | O_NOFOLLOW);
  if (!fd) return false;
  auto text = read_bounded_descriptor(*fd, kIdentitiesLimit, "too long");
  ::close(*fd);
  if (!text) return false;
  const auto list = parse_identity_list(*text);
  if (!list) return false;
  for (std::size_t i = 0; i < kListedRecords.size(); ++i) {
    const auto record = read_record_text(graph_dir / kListedRecords[i]);
    if (!record || *record != list->records[i]) return false;
  }
  const auto data_dir = graph_dir / "seg_000";
  for (std::size_t i = 0; i < kListedArrays.size(); ++i) {
    const auto identity = array_identity_of(data_dir / kListedArrays[i]);
    if (!identity || *identity != list->arrays[i]) return false;
  }
  return true;
}

}  // namespace tessel::graph::storage::disk
