/*
 * Reads, writes and carries forward the per-type lists of node ids kept in `type_indices.bin`.
 * Opening maps the file, checks the header and then, in one pass over the directory, each entry
 * with its payload, and hands back an index that serves ids from the mapping. Writing goes the
 * other way: it gathers a view per type, sorts a copy where the ids do not ascend, orders the
 * types by key and builds the whole file in memory. The writer must keep to the order and the
 * offsets the open insists on, so a layout change has to be made on both sides.
 */
#include "graph/storage/disk/type_index_file.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "graph/storage/column_store/le_bytes.hpp"
#include "graph/storage/disk/generation_publish.hpp"
#include "graph/storage/disk/index_file_mapping.hpp"
#include "graph/storage/disk/stage_file.hpp"
#include "graph/storage/disk/type_index_view.hpp"

namespace tessel::graph::storage::disk {
namespace {

using column_store::append_le;
using column_store::load_le_at;
using mapped::IoError;

constexpr char kMagic[8] = {'T', 'S', 'L', 'T', 'I', 'D', 'X', 'R'};
constexpr std::uint32_t kVersion = 1;
constexpr std::uint64_t kHeaderBytes = 32;
// Three u64 fields: key, offset and length. With two types the directory ends, and the payloads
// begin, at 32 + 2 * 24 = 80.
constexpr std::uint64_t kEntryBytes = 24;
// 2^32 - 1 ids of four bytes each.
constexpr std::uint64_t kMaxPayloadBytes = 17'179'869'180ull;

IoError invalid(const std::filesystem::path& path, std::string_view what) { return index_file_refusal(path, what); }

// Needs a length that is a multiple of four, or the last load would run past the end; the open
// checks that first. A payload of no ids or one id passes without a comparison. Results are
// gathered with `&=` rather than by leaving early, which keeps the loop free of a data-dependent
// branch.
bool ids_increase(std::span<const std::uint8_t> payload) {
  bool ascending = true;
  for (std::size_t at = 4; at < payload.size(); at += 4) {
    ascending &= load_le_at<std::uint32_t>(payload, at - 4) < load_le_at<std::uint32_t>(payload, at);
  }
  return ascending;
}

std::string unreadable(std::string_view name, std::string_view what) {
  return "type index for type '" + std::string(name) + "' " + std::string(what) +
         "; refusing to write a type_indices.bin that cannot be read back";
}

// One type as the writer lays it out: its ids are the view's when they ascend, else the sorted copy.
struct WrittenType {
  // The view borrows from the index being written, so that index must not change until the
  // payloads have been copied out. The count is taken once and sorting does not alter it, so the
  // header total, the directory lengths and the payloads all agree on it.
  std::uint64_t key = 0;
  TypeIndexView view;
  std::optional<std::vector<std::uint32_t>> sorted;
  std::uint64_t count = 0;
};

// Equal neighbours count as not ascending, so a list with a repeated id goes to the writer's sort,
// where the repeat is found and refused.
bool view_ascends(const TypeIndexView& view) {
  if (view.kind == TypeIndexView::Kind::DiskWithOverlay) {
    // The file's range ascends (its open checked it) and the bucket knows its own order, but a node placed
    // since in a slot a removal freed may sit below the range's last: the two must also join in order.
    if (view.bucket == nullptr || !view.bucket->strictly_ascending()) return false;
    const auto stored = disk_range_words(view.disk);
    // A range that cannot be read in place is reported as not ascending, which costs a sort but
    // gives the same file.
    if (!stored) return false;
    for (const auto& level : view.levels) {
      if (level == nullptr || level->empty()) continue;
      // The bucket is already known to ascend, so its first non-empty level holds its smallest id
      // and one comparison settles the join. A stored range ending at 9 with an overlay starting
      // at 4 fails here.
      return stored->empty() || stored->back() < level->front();
    }
    return true;
  }
  if (view.bucket != nullptr) return view.bucket->strictly_ascending();
  auto ids = type_indices_view_iter(view);
  std::optional<std::uint32_t> previous;
  while (const auto id = ids.next()) {
    if (previous && !(*previous < *id)) return false;
    previous = id;
  }
  return true;
}

}  // namespace

std::expected<std::optional<DiskTypeIndex>, IoError> disk_type_index_open(const std::filesystem::path& directory,
                                                                          const StringInterner& names) {
  const std::filesystem::path path = directory / kTypeIndexFile;
  auto file = map_index_file(path, kMagic, kHeaderBytes);
  if (!file) return std::unexpected(std::move(file.error()));
  if (!*file) return std::optional<DiskTypeIndex>();
  const std::span<const std::uint8_t> bytes((**file)->data(), static_cast<std::size_t>((**file)->mapped_bytes()));
  if (load_le_at<std::uint32_t>(bytes, 8) != kVersion) return std::unexpected(invalid(path, "unsupported raw index version"));
  const std::uint64_t types = load_le_at<std::uint32_t>(bytes, 12);
  const std::uint64_t total = load_le_at<std::uint64_t>(bytes, 16);
  const std::uint64_t data_at = load_le_at<std::uint64_t>(bytes, 24);
  // The count is a u32, so the directory's end cannot overflow.
  const std::uint64_t directory_end = kHeaderBytes + kEntryBytes * types;
  // Comes before any entry is read and before the reserve below, so a huge type count is refused
  // unless the file really has 24 bytes for each entry.
  if (bytes.size() < directory_end || data_at != directory_end) {
    return std::unexpected(invalid(path, "invalid directory/data boundary"));
  }
  std::vector<DiskTypeIndex::DirectoryEntry> directory_entries;
  directory_entries.reserve(static_cast<std::size_t>(types));
  TypeNameSet seen;
  // Where the next payload must begin. For two types with 3 and 2 ids it goes from 80 to 92 to
  // 100, and 100 must then be the file's size.
  std::uint64_t expected_start = data_at;
  std::uint64_t listed = 0;
  for (std::uint64_t t = 0; t < types; ++t) {
    const std::uint64_t at = kHeaderBytes + kEntryBytes * t;
    const std::uint64_t key = load_le_at<std::uint64_t>(bytes, at);
    const std::uint64_t offset = load_le_at<std::uint64_t>(bytes, at + 8);
    const std::uint64_t length = load_le_at<std::uint64_t>(bytes, at + 16);
    if (t > 0 && key <= load_le_at<std::uint64_t>(bytes, at - kEntryBytes)) {
      return std::unexpected(invalid(path, "directory keys are not strictly increasing"));
    }
    if (length % 4 != 0) return std::unexpected(invalid(path, "payload length is not divisible by four"));
    // Must precede the bounds check, whose `offset + length` could otherwise wrap round to a small
    // number and pass.
    if (offset > std::numeric_limits<std::uint64_t>::max() - length) {
      return std::unexpected(invalid(path, "payload range overflow"));
    }
    if (offset != expected_start || offset + length > bytes.size()) {
      return std::unexpected(invalid(path, "payloads overlap, contain gaps, or exceed the file"));
    }
    // The length and range checks above make this subspan and its four-byte loads valid.
    if (!ids_increase(bytes.subspan(offset, length))) {
      return std::unexpected(invalid(path, "node indices are not strictly increasing"));
    }
    const std::uint64_t count = length / 4;
    if (listed > std::numeric_limits<std::uint64_t>::max() - count) {
      return std::unexpected(invalid(path, "entry count overflow"));
    }
    listed += count;
    if (length > kMaxPayloadBytes) return std::unexpected(invalid(path, "one type contains too many entries"));
    const auto name = names.try_resolve(InternedKey{key});
    if (!name) return std::unexpected(invalid(path, "directory contains an unresolved type key"));
    // Increasing keys already rule out the same key twice; this catches two different keys that
    // resolve to one name.
    if (!seen.emplace(*name).second) return std::unexpected(invalid(path, "duplicate resolved type name"));
    directory_entries.push_back({std::string(*name), count, offset});
    expected_start = offset + length;
  }
  // Catches bytes left over after the last payload, and a header total that differs from the sum
  // of the entries.
  if (expected_start != bytes.size() || listed != total) {
    return std::unexpected(invalid(path, "payload cardinality does not match the header"));
  }
  // While the ids are served from the mapping, pruning keeps the generation that holds the file.
  std::shared_ptr<const void> pin = generation_pin_acquire(path);
  // Spans the whole file and not just the payloads, because the entries' offsets count from the
  // file's start.
  const std::span<const std::byte> data(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size());
  return std::optional<DiskTypeIndex>(std::in_place, path.string(), std::move(pin), data, std::move(directory_entries),
                                      std::move(**file));
}

std::expected<void, std::string> disk_type_index_write(const std::filesystem::path& directory,
                                                       const TypeIndices& index, const StringInterner& names) {
  std::vector<WrittenType> types;
  for (const auto& [name, view] : type_indices_entries(index)) {
    WrittenType type{InternedKey::from_name(name).value, view, std::nullopt, type_indices_view_len(view)};
    // Compares the resolved name and not just its presence, so a key that resolves to some other
    // name is refused too. The open looks names up by key and would fail on such an entry.
    if (names.try_resolve(InternedKey{type.key}) != name) {
      if (type.count == 0) continue;
      return std::unexpected(unreadable(name, "holds " + std::to_string(type.count) +
                                                  " nodes but the type name is not in the graph's interner"));
    }
    if (!view_ascends(view)) {
      std::vector<std::uint32_t> sorted = type_indices_view_to_vec(view);
      std::sort(sorted.begin(), sorted.end());
      // Sorting has put equal ids side by side, so one look at neighbours finds any repeat, which
      // the open would reject as not strictly increasing.
      if (const auto twice = std::adjacent_find(sorted.begin(), sorted.end()); twice != sorted.end()) {
        return std::unexpected(unreadable(name, "lists node " + std::to_string(*twice) + " twice"));
      }
      type.sorted = std::move(sorted);
    }
    types.push_back(std::move(type));
  }
  // The directory must ascend by key, and the payloads follow the same order, so this has to
  // happen before any offset is given out.
  std::sort(types.begin(), types.end(), [](const WrittenType& a, const WrittenType& b) { return a.key < b.key; });
  std::uint64_t total = 0;
  for (const WrittenType& type : types) total += type.count;
  const std::uint64_t data_at = kHeaderBytes + kEntryBytes * types.size();
  // The file is built here in full, so the refusals above return before the directory on disk is
  // touched.
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(data_at + 4 * total));
  out.insert(out.end(), kMagic, kMagic + sizeof kMagic);
  append_le<std::uint32_t>(out, kVersion);
  append_le<std::uint32_t>(out, static_cast<std::uint32_t>(types.size()));
  append_le<std::uint64_t>(out, total);
  append_le<std::uint64_t>(out, data_at);
  std::uint64_t offset = data_at;
  for (const WrittenType& type : types) {
    append_le<std::uint64_t>(out, type.key);
    append_le<std::uint64_t>(out, offset);
    append_le<std::uint64_t>(out, 4 * type.count);
    offset += 4 * type.count;
  }
  // Same order as the directory loop, since the offsets written there assume it.
  for (const WrittenType& type : types) {
    if (type.sorted) {
      for (const std::uint32_t id : *type.sorted) append_le<std::uint32_t>(out, id);
      continue;
    }
    auto ids = type_indices_view_iter(type.view);
    while (const auto id = ids.next()) append_le<std::uint32_t>(out, *id);
  }
  const std::filesystem::path path = directory / kTypeIndexFile;
  if (auto taken = take_away_stage_name(path); !taken) {
    return std::unexpected("Failed to write type_indices.bin: " + taken.error().message);
  }
  if (auto written = mapped::write_new_file(path, out.data(), out.size()); !written) {
    return std::unexpected("Failed to write type_indices.bin: " +
                           mapped::io_error_with_context("writing", path, written.error()).message);
  }
  return {};
}

std::expected<bool, IoError> disk_type_index_carry_into(const DiskTypeIndex& index,
                                                        const std::filesystem::path& directory) {
  // An index without a mapped file has nothing to link, so this test must come before the
  // dereference below.
  if (index.file() == nullptr) return false;
  return carry_mapped_file(*index.file(), directory / kTypeIndexFile);
}

}  // namespace tessel::graph::storage::disk
