/*
 * Turns a type's view into a length, a cursor or a vector, whichever of its four kinds it is. The
 * kind decides which spans are read, and where there are both disk ids and levels the disk ids
 * come first. The length, the cursor and the copy must agree on this, because the index writer
 * takes its counts from one and its payloads from the others.
 */
#include "graph/storage/disk/type_index_view.hpp"

namespace tessel::graph::storage::disk {
namespace {

std::size_t levels_len(std::span<const TypeIndexLevelRef> levels) noexcept {
  std::size_t total = 0;
  for (const auto& level : levels) total += level->size();
  return total;
}

}  // namespace

std::optional<std::span<const std::uint32_t>> disk_range_words(std::span<const std::byte> range) noexcept {
  // Tested before alignment, so an empty range gives an empty span and never the "cannot be read
  // in place" answer.
  if (range.empty()) return std::span<const std::uint32_t>();
  if (reinterpret_cast<std::uintptr_t>(range.data()) % alignof(std::uint32_t) != 0) return std::nullopt;
  // Whole numbers only: 12 bytes give 3 indices.
  return std::span<const std::uint32_t>(reinterpret_cast<const std::uint32_t*>(range.data()), range.size() / 4);
}

std::size_t type_indices_view_len(const TypeIndexView& view) noexcept {
  switch (view.kind) {
    case TypeIndexView::Kind::Single:
      return view.single.size();
    case TypeIndexView::Kind::Disk:
      return view.disk.size() / 4;
    case TypeIndexView::Kind::Levels:
      return levels_len(view.levels);
    case TypeIndexView::Kind::DiskWithOverlay:
      // 40 bytes on disk with levels of 3 and 2 indices make 10 + 5 = 15.
      return view.disk.size() / 4 + levels_len(view.levels);
  }
  return 0;
}

// The cursor is built from the view's own spans, so what they borrow from must stay unchanged
// while it is walked.
TypeScanCursor type_indices_view_iter(const TypeIndexView& view) noexcept {
  switch (view.kind) {
    case TypeIndexView::Kind::Single:
      return TypeScanCursor({}, view.single, {});
    case TypeIndexView::Kind::Disk:
      return TypeScanCursor(view.disk, {}, {});
    case TypeIndexView::Kind::Levels:
      return TypeScanCursor({}, {}, view.levels);
    case TypeIndexView::Kind::DiskWithOverlay:
      return TypeScanCursor(view.disk, {}, view.levels);
  }
  return TypeScanCursor();
}

std::vector<std::uint32_t> type_indices_view_to_vec(const TypeIndexView& view) {
  // The iterator's order, a part at a time: the disk numbers, then the single level or the levels in turn.
  std::vector<std::uint32_t> out;
  out.reserve(type_indices_view_len(view));
  const auto append_disk = [&out](std::span<const std::byte> disk) {
    // Written as `at + 4 <= size` because `size - 4` would wrap round for an empty range.
    for (std::size_t at = 0; at + 4 <= disk.size(); at += 4) out.push_back(read_stored_node(disk, at));
  };
  const auto append_levels = [&out](std::span<const TypeIndexLevelRef> levels) {
    for (const TypeIndexLevelRef& level : levels) out.insert(out.end(), level->begin(), level->end());
  };
  switch (view.kind) {
    case TypeIndexView::Kind::Single:
      out.assign(view.single.begin(), view.single.end());
      break;
    case TypeIndexView::Kind::Disk:
      append_disk(view.disk);
      break;
    case TypeIndexView::Kind::Levels:
      append_levels(view.levels);
      break;
    case TypeIndexView::Kind::DiskWithOverlay:
      append_disk(view.disk);
      append_levels(view.levels);
      break;
  }
  return out;
}

}  // namespace tessel::graph::storage::disk
