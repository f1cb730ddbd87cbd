/*
 * Reads, searches and writes the per-type id index of a disk generation. The open maps the file
 * and checks the directory front to back before handing out a shared index, so the lookups can
 * compute positions inside a payload without bounds checks of their own. Lookups go from a type
 * name to its entry, then by binary search through the mapped keys to the node at the same
 * position. The writer lays out header, directory and payloads in exactly the form the open
 * demands, so a change to one side needs the matching change on the other.
 */
#include "graph/storage/disk/id_index_file.hpp"

#include <algorithm>

#include "codec/crc32.hpp"
#include "graph/storage/column_store/le_bytes.hpp"
#include "graph/storage/disk/index_file_mapping.hpp"
#include "graph/storage/mapped/access_advice.hpp"
#include "graph/storage/disk/stage_file.hpp"
#include "graph/storage/disk/written_array_identities.hpp"

namespace tessel::graph::storage::disk {
namespace {

using column_store::append_le;
using column_store::load_le_at;

constexpr char kMagic[8] = {'T', 'S', 'L', 'I', 'I', 'D', 'X', 'R'};
// The writer computes payload offsets from these two sizes before it appends anything, so its
// appends must add up to them: 8 + 4 + 4 + 8 + 8 = 32 for the header and 8 + 1 + 7 + 8 + 8 + 8 + 4
// + 4 = 48 for an entry.
constexpr std::uint64_t kHeaderBytes = 32;
constexpr std::uint64_t kEntryBytes = 48;

IoError invalid(const std::filesystem::path& path, std::string_view what) { return index_file_refusal(path, what); }

// Keys of an integer or int64 payload are strictly increasing in the kind's own order.
template <class Key>
bool keys_increase(std::span<const std::uint8_t> payload, std::uint32_t count) {
  // Starts at the second key, so a payload of no keys or one key passes without a read. Equal
  // neighbours fail too: a duplicate id would make the node found depend on where the search
  // happens to probe.
  for (std::uint32_t i = 1; i < count; ++i) {
    if (load_le_at<Key>(payload, std::uint64_t{i} * sizeof(Key)) <=
        load_le_at<Key>(payload, std::uint64_t{i - 1} * sizeof(Key))) {
      return false;
    }
  }
  return true;
}

// The position of `key` among `count` strictly increasing keys, `key_at(i)` reading key i.
template <class Key, class KeyAt>
std::optional<std::uint32_t> position_of(std::uint32_t count, const Key& key, KeyAt key_at) {
  // The key, if present, is in the half-open range [low, high). With 5 keys 10, 20, 30, 40, 50 and
  // key 40, mid is 2 (30 is smaller, low becomes 3), then 4 (50 is larger, high becomes 4), then
  // 3, which matches. A count of zero skips the loop.
  std::uint32_t low = 0;
  std::uint32_t high = count;
  while (low < high) {
    // Written this way because low + high could overflow 32 bits with counts near the u32 limit.
    const std::uint32_t mid = low + (high - low) / 2;
    const auto probe = key_at(mid);
    if (probe == key) return mid;
    if (probe < key) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return std::nullopt;
}

// The node of `key` in an integer or int64 payload: C keys, then C nodes.
template <class Key>
std::optional<std::uint32_t> search(std::span<const std::uint8_t> payload, std::uint32_t count, Key key) {
  const auto at = position_of(count, key, [&](std::uint32_t i) {
    return load_le_at<Key>(payload, std::uint64_t{i} * sizeof(Key));
  });
  if (!at) return std::nullopt;
  // The nodes begin after all the keys. With 3 int64 keys they start at byte 24, so the match at
  // position 1 reads its node at byte 28.
  return load_le_at<std::uint32_t>(payload, std::uint64_t{count} * sizeof(Key) + 4ull * *at);
}

// Meant for the layouts that put keys before nodes; text entries have no fixed key width and are
// handled apart by the callers.
std::uint64_t key_width(IdIndexVariant variant) { return variant == IdIndexVariant::Int64 ? 8 : 4; }

// A text payload: C nodes, C + 1 key bounds, the keys' bytes.
std::uint64_t text_keys_at(std::uint32_t count) { return 8ull * count + 4; }

// Key i of a text payload. A bound that lies (only a file the generation's list vouches for goes unchecked)
// is held inside the keys' bytes, so no read leaves the payload.
std::string_view text_key(std::span<const std::uint8_t> payload, std::uint32_t count, std::uint32_t i) {
  // For the keys "ab" and "c" the nodes take bytes 0 to 7, the bounds 0, 2, 3 take bytes 8 to 19
  // and the text starts at byte 20. Key 1 then runs from bound 2 to bound 3.
  const std::uint64_t keys_at = text_keys_at(count);
  // Cannot wrap below zero, because the open refuses a text payload shorter than its nodes and
  // bounds, even for a listed file.
  const std::uint64_t keys_length = payload.size() - keys_at;
  const std::uint64_t end = std::min<std::uint64_t>(load_le_at<std::uint32_t>(payload, 4ull * count + 4ull * (i + 1)), keys_length);
  // Limited by end rather than by the keys' length, so a start bound beyond its end bound gives an
  // empty key instead of a wrapped length.
  const std::uint64_t begin = std::min<std::uint64_t>(load_le_at<std::uint32_t>(payload, 4ull * count + 4ull * i), end);
  return {reinterpret_cast<const char*>(payload.data() + keys_at + begin), static_cast<std::size_t>(end - begin)};
}

bool text_keys_increase(std::span<const std::uint8_t> payload, std::uint32_t count) {
  const std::uint64_t bounds = 4ull * count;
  // The raw bounds are compared before the keys, since text_key would quietly clamp a falling
  // bound and hide it. As the open has already matched the last bound to the keys' length, rising
  // bounds also prove that none points past the text.
  for (std::uint32_t i = 0; i < count; ++i) {
    if (load_le_at<std::uint32_t>(payload, bounds + 4ull * (i + 1)) < load_le_at<std::uint32_t>(payload, bounds + 4ull * i)) {
      return false;
    }
    if (i > 0 && text_key(payload, count, i) <= text_key(payload, count, i - 1)) return false;
  }
  return true;
}

// Only the prefix is tested, so any key beginning with these two characters fails, whatever
// follows them.
bool text_keys_plain(std::span<const std::uint8_t> payload, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    if (text_key(payload, count, i).starts_with("[\"")) return false;
  }
  return true;
}

}  // namespace

// The pointer stays good as long as the index is held, since entries are added only during the
// open. A type whose name did not resolve at the open also answers null here.
const IdIndexFileEntry* DiskIdIndex::entry(std::string_view type) const {
  const auto found = entries_.find(type);
  return found == entries_.end() ? nullptr : &found->second;
}

// The span points into the mapping and owns nothing, so the caller must hold the index while using
// it; the same goes for the text that text_at returns.
std::span<const std::uint8_t> DiskIdIndex::payload(const IdIndexFileEntry& entry) const {
  // The open proved every listed range lies inside the mapping.
  return {file_->data() + entry.offset, static_cast<std::size_t>(entry.length)};
}

std::expected<bool, IoError> DiskIdIndex::carry_into(const std::filesystem::path& directory) const {
  return carry_mapped_file(*file_, directory / kIdIndexFile);
}

std::optional<std::uint32_t> DiskIdIndex::find_integer(const IdIndexFileEntry& entry, std::uint32_t key) const {
  // A lookup of the wrong kind finds nothing instead of reading the payload with the wrong key
  // width.
  if (entry.variant != IdIndexVariant::Integer) return std::nullopt;
  return search<std::uint32_t>(payload(entry), entry.count, key);
}

std::optional<std::uint32_t> DiskIdIndex::find_int64(const IdIndexFileEntry& entry, std::int64_t key) const {
  if (entry.variant != IdIndexVariant::Int64) return std::nullopt;
  return search<std::int64_t>(payload(entry), entry.count, key);
}

std::optional<std::uint32_t> DiskIdIndex::find_text(const IdIndexFileEntry& entry, std::string_view key) const {
  if (entry.variant != IdIndexVariant::Text) return std::nullopt;
  const auto bytes = payload(entry);
  const auto at = position_of(entry.count, key, [&](std::uint32_t i) { return text_key(bytes, entry.count, i); });
  if (!at) return std::nullopt;
  // Text payloads store their nodes first, so the position found indexes them from byte 0.
  return load_le_at<std::uint32_t>(bytes, 4ull * *at);
}

std::string_view DiskIdIndex::text_at(const IdIndexFileEntry& entry, std::uint32_t i) const {
  return text_key(payload(entry), entry.count, i);
}

std::int64_t DiskIdIndex::key_at(const IdIndexFileEntry& entry, std::uint32_t i) const {
  if (entry.variant == IdIndexVariant::Int64) return load_le_at<std::int64_t>(payload(entry), 8ull * i);
  // Integer keys are unsigned, so widening the u32 to int64 keeps values above 2^31 positive.
  return load_le_at<std::uint32_t>(payload(entry), 4ull * i);
}

std::uint32_t DiskIdIndex::node_at(const IdIndexFileEntry& entry, std::uint32_t i) const {
  if (entry.variant == IdIndexVariant::Text) return load_le_at<std::uint32_t>(payload(entry), 4ull * i);
  return load_le_at<std::uint32_t>(payload(entry), key_width(entry.variant) * entry.count + 4ull * i);
}

// Any refusal drops the partly filled index, so a caller gets either a fully checked one or none.
// General payloads have no size or key order check here; only their range and, for unlisted files,
// their checksum are verified.
std::expected<std::optional<SharedDiskIdIndex>, IoError> disk_id_index_open(const std::filesystem::path& directory,
                                                                            const StringInterner& names) {
  const std::filesystem::path path = directory / kIdIndexFile;
  auto file = map_index_file(path, kMagic, kHeaderBytes);
  if (!file) return std::unexpected(std::move(file.error()));
  if (!*file) return std::optional<SharedDiskIdIndex>();
  const std::span<const std::uint8_t> bytes((**file)->data(), static_cast<std::size_t>((**file)->mapped_bytes()));

  auto index = std::make_shared<DiskIdIndex>();
  index->path_ = path;
  // Moving the pointer leaves the mapping where it is, so the bytes span taken above stays valid.
  index->file_ = std::move(**file);
  index->pin_ = generation_pin_acquire(directory);
  index->version_ = load_le_at<std::uint32_t>(bytes, 8);
  if (index->version_ < 2 || index->version_ > kIdIndexFileVersion) {
    return std::unexpected(invalid(path, "unsupported raw index version"));
  }
  // A variant byte of 3 in a version 3 file is therefore refused as unknown.
  const std::uint8_t last_variant = index->version_ >= 4 ? 3 : 2;
  const std::uint64_t types = load_le_at<std::uint32_t>(bytes, 12);
  const std::uint64_t directory_at = load_le_at<std::uint64_t>(bytes, 16);
  const std::uint64_t data_at = load_le_at<std::uint64_t>(bytes, 24);
  // The count is a u32, so the directory's end cannot overflow.
  const std::uint64_t directory_end = kHeaderBytes + kEntryBytes * types;
  // The size comparison must come before the loop, which reads directory entries without further
  // bounds checks.
  if (directory_at != kHeaderBytes || data_at != directory_end || bytes.size() < directory_end) {
    return std::unexpected(invalid(path, "invalid directory/data boundary"));
  }
  // A file the generation's list vouches for is as the save wrote it, checksums and key order as that save
  // made them: reading every payload again would make the open's cost that of the graph. The directory is
  // still checked, so every read of a payload stays inside the file.
  const bool as_listed = read_listed_files(directory).unchanged(kIdIndexFile);
  // Where the next payload has to begin. With two types the first starts at 32 + 96 = 128; if it
  // holds 3 integer ids it is 24 bytes long and the second must start at 152.
  std::uint64_t expected_start = data_at;
  for (std::uint64_t t = 0; t < types; ++t) {
    const std::uint64_t at = kHeaderBytes + kEntryBytes * t;
    const std::uint64_t key = load_le_at<std::uint64_t>(bytes, at);
    // Strict order also rules out a type key listed twice.
    if (t > 0 && key <= load_le_at<std::uint64_t>(bytes, at - kEntryBytes)) {
      return std::unexpected(invalid(path, "directory keys are not strictly increasing"));
    }
    const std::uint8_t variant = bytes[at + 8];
    if (variant > last_variant) return std::unexpected(invalid(path, "directory contains an unknown variant"));
    const std::uint64_t count = load_le_at<std::uint64_t>(bytes, at + 16);
    // Checked before the narrowing to u32, which would otherwise cut a larger count down silently;
    // it also keeps the size products below from overflowing.
    if (count > 0xFFFFFFFFull) return std::unexpected(invalid(path, "entry count exceeds u32"));
    IdIndexFileEntry entry{static_cast<IdIndexVariant>(variant), static_cast<std::uint32_t>(count),
                           load_le_at<std::uint64_t>(bytes, at + 24), load_le_at<std::uint64_t>(bytes, at + 32),
                           load_le_at<std::uint32_t>(bytes, at + 40)};
    // The equality has to be tested first: expected_start never exceeds the file size, so once the
    // offset equals it the subtraction cannot wrap.
    if (entry.offset != expected_start || entry.length > bytes.size() - entry.offset) {
      return std::unexpected(invalid(path, "payloads overlap, contain gaps, or exceed the file"));
    }
    const auto payload = bytes.subspan(entry.offset, entry.length);
    // Each integer id costs a 4-byte key and a 4-byte node, each int64 id an 8-byte key and a
    // 4-byte node, so 10 ids need exactly 80 or 120 bytes.
    if (entry.variant == IdIndexVariant::Integer && entry.length != 8 * count) {
      return std::unexpected(invalid(path, "integer payload has invalid size"));
    }
    if (entry.variant == IdIndexVariant::Int64 && entry.length != 12 * count) {
      return std::unexpected(invalid(path, "int64 payload has invalid size"));
    }
    // The length test guards the two reads after it. The first bound must be 0 and the last must
    // equal the bytes left for text: with keys "ab" and "c" the payload is 23 bytes, 20 before the
    // text, and the last bound is 3.
    if (entry.variant == IdIndexVariant::Text &&
        (entry.length < text_keys_at(entry.count) || load_le_at<std::uint32_t>(payload, 4ull * count) != 0 ||
         load_le_at<std::uint32_t>(payload, 8ull * count) != entry.length - text_keys_at(entry.count))) {
      return std::unexpected(invalid(path, "text payload has invalid size"));
    }
    if (!as_listed &&
        codec::crc32_update(codec::crc32_update(0, bytes.subspan(at, 40)), payload) != entry.checksum) {
      return std::unexpected(invalid(path, "payload checksum does not match"));
    }
    if (!as_listed && entry.variant == IdIndexVariant::Integer && !keys_increase<std::uint32_t>(payload, entry.count)) {
      return std::unexpected(invalid(path, "integer keys are not strictly increasing"));
    }
    if (!as_listed && entry.variant == IdIndexVariant::Int64 && !keys_increase<std::int64_t>(payload, entry.count)) {
      return std::unexpected(invalid(path, "int64 keys are not strictly increasing"));
    }
    if (!as_listed && entry.variant == IdIndexVariant::Text) {
      if (!text_keys_increase(payload, entry.count)) return std::unexpected(invalid(path, "text keys are not strictly increasing"));
      if (!text_keys_plain(payload, entry.count)) return std::unexpected(invalid(path, "text payload holds a list-text key"));
    }
    // Advanced before the name is resolved, so that a skipped entry still counts its payload in
    // the gap check and the final size check.
    expected_start += entry.length;
    const auto name = names.try_resolve(InternedKey{key});
    if (!name) {
      // An entry without ids loses nothing when its type name is unknown and is skipped; one with
      // ids would silently drop them, so the open fails.
      if (count > 0) return std::unexpected(invalid(path, "directory contains an unresolved type key"));
      continue;
    }
    // Distinct type keys could still resolve to one name, and the second entry would then be
    // unreachable.
    if (!index->entries_.emplace(std::string(*name), entry).second) {
      return std::unexpected(invalid(path, "duplicate resolved type name"));
    }
  }
  // Refuses trailing bytes. A file with no types must be exactly the 32-byte header.
  if (expected_start != bytes.size()) {
    return std::unexpected(invalid(path, "payload directory does not cover the file exactly"));
  }
  // The checksums read every payload; a lookup reads back from the page cache the few pages it probes.
  if (!as_listed) mapped::advise_access(bytes.data(), bytes.size(), mapped::AccessAdvice::drop);
  return std::optional<SharedDiskIdIndex>(std::move(index));
}

std::expected<void, IoError> disk_id_index_write(const std::filesystem::path& directory,
                                                 std::vector<IdIndexEntryBytes> entries) {
  // The open demands increasing type keys. Sorting comes before the offsets are assigned because
  // payloads are written in this same order; equal keys would produce a file the open refuses.
  std::sort(entries.begin(), entries.end(),
            [](const IdIndexEntryBytes& a, const IdIndexEntryBytes& b) { return a.type_key < b.type_key; });
  std::vector<std::uint8_t> head;
  head.insert(head.end(), kMagic, kMagic + sizeof kMagic);
  append_le<std::uint32_t>(head, kIdIndexFileVersion);
  append_le<std::uint32_t>(head, static_cast<std::uint32_t>(entries.size()));
  append_le<std::uint64_t>(head, kHeaderBytes);
  const std::uint64_t data_at = kHeaderBytes + kEntryBytes * entries.size();
  append_le<std::uint64_t>(head, data_at);
  std::uint64_t offset = data_at;
  for (const IdIndexEntryBytes& entry : entries) {
    const auto payload = entry.bytes();
    append_le<std::uint64_t>(head, entry.type_key);
    head.push_back(static_cast<std::uint8_t>(entry.variant));
    // Fills the variant byte up to 8 bytes, so the count lands at byte 16 of the entry, where the
    // open reads it.
    head.resize(head.size() + 7, 0);
    append_le<std::uint64_t>(head, entry.count);
    append_le<std::uint64_t>(head, offset);
    append_le<std::uint64_t>(head, payload.size());
    // The 40 bytes are key, padded variant, count, offset and length, so this must run before the
    // checksum is appended. The span points into head and is used up before the append can
    // reallocate it.
    const auto described = std::span<const std::uint8_t>(head).last(40);
    append_le<std::uint32_t>(head, codec::crc32_update(codec::crc32_update(0, described), payload));
    append_le<std::uint32_t>(head, 0);
    offset += payload.size();
  }
  const std::filesystem::path path = directory / kIdIndexFile;
  if (auto taken = take_away_stage_name(path); !taken) return std::unexpected(taken.error());
  auto file = mapped::MappedFile::create_new(path);
  if (!file) return std::unexpected(mapped::io_error_with_context("writing", path, file.error()));
  if (auto written = file->write_all(head.data(), head.size()); !written) {
    return std::unexpected(mapped::io_error_with_context("writing", path, written.error()));
  }
  // Walks the sorted entries again without reordering them, since each offset in the directory
  // already assumes this sequence with no padding between payloads.
  for (const IdIndexEntryBytes& entry : entries) {
    const auto payload = entry.bytes();
    if (payload.empty()) continue;
    if (auto written = file->write_all(payload.data(), payload.size()); !written) {
      return std::unexpected(mapped::io_error_with_context("writing", path, written.error()));
    }
  }
  return {};
}

}  // namespace tessel::graph::storage::disk
