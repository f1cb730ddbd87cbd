/*
 * Keeps a property index on disk as a bundle of four files, metadata, keys, offsets and ids, and
 * answers lookups by binary search over read-only mappings. Writing sorts the (key, node id)
 * pairs, removes the old metadata, writes the data files, then the metadata, and opens the result
 * through the ordinary reader. Opening tries the name made from the identity's digest, then a
 * legacy name if that bundle is absent. A read gives an index, nothing when a member is missing,
 * or an error. The scans list indexes from their metadata files alone.
 */
#include "graph/storage/disk/property_index.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <set>
#include <tuple>

#include "codec/crc32.hpp"
#include "dir_listing/directory_listing.hpp"
#include "text/utf8.hpp"

namespace tessel::graph::storage::disk {
namespace {

using mapped::IoErrorKind;
using mapped::MapAccess;
using mapped::MappedFile;

// Version 2 records carry no checksum of the data files; version 3 records are a version 2 record under
// their own magic followed by the CRC-32 of the keys, offsets and ids files, so that a flipped bit which
// keeps the entries in order is still caught at the open.
constexpr std::array<char, 8> kBundleMetaMagic = {'T', 'S', 'P', 'I', 'D', 'X', '2', '\0'};
constexpr std::array<char, 8> kBundleMetaMagicChecksummed = {'T', 'S', 'P', 'I', 'D', 'X', '3', '\0'};
// Eight bytes each for the magic, the kind with seven reserved bytes, the entry count and the key
// byte count, then four for each name length: 4 * 8 + 2 * 4 = 40.
constexpr std::size_t kBundleMetaHeader = 40;
constexpr std::size_t kBundleMetaChecksums = 12;
// The largest count whose offsets length, 8 * count + 8, fits 64 bits: it gives
// 0xfffffffffffffff8, and one entry more would wrap to 0.
constexpr std::uint64_t kBundleMaxEntryCount = 0x1ffffffffffffffeULL;
// The scans find bundles by this ending, so it must stay equal to the metadata name built in
// bundle_member_paths.
constexpr std::string_view kBundleMetaSuffix = "_meta.bin";

IoError bundle_invalid(std::string_view what) {
  return mapped::io_error(IoErrorKind::InvalidData, "invalid property index: " + std::string(what));
}

IoError bundle_os_error() { return IoError::from_errno(errno); }

// Least significant byte first whatever the machine's own order, so files and hashed identities do
// not depend on the platform: 258 becomes 02 01 and six zero bytes.
void bundle_put_u64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

void bundle_put_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::uint64_t bundle_get_u64(const std::uint8_t* at) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

std::uint32_t bundle_get_u32(const std::uint8_t* at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

// Unsigned bytewise order, a proper prefix before its extensions (std::string_view compares chars, which
// may be signed).
int bundle_compare_bytes(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  if (common != 0) {
    if (const int c = std::memcmp(a.data(), b.data(), common); c != 0) return c < 0 ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The whole file, opened without following a link and without blocking on a pipe; at most `limit` bytes.
std::expected<std::string, IoError> bundle_read_small_file(const std::filesystem::path& path, std::uint64_t limit,
                                                    std::string_view too_large) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::unexpected(bundle_os_error());
  // Closes the descriptor on each return below. An error value is built before the destructor
  // runs, so close cannot disturb the errno it reports.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(bundle_os_error());
  if (!S_ISREG(info.st_mode)) return std::unexpected(bundle_invalid("v2 bundle member is not a regular file"));
  if (static_cast<std::uint64_t>(info.st_size) > limit) return std::unexpected(bundle_invalid(too_large));
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  // One read may return less than asked. A file that shrank since fstat ends the loop early with
  // the bytes it had; growth is not followed.
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(bundle_os_error());
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

// A fresh file at `path` holding `bytes`: an entry of that name is removed first (never followed), so the
// write goes to a new regular file and never through a link or onto a special file.
std::expected<void, IoError> bundle_write_fresh(const std::filesystem::path& path, std::string_view bytes) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(bundle_os_error());
  return mapped::write_new_file(path, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// A read-only mapping of the first `length` bytes of a data member whose size `accept` judges; a read of a
// page the file lost afterwards gives zeros and is reported by the final intact check.
std::expected<std::shared_ptr<const MappedFile>, IoError> bundle_map_member(const std::filesystem::path& path,
                                                                     std::uint64_t length, bool exact) {
  auto file = MappedFile::open(path, MapAccess::read_only);
  if (!file) return std::unexpected(file.error());
  auto size = file->size();
  if (!size) return std::unexpected(size.error());
  // Members of the current form must have the exact size; a legacy member may be longer, and the
  // bytes past `length` are then left out.
  if (exact ? *size != length : *size < length) return std::unexpected(bundle_invalid("one or more index files are truncated"));
  // mmap cannot map zero bytes, so a null pointer stands for an empty member: the ids of an index
  // without entries, or the keys when each key is empty.
  if (length == 0) return std::shared_ptr<const MappedFile>();
  if (auto mapped = file->remap(length); !mapped) return std::unexpected(mapped.error());
  file->shield_faults();
  return std::make_shared<const MappedFile>(std::move(*file));
}

const std::uint8_t* bundle_bytes_of(const std::shared_ptr<const MappedFile>& file) {
  return file == nullptr ? nullptr : file->data();
}

std::uint32_t bundle_crc_of(std::string_view bytes) {
  return codec::crc32_update(0, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// The CRC-32 of a mapped member's first `length` bytes (an empty member, unmapped, has the CRC of nothing).
std::uint32_t bundle_crc_of(const std::shared_ptr<const MappedFile>& file, std::uint64_t length) {
  if (file == nullptr) return 0;
  return codec::crc32_update(0, {file->data(), static_cast<std::size_t>(length)});
}

// The order is part of the format: bundle_parse_meta_bytes reads keys, offsets and ids back at +0,
// +4 and +8 of the trailer.
void bundle_put_checksums(std::string& meta, const BundleChecksums& sums) {
  bundle_put_u32(meta, sums.keys);
  bundle_put_u32(meta, sums.offsets);
  bundle_put_u32(meta, sums.ids);
}

// Checks that the record agrees with itself and does not touch the data files. The entry count and
// key byte total are passed on as read, for disk_property_index_read to hold against the members.
std::expected<PropertyIndexMeta, IoError> bundle_parse_meta_bytes(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const bool checksummed = bytes.size() >= kBundleMetaMagic.size() &&
                           std::memcmp(bytes.data(), kBundleMetaMagicChecksummed.data(), kBundleMetaMagic.size()) == 0;
  if (bytes.size() < kBundleMetaHeader ||
      (!checksummed && std::memcmp(bytes.data(), kBundleMetaMagic.data(), kBundleMetaMagic.size()) != 0))
    return std::unexpected(bundle_invalid("v2 metadata header is invalid"));
  const std::uint8_t kind = data[8];
  if (kind >= 2 || std::any_of(data + 9, data + 16, [](std::uint8_t b) { return b != 0; }))
    return std::unexpected(bundle_invalid("v2 metadata kind or reserved bytes are invalid"));
  // Widened to 64 bits because the sum of two lengths near 2^32 would wrap in 32 and could then
  // pass the size test.
  const std::uint64_t type_length = bundle_get_u32(data + 32);
  const std::uint64_t property_length = bundle_get_u32(data + 36);
  const std::size_t trailer = checksummed ? kBundleMetaChecksums : 0;
  // The names must fill the record exactly. Type "Person" and property "name" make 40 + 6 + 4 = 50
  // bytes, or 62 with the checksums.
  if (bytes.size() != kBundleMetaHeader + type_length + property_length + trailer)
    return std::unexpected(bundle_invalid("v2 metadata identity length is inconsistent"));
  const std::string_view type_name = bytes.substr(kBundleMetaHeader, type_length);
  const std::string_view property = bytes.substr(kBundleMetaHeader + type_length, property_length);
  if (!text::is_valid_utf8(type_name)) return std::unexpected(bundle_invalid("node type identity is not UTF-8"));
  if (!text::is_valid_utf8(property)) return std::unexpected(bundle_invalid("property identity is not UTF-8"));
  // A typed record (kind 0) must name its type, a global one (kind 1) must not, and both need a
  // property.
  if (property.empty() || (type_length == 0 && kind == 0) || (type_length != 0 && kind == 1))
    return std::unexpected(bundle_invalid("v2 metadata identity is invalid"));
  PropertyIndexMeta meta;
  meta.identity = kind == 1 ? PropertyIndexIdentity::global(std::string(property))
                            : PropertyIndexIdentity::typed(std::string(type_name), std::string(property));
  meta.entry_count = bundle_get_u64(data + 16);
  meta.key_bytes = bundle_get_u64(data + 24);
  // A version 2 record leaves `checksums` unset, and the reader then skips that comparison.
  if (checksummed) {
    const std::uint8_t* sums = data + bytes.size() - kBundleMetaChecksums;
    meta.checksums = BundleChecksums{bundle_get_u32(sums), bundle_get_u32(sums + 4), bundle_get_u32(sums + 8)};
  }
  return meta;
}

bool bundle_ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

// SHA-256 in lowercase hex over a fixed label, a zero byte, the kind and both names. Each name
// follows its length, so ("ab", "c") and ("a", "bc") hash differently although their joined text
// is equal. Bundles are found by this digest in their file names, so changing what is hashed would
// leave existing ones unfound.
std::string property_index_identity_digest(const PropertyIndexIdentity& identity) {
  std::string bytes = "tessel-property-index-v2";
  bytes.push_back('\0');
  bytes.push_back(identity.node_type ? '\0' : '\1');
  const std::string_view type_name = identity.node_type ? std::string_view(*identity.node_type) : std::string_view();
  bundle_put_u64(bytes, type_name.size());
  bytes.append(type_name);
  bundle_put_u64(bytes, identity.property.size());
  bytes.append(identity.property);
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0xf]);
  }
  return hex;
}

std::string property_index_v2_identity(std::string_view prefix, const PropertyIndexIdentity& identity) {
  return std::string(prefix) + property_index_identity_digest(identity);
}

// Keeps ASCII letters, digits, '-' and '_' and puts '_' for any other character: "né 1" becomes
// "n__1". Different names can give the same part, as "a b" and "a_b" do, so the original cannot be
// recovered from it.
std::string legacy_name_part(std::string_view name) {
  std::string part;
  part.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const auto byte = static_cast<unsigned char>(name[i]);
    const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                      byte == '-' || byte == '_';
    part.push_back(kept ? static_cast<char>(byte) : '_');
    // One '_' per character: the continuation bytes of a multi-byte character are passed over.
    ++i;
    if (byte >= 0x80) {
      while (i < name.size() && (static_cast<unsigned char>(name[i]) & 0xc0) == 0x80) ++i;
    }
  }
  return part;
}

BundlePaths bundle_member_paths(const std::filesystem::path& directory, std::string_view stem) {
  const std::string base(stem);
  return {directory / (base + "_meta.bin"), directory / (base + "_keys.bin"), directory / (base + "_offsets.bin"),
          directory / (base + "_ids.bin")};
}

// Gives both sets of names a typed index can have, current form first, without looking whether the
// files exist. open_typed_property_index builds the same two stems, so they have to change
// together.
std::vector<std::filesystem::path> typed_index_bundle_paths(const std::filesystem::path& directory,
                                                            std::string_view node_type, std::string_view property) {
  const auto identity = PropertyIndexIdentity::typed(std::string(node_type), std::string(property));
  const BundlePaths current = bundle_member_paths(directory, property_index_v2_identity(kTypedBundlePrefix, identity));
  const BundlePaths legacy = bundle_member_paths(
      directory, "property_index_" + legacy_name_part(node_type) + "_" + legacy_name_part(property));
  return {current.meta, current.keys, current.offsets, current.ids, legacy.meta, legacy.keys, legacy.offsets, legacy.ids};
}

// Valid for 0 to count_ inclusive, as the array has one entry more than there are keys. For that
// reason the offsets mapping of an opened index is never null.
std::uint64_t DiskPropertyIndex::offset_at(std::uint64_t i) const { return bundle_get_u64(bundle_bytes_of(offsets_) + 8 * i); }

// Key i runs from offset i up to offset i + 1: offsets 0, 3, 3, 7 give keys of 3, 0 and 4 bytes.
// The view points into the mapping and must not outlive it.
std::string_view DiskPropertyIndex::key_at(std::uint64_t i) const {
  const std::uint64_t from = offset_at(i);
  const std::uint64_t to = offset_at(i + 1);
  // When each key is empty keys_ is null, and this return comes before any arithmetic on it.
  if (to == from) return {};
  return {reinterpret_cast<const char*>(bundle_bytes_of(keys_) + from), static_cast<std::size_t>(to - from)};
}

std::uint32_t DiskPropertyIndex::node_at(std::uint64_t i) const { return bundle_get_u32(bundle_bytes_of(ids_) + 4 * i); }

// Finds the first entry whose key is not less than `probe`, or count_ when there is none. Entries
// before `low` are below the probe, those from `high` on are not. With keys a, b, b, d and probe b
// the range goes 0-4, 0-2, 0-1, 1-1, and the answer is 1, the first of the equal keys.
std::uint64_t DiskPropertyIndex::first_not_below(std::string_view probe) const {
  std::uint64_t low = 0;
  std::uint64_t high = count_;
  while (low < high) {
    const std::uint64_t mid = low + (high - low) / 2;
    if (bundle_compare_bytes(key_at(mid), probe) < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

// Equal keys lie together with rising ids, so the walk stops at the first different key and the
// nodes come out ascending without duplicates. An unknown key gives an empty list.
std::vector<std::uint32_t> DiskPropertyIndex::lookup_exact(std::string_view key) const {
  std::vector<std::uint32_t> nodes;
  for (std::uint64_t i = first_not_below(key); i < count_ && bundle_compare_bytes(key_at(i), key) == 0; ++i) {
    nodes.push_back(node_at(i));
  }
  return nodes;
}

// A prefix sorts before its extensions, so the matches form one run: with keys ab, abc, abd, b and
// prefix ab, the first three. Nodes come in key order, not id order, and an empty prefix gives the
// whole index.
std::vector<std::uint32_t> DiskPropertyIndex::lookup_prefix(std::string_view prefix) const {
  std::vector<std::uint32_t> nodes;
  nodes.reserve(16);
  for (std::uint64_t i = first_not_below(prefix); i < count_; ++i) {
    const std::string_view key = key_at(i);
    if (key.size() < prefix.size() || bundle_compare_bytes(key.substr(0, prefix.size()), prefix) != 0) break;
    nodes.push_back(node_at(i));
  }
  return nodes;
}

std::expected<PropertyIndexMeta, IoError> property_index_v2_meta_parse(const std::filesystem::path& path) {
  auto bytes = bundle_read_small_file(path, kBundleMetaLimit, "v2 metadata exceeds the size limit");
  if (!bytes) return std::unexpected(bytes.error());
  return bundle_parse_meta_bytes(*bytes);
}

// Proves the bundle's form before handing it out, since the lookups check nothing themselves and
// rely on offsets in range and sorted keys. With `expected` the current form is required, exact
// sizes and a matching identity included; without it the legacy record is read, which names no
// index.
PropertyIndexRead disk_property_index_read(const BundlePaths& paths, const std::optional<PropertyIndexIdentity>& expected) {
  const std::array<const std::filesystem::path*, 4> members = {&paths.meta, &paths.keys, &paths.offsets, &paths.ids};
  for (const std::filesystem::path* member : members) {
    struct stat info {};
    // A missing member means no index, not an error. This lets the openers go on to the legacy
    // name, and makes a write that stopped before its metadata read as absent.
    if (::stat(member->c_str(), &info) != 0) return std::nullopt;
  }
  auto index = std::make_shared<DiskPropertyIndex>();
  const bool current = expected.has_value();
  if (current) {
    for (const std::filesystem::path* member : members) {
      struct stat info {};
      if (::lstat(member->c_str(), &info) != 0) return std::unexpected(bundle_os_error());
      if (!S_ISREG(info.st_mode)) return std::unexpected(bundle_invalid("v2 bundle member is not a regular file"));
    }
    auto bytes = bundle_read_small_file(paths.meta, kBundleMetaLimit, "v2 metadata exceeds the size limit");
    if (!bytes) return std::unexpected(bytes.error());
    auto meta = bundle_parse_meta_bytes(*bytes);
    if (!meta) return std::unexpected(meta.error());
    // The file name alone proves nothing: a bundle copied or renamed to another index's name is
    // caught here.
    if (!(meta->identity == *expected)) {
      return std::unexpected(bundle_invalid("v2 metadata identity does not match the requested index"));
    }
    index->count_ = meta->entry_count;
    index->key_bytes_ = meta->key_bytes;
    index->checksums_ = meta->checksums;
    // Kept byte for byte, as property_index_checksummed_meta builds its record from it.
    index->meta_ = std::move(*bytes);
  } else {
    // Anything but the 16 bytes of a legacy record is refused without reading further.
    auto bytes = bundle_read_small_file(paths.meta, 16, "meta file too small");
    if (!bytes || bytes->size() != 16) {
      if (!bytes && bytes.error().kind != IoErrorKind::InvalidData) return std::unexpected(bytes.error());
      return std::unexpected(mapped::io_error(IoErrorKind::InvalidData, "meta file too small"));
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
    index->count_ = bundle_get_u64(data);
    index->key_bytes_ = bundle_get_u64(data + 8);
    index->meta_ = std::move(*bytes);
  }
  const std::uint64_t count = index->count_;
  const std::uint64_t total = index->key_bytes_;
  // Must come before the lengths are computed, or 8 * count + 8 could wrap and a short file would
  // pass as complete.
  if (count > kBundleMaxEntryCount) return std::unexpected(bundle_invalid("offset array size overflow"));
  auto offsets = bundle_map_member(paths.offsets, 8 * count + 8, current);
  if (!offsets) return std::unexpected(offsets.error());
  auto ids = bundle_map_member(paths.ids, 4 * count, current);
  if (!ids) return std::unexpected(ids.error());
  auto keys = bundle_map_member(paths.keys, total, current);
  if (!keys) return std::unexpected(keys.error());
  index->offsets_ = std::move(*offsets);
  index->ids_ = std::move(*ids);
  index->keys_ = std::move(*keys);

  const std::uint8_t* offset_bytes = bundle_bytes_of(index->offsets_);
  const std::uint8_t* key_bytes = bundle_bytes_of(index->keys_);
  std::uint64_t previous = 0;
  std::string_view previous_key;
  // Runs one turn past the last entry to check the closing offset. With no entries that single
  // turn requires the first offset to be 0 and leaves the unmapped ids alone.
  for (std::uint64_t i = 0; i <= count; ++i) {
    const std::uint64_t at = bundle_get_u64(offset_bytes + 8 * i);
    if (at > total || at < previous || (i == 0 && at != 0)) {
      return std::unexpected(bundle_invalid("offsets are not monotonic or contained"));
    }
    previous = at;
    if (i == count) break;
    // The end is checked before the key's view is made, so a bad offset is found without reading
    // outside the mapped keys.
    const std::uint64_t next = bundle_get_u64(offset_bytes + 8 * (i + 1));
    if (next < at || next > total) return std::unexpected(bundle_invalid("key range is outside keys file"));
    const std::string_view key =
        next == at ? std::string_view() : std::string_view(reinterpret_cast<const char*>(key_bytes + at), next - at);
    if (!text::is_valid_utf8(key)) return std::unexpected(bundle_invalid("key bytes contain invalid UTF-8"));
    if (i > 0) {
      const int order = bundle_compare_bytes(key, previous_key);
      // An equal key needs a larger id than the one before: ("a", 3), ("a", 5), ("b", 1) passes, a
      // repeated ("a", 3) does not. The binary search and the duplicate-free exact lookup rest on
      // this.
      if (order < 0 || (order == 0 && index->node_at(i) <= index->node_at(i - 1))) {
        return std::unexpected(bundle_invalid("(key, id) pairs are not strictly sorted"));
      }
    }
    previous_key = key;
  }
  // The recorded total must be used up exactly; bytes after the last entry would belong to no key.
  if (bundle_get_u64(offset_bytes + 8 * count) != total) {
    return std::unexpected(bundle_invalid("final offset does not equal keys length"));
  }
  // The walk proves form and order only; the checksums catch a changed byte that keeps both.
  if (const auto& sums = index->checksums_) {
    if (bundle_crc_of(index->keys_, total) != sums->keys) return std::unexpected(bundle_invalid("keys file checksum does not match"));
    if (bundle_crc_of(index->offsets_, 8 * count + 8) != sums->offsets)
      return std::unexpected(bundle_invalid("offsets file checksum does not match"));
    if (bundle_crc_of(index->ids_, 4 * count) != sums->ids) return std::unexpected(bundle_invalid("ids file checksum does not match"));
  }
  // A file cut short while it was read gave zeros, which proved nothing.
  for (const auto* file : {&index->offsets_, &index->ids_, &index->keys_}) {
    if (*file == nullptr) continue;
    if (auto intact = (*file)->check_intact(); !intact) return std::unexpected(intact.error());
  }
  return SharedPropertyIndex(std::move(index));
}

// The legacy bundle is tried when the current one is absent. An error from the current one is
// returned as it is, so a broken index is not hidden behind an older one.
PropertyIndexRead open_typed_property_index(const std::filesystem::path& directory, std::string_view node_type,
                                            std::string_view property) {
  const auto identity = PropertyIndexIdentity::typed(std::string(node_type), std::string(property));
  auto current =
      disk_property_index_read(bundle_member_paths(directory, property_index_v2_identity(kTypedBundlePrefix, identity)), identity);
  if (!current || *current) return current;
  return disk_property_index_read(
      bundle_member_paths(directory, "property_index_" + legacy_name_part(node_type) + "_" + legacy_name_part(property)),
      std::nullopt);
}

BundlePaths global_index_bundle_paths(const std::filesystem::path& directory, std::string_view property) {
  return bundle_member_paths(
      directory, property_index_v2_identity(kGlobalBundlePrefix, PropertyIndexIdentity::global(std::string(property))));
}

// Tries the two names by the same rule as open_typed_property_index: an error or a found index
// ends the search.
PropertyIndexRead open_global_property_index(const std::filesystem::path& directory, std::string_view property) {
  auto current = disk_property_index_read(global_index_bundle_paths(directory, property),
                                          PropertyIndexIdentity::global(std::string(property)));
  if (!current || *current) return current;
  return disk_property_index_read(bundle_member_paths(directory, "global_index_" + legacy_name_part(property)),
                                  std::nullopt);
}

// Returns the index as read back from disk. Entries ("b", 2), ("a", 7), ("a", 3) become keys
// "aab", offsets 0, 1, 2, 3 and ids 3, 7, 2. The views in `entries` must stay valid during the
// call. Keys must be UTF-8 and no (key, id) pair may occur twice, or the read back refuses the
// bundle.
std::expected<SharedPropertyIndex, IoError> disk_property_index_write(
    const BundlePaths& paths, std::vector<std::pair<std::string_view, std::uint32_t>> entries,
    const PropertyIndexIdentity& identity) {
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    const int order = bundle_compare_bytes(a.first, b.first);
    return order != 0 ? order < 0 : a.second < b.second;
  });
  std::string keys;
  std::string offsets;
  std::string ids;
  offsets.reserve(8 * entries.size() + 8);
  ids.reserve(4 * entries.size());
  std::uint64_t total = 0;
  for (const auto& [key, node] : entries) {
    // Written before the key is added, so it is the key's start. The total pushed after the loop
    // closes the last key, making n + 1 offsets for n entries.
    bundle_put_u64(offsets, total);
    if (key.size() > UINT64_MAX - total) return std::unexpected(bundle_invalid("key byte count overflow"));
    total += key.size();
    keys.append(key);
    bundle_put_u32(ids, node);
  }
  bundle_put_u64(offsets, total);
  // From here until the new metadata is written the bundle reads as absent, so a failure midway
  // does not leave old metadata beside new data files.
  if (::unlink(paths.meta.c_str()) != 0 && errno != ENOENT) return std::unexpected(bundle_os_error());
  for (const auto& [path, bytes] : {std::pair{&paths.keys, &keys}, {&paths.offsets, &offsets}, {&paths.ids, &ids}}) {
    if (auto written = bundle_write_fresh(*path, *bytes); !written) return std::unexpected(written.error());
  }
  const std::string_view type_name = identity.node_type ? std::string_view(*identity.node_type) : std::string_view();
  // The record has 32 bits for each length, and a longer one would be cut by the casts below.
  if (type_name.size() > UINT32_MAX) return std::unexpected(bundle_invalid("node type name is too long"));
  if (identity.property.size() > UINT32_MAX) return std::unexpected(bundle_invalid("property name is too long"));
  std::string meta(kBundleMetaMagicChecksummed.data(), kBundleMetaMagicChecksummed.size());
  meta.push_back(identity.node_type ? '\0' : '\1');
  meta.append(7, '\0');
  bundle_put_u64(meta, entries.size());
  bundle_put_u64(meta, total);
  bundle_put_u32(meta, static_cast<std::uint32_t>(type_name.size()));
  bundle_put_u32(meta, static_cast<std::uint32_t>(identity.property.size()));
  meta.append(type_name);
  meta.append(identity.property);
  // Taken from the buffers in memory, so the read back compares the files with what was meant to
  // be written.
  bundle_put_checksums(meta, BundleChecksums{bundle_crc_of(keys), bundle_crc_of(offsets), bundle_crc_of(ids)});
  if (auto written = bundle_write_fresh(paths.meta, meta); !written) return std::unexpected(written.error());
  // Runs the reader's full check under the same identity, which also refuses an empty property
  // name or a record over the size limit.
  auto reopened = disk_property_index_read(paths, identity);
  if (!reopened) return std::unexpected(reopened.error());
  if (!*reopened) return std::unexpected(bundle_invalid("freshly written property index files disappeared"));
  return std::move(**reopened);
}

// Gives the record with its checksum trailer and writes nothing itself. One that has the trailer
// comes back unchanged; a version 2 record gets the other magic, of the same length, and sums
// computed from the mappings, so 50 bytes become 62.
std::expected<std::string, IoError> property_index_checksummed_meta(const DiskPropertyIndex& index) {
  if (index.checksums_) return index.meta_;
  if (index.meta_.size() < kBundleMetaHeader) return std::unexpected(bundle_invalid("a legacy record has no identity"));
  std::string meta = index.meta_;
  std::memcpy(meta.data(), kBundleMetaMagicChecksummed.data(), kBundleMetaMagicChecksummed.size());
  bundle_put_checksums(meta, BundleChecksums{bundle_crc_of(index.keys_, index.key_bytes_),
                                             bundle_crc_of(index.offsets_, 8 * index.count_ + 8),
                                             bundle_crc_of(index.ids_, 4 * index.count_)});
  // A mapping whose file was cut short under it read as zeros: those checksums describe no file.
  for (const auto* file : {&index.offsets_, &index.ids_, &index.keys_}) {
    if (*file == nullptr) continue;
    if (auto intact = (*file)->check_intact(); !intact) return std::unexpected(intact.error());
  }
  return meta;
}

namespace {

// Hands `take` the name and the parsed record of every current-form metadata file in the directory whose name
// starts with `prefix`, stopping at the first error either gives. A name that is not a regular file (never
// followed) goes to `special` instead, which refuses it or passes it over. An absent directory holds none.
template <typename Special, typename Take>
std::expected<void, IoError> for_each_meta_file(const std::filesystem::path& directory, std::string_view prefix,
                                                Special special, Take take) {
  // Carries the visitor's error out of the listing, whose callback can answer just next or stop.
  std::expected<void, IoError> outcome;
  const auto visit_one = [&](const std::string& name) -> std::expected<void, IoError> {
    const std::filesystem::path path = directory / name;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::unexpected(bundle_os_error());
    if (!S_ISREG(info.st_mode)) return special();
    auto meta = property_index_v2_meta_parse(path);
    if (!meta) return std::unexpected(meta.error());
    return take(name, std::move(*meta));
  };
  const auto listed = vantrel::dir_listing::for_each_entry(directory, [&](const vantrel::dir_listing::ListedEntry& entry) {
    const std::string name(entry.name);
    if (!text::is_valid_utf8(name) || !name.starts_with(prefix) || !bundle_ends_with(name, kBundleMetaSuffix)) {
      return vantrel::dir_listing::Visit::next;
    }
    outcome = visit_one(name);
    return outcome ? vantrel::dir_listing::Visit::next : vantrel::dir_listing::Visit::stop;
  });
  if (listed.open_error == std::errc::no_such_file_or_directory) return {};
  if (listed.error()) return std::unexpected(IoError::from_errno(listed.error().value()));
  return outcome;
}

}  // namespace

// Collects the typed identities, sorted by type and then property. One unreadable or mismatched
// metadata file fails the scan, with no partial list.
std::expected<std::vector<PropertyIndexIdentity>, IoError> property_index_v2_scan_dir(const std::filesystem::path& directory) {
  const auto order = [](const PropertyIndexIdentity& a, const PropertyIndexIdentity& b) {
    return std::tie(a.node_type, a.property) < std::tie(b.node_type, b.property);
  };
  std::set<PropertyIndexIdentity, decltype(order)> found(order);
  auto scanned = for_each_meta_file(
      directory, kTypedBundlePrefix,
      []() -> std::expected<void, IoError> { return std::unexpected(bundle_invalid("v2 metadata path is not a regular file")); },
      [&](const std::string& name, PropertyIndexMeta meta) -> std::expected<void, IoError> {
        if (meta.identity.kind == PropertyIndexKind::Global) {
          return std::unexpected(bundle_invalid("typed filename contains global metadata"));
        }
        // Rebuilds the file name from the identity just read, so a record is refused when it lies
        // under a name that opening its index would not look for.
        if (property_index_v2_identity(kTypedBundlePrefix, meta.identity) + std::string(kBundleMetaSuffix) != name) {
          return std::unexpected(bundle_invalid("v2 metadata digest does not match its filename"));
        }
        found.insert(std::move(meta.identity));
        return {};
      });
  if (!scanned) return std::unexpected(scanned.error());
  return std::vector<PropertyIndexIdentity>(found.begin(), found.end());
}

// Collects the properties of the global indexes, sorted and each once. A typed record under a
// global name ends the scan with an error; the data files are not opened.
std::expected<std::vector<std::string>, IoError> global_index_v2_scan_dir(const std::filesystem::path& directory) {
  std::set<std::string> found;
  // A symbolic link or any other special file under a global name is passed over.
  auto scanned = for_each_meta_file(
      directory, kGlobalBundlePrefix, []() -> std::expected<void, IoError> { return {}; },
      [&](const std::string&, PropertyIndexMeta meta) -> std::expected<void, IoError> {
        if (meta.identity.kind == PropertyIndexKind::Typed) {
          return std::unexpected(bundle_invalid("global filename contains typed metadata"));
        }
        found.insert(std::move(meta.identity.property));
        return {};
      });
  if (!scanned) return std::unexpected(scanned.error());
  return std::vector<std::string>(found.begin(), found.end());
}

}  // namespace tessel::graph::storage::disk
