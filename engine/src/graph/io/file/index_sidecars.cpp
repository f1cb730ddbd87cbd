/*
 * Turns decompressed index cache content into lookup tables keyed by type name, checking each
 * count and offset before it is used to read or to allocate. Both readers give three outcomes:
 * tables, nothing when the content is not for them, or an error. Each walks its types in key
 * order, resolves the interned key through the given names and builds its result locally, so a
 * refusal part way hands out no partial table. Node indices are checked for order at most, never
 * against a graph, because the readers are given none.
 */
#include "graph/io/file/index_sidecars.hpp"

#include <cstring>
#include <string>
#include <utility>

#include "graph/io/section_codec.hpp"
#include "graph/storage/column_store/le_bytes.hpp"

namespace tessel::graph::io {
namespace {

using storage::column_store::load_le_at;

constexpr std::uint8_t kTypeIndicesMagic[8] = {'T', 'S', 'L', 'T', 'I', 'D', 'X', '1'};
constexpr std::uint8_t kIdIndicesMagic[8] = {'T', 'S', 'L', 'I', 'I', 'D', 'X', '1'};
constexpr std::uint32_t kIndexSidecarVersion = 1;
// Keeps four bytes per entry within 64 bits: the largest accepted count, 2^62 - 1, times 4 is 2^64
// - 4.
constexpr std::uint64_t kIndexEntryCountLimit = std::uint64_t{1} << 62;
constexpr std::uint64_t kGeneralBlobLimit = std::uint64_t{1} << 31;
// Key (8 bytes), variant (1), bytes not read (7), entry count (8). The count therefore sits at
// offset 16 of a block, and its data or blob length at offset 24.
constexpr std::size_t kIdBlockHead = 24;

// Reads eight bytes without looking at the span's length, so callers test the size first.
bool index_has_magic(std::span<const std::uint8_t> bytes, const std::uint8_t (&magic)[8]) {
  return std::memcmp(bytes.data(), magic, sizeof magic) == 0;
}

// Returns the bare unexpected value because the two readers have different result types and it
// converts to either.
std::unexpected<IoError> index_refusal(std::string text) { return std::unexpected(invalid_data(std::move(text))); }

}  // namespace

std::expected<std::optional<TypeIndexEntries>, IoError> read_type_indices_sidecar(std::span<const std::uint8_t> content,
                                                                                  const storage::StringInterner& names) {
  // The size test must stand first: it covers the magic and the header fields read below. A
  // shorter or foreign file is no error, just nothing to take.
  if (content.size() < 24 || !index_has_magic(content, kTypeIndicesMagic)) return std::nullopt;
  if (load_le_at<std::uint32_t>(content, 8) != kIndexSidecarVersion) return index_refusal("unsupported type_indices.bin.zst version");
  const std::uint64_t types = load_le_at<std::uint32_t>(content, 12);
  const std::uint64_t nodes = load_le_at<std::uint64_t>(content, 16);
  if (nodes >= kIndexEntryCountLimit) return index_refusal("type index node array size overflow");
  // Header 24, T keys and T + 1 offsets of 8 bytes each. T comes from 32 bits, so this cannot
  // wrap. With 2 types and 3 nodes the keys start at 24, the offsets at 40 and the node ids at 64,
  // and the content must be 76 bytes long.
  const std::uint64_t head = 32 + 16 * types;
  std::uint64_t total = 0;
  if (__builtin_add_overflow(head, 4 * nodes, &total)) return index_refusal("type index total size overflow");
  // An exact match is what lets the fixed-position reads below go without bounds checks, and it
  // ties the type count passed to reserve to bytes that are really there.
  if (content.size() != total) return index_refusal("type_indices.bin.zst size does not match header");
  const std::uint64_t keys_at = 24;
  const std::uint64_t offsets_at = keys_at + 8 * types;
  const std::uint64_t nodes_at = head;
  // There is an offset even with no types, so this read stays inside the smallest accepted content
  // of 32 bytes.
  if (load_le_at<std::uint64_t>(content, offsets_at) != 0) return index_refusal("type index offsets must start at zero");

  TypeIndexEntries entries;
  entries.reserve(types);
  std::uint64_t end = 0;
  for (std::uint64_t type = 0; type < types; ++type) {
    const std::uint64_t key = load_le_at<std::uint64_t>(content, keys_at + 8 * type);
    if (type > 0 && key <= load_le_at<std::uint64_t>(content, keys_at + 8 * (type - 1))) {
      return index_refusal("type index keys are not strictly increasing");
    }
    const std::uint64_t first = load_le_at<std::uint64_t>(content, offsets_at + 8 * type);
    const std::uint64_t last = load_le_at<std::uint64_t>(content, offsets_at + 8 * (type + 1));
    // Keeping last within the node count bounds the id reads below. Offsets 0, 2, 3 with 3 nodes
    // give the lists [0, 2) and [2, 3); an empty list, with first equal to last, is accepted.
    if (first != end || last < first || last > nodes) return index_refusal("type index offsets are not monotonic or contained");
    const auto name = names.try_resolve(storage::InternedKey{key});
    if (!name) return index_refusal("type index contains an unresolved type key");
    storage::disk::TypeIndexLevel list;
    list.reserve(last - first);
    for (std::uint64_t at = first; at < last; ++at) {
      const std::uint32_t node = load_le_at<std::uint32_t>(content, nodes_at + 4 * at);
      if (!list.empty() && node <= list.back()) return index_refusal("type index node ids are not strictly increasing");
      list.push_back(node);
    }
    // Increasing keys rule out a repeated key but not two keys resolving to one name, so the
    // insertion is checked as well.
    if (!entries.emplace(std::string(*name), std::move(list)).second) {
      return index_refusal("type index contains duplicate type names");
    }
    end = last;
  }
  // Ids past the last offset would belong to no type. With no types the end stays 0, so the node
  // count must be 0 too.
  if (end != nodes) return index_refusal("type index final offset disagrees with node count");
  return entries;
}

std::expected<std::optional<IdIndexTables>, IoError> read_id_indices_sidecar(std::span<const std::uint8_t> content,
                                                                            const storage::StringInterner& names) {
  if (content.size() < 16 || !index_has_magic(content, kIdIndicesMagic)) return std::nullopt;
  if (load_le_at<std::uint32_t>(content, 8) != kIndexSidecarVersion) return index_refusal("unsupported id_indices.bin.zst version");
  const std::uint64_t length = content.size();
  const std::uint64_t blocks = load_le_at<std::uint32_t>(content, 12);
  // Dividing the space left avoids a product and caps the reserve below: 64 bytes of content leave
  // 48, room for at most 2 block heads. It counts heads alone, so the loop still checks each
  // block's own extent.
  if ((length - 16) / kIdBlockHead < blocks) return index_refusal("id_indices.bin.zst directory count is truncated");

  IdIndexTables tables;
  tables.reserve(blocks);
  std::uint64_t at = 16;
  std::uint64_t previous = 0;
  for (std::uint64_t block = 0; block < blocks; ++block) {
    // The subtraction cannot wrap: the position starts at 16, within the tested size, and later
    // moves only to a block end already found to be inside the content.
    if (length - at < kIdBlockHead) return index_refusal("id_indices.bin.zst truncated at block header");
    const std::uint64_t key = load_le_at<std::uint64_t>(content, at);
    if (block > 0 && key <= previous) return index_refusal("id index type keys are not strictly increasing");
    previous = key;
    const auto name = names.try_resolve(storage::InternedKey{key});
    if (!name) return index_refusal("id index contains an unresolved type key");
    const std::uint8_t variant = content[at + 8];
    if (variant == 1) {
      if (length - at < kIdBlockHead + 8) return index_refusal("id_indices General block missing blob length");
      const std::uint64_t blob = load_le_at<std::uint64_t>(content, at + kIdBlockHead);
      if (blob > kGeneralBlobLimit) return index_refusal("general id index exceeds decode limit");
      // The previous length test makes both subtractions valid, and comparing against what is left
      // avoids adding an unchecked length to the position. A cut-off blob is thus an error, while
      // a complete one ends in the empty result.
      if (length - at - kIdBlockHead - 8 < blob) return index_refusal("id_indices General blob truncated");
      // A table of general ids is not taken from this file: its ids are built from the nodes instead.
      return std::nullopt;
    }
    if (variant != 0) return index_refusal("id_indices unknown variant tag " + std::to_string(variant));
    const std::uint64_t count = load_le_at<std::uint64_t>(content, at + 16);
    if (count >= kIndexEntryCountLimit) return index_refusal("id index integer key size overflow");
    // Holds the count below 2^61, so the 8 bytes per entry computed next cannot wrap; the addition
    // of the block's position is then checked separately.
    if (4 * count >= (std::uint64_t{1} << 63)) return index_refusal("id index integer block size overflow");
    std::uint64_t block_end = 0;
    if (__builtin_add_overflow(at + kIdBlockHead, 8 * count, &block_end)) {
      return index_refusal("id index integer block offset overflow");
    }
    // Must precede the reserve and the entry reads, which rely on the whole block being present.
    if (block_end > length) return index_refusal("id_indices Integer block truncated");
    const std::uint64_t keys_at = at + kIdBlockHead;
    // Keys and values are two arrays, not pairs. A block at 16 with 3 entries has its keys at 40,
    // its values at 52 and its end at 64.
    const std::uint64_t values_at = keys_at + 4 * count;
    IntegerIdTable table;
    table.reserve(count);
    for (std::uint64_t entry = 0; entry < count; ++entry) {
      const std::uint32_t id = load_le_at<std::uint32_t>(content, keys_at + 4 * entry);
      if (entry > 0 && id <= load_le_at<std::uint32_t>(content, keys_at + 4 * (entry - 1))) {
        return index_refusal("id index integer keys are not strictly increasing");
      }
      // The increasing order just checked means this id is not in the table yet, so the insertion
      // result needs no test.
      table.emplace(id, load_le_at<std::uint32_t>(content, values_at + 4 * entry));
    }
    if (!tables.emplace(std::string(*name), std::move(table)).second) {
      return index_refusal("id index contains duplicate type names");
    }
    at = block_end;
  }
  // With no blocks the position is still 16, so the content must then be the header alone.
  if (at != length) return index_refusal("id_indices.bin.zst has trailing bytes");
  return tables;
}

}  // namespace tessel::graph::io
