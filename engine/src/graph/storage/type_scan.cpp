/*
 * Answers queries about node types by fetching a type's view from the index and passing it to the
 * matching view function, keeping no state of its own. The query for ascending runs goes further:
 * it inspects the view's kind and levels itself, and returns spans only where the order can be
 * shown to hold across them.
 */
#include "graph/storage/type_scan.hpp"

#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/disk/type_index_view.hpp"

namespace tessel::graph::storage {

using disk::TypeIndexView;

std::optional<TypeScanCursor> scan_type(const disk::TypeIndices& index, std::string_view type) {
  const auto view = disk::type_indices_get(index, type);
  if (!view) return std::nullopt;
  return disk::type_indices_view_iter(*view);
}

std::optional<std::vector<std::uint32_t>> type_nodes(const disk::TypeIndices& index, std::string_view type) {
  const auto view = disk::type_indices_get(index, type);
  if (!view) return std::nullopt;
  return disk::type_indices_view_to_vec(*view);
}

std::size_t type_node_count(const disk::TypeIndices& index, std::string_view type) {
  const auto view = disk::type_indices_get(index, type);
  return view ? disk::type_indices_view_len(*view) : 0;
}

bool type_is_known(const disk::TypeIndices& index, std::string_view type) {
  return disk::type_indices_contains(index, type);
}

std::vector<std::string_view> known_type_names(const disk::TypeIndices& index) {
  return disk::type_indices_type_names(index);
}

std::vector<std::pair<std::string_view, TypeScanCursor>> type_scans(const disk::TypeIndices& index) {
  std::vector<std::pair<std::string_view, TypeScanCursor>> out;
  for (const auto& [type, view] : disk::type_indices_entries(index))
    out.emplace_back(type, disk::type_indices_view_iter(view));
  return out;
}

std::vector<std::pair<std::string_view, std::size_t>> type_node_counts(const disk::TypeIndices& index) {
  std::vector<std::pair<std::string_view, std::size_t>> out;
  for (const auto& [type, view] : disk::type_indices_entries(index))
    out.emplace_back(type, disk::type_indices_view_len(view));
  return out;
}

std::optional<std::vector<std::span<const std::uint32_t>>> ascending_type_runs(const disk::TypeIndices& index,
                                                                                 std::string_view type) {
  std::vector<std::span<const std::uint32_t>> runs;
  const auto view = disk::type_indices_get(index, type);
  // A type without a view gives an empty list, not nullopt as in `scan_type`: here nullopt tells
  // the caller to copy and sort.
  if (!view) return runs;
  using Kind = TypeIndexView::Kind;
  if (view->kind == Kind::Disk || view->kind == Kind::DiskWithOverlay) {
    // The file's ranges ascend (its open checked every index); the indices appended since must go on from
    // where its range ends.
    const auto stored = disk::disk_range_words(view->disk);
    if (!stored) return std::nullopt;
    if (view->kind == Kind::DiskWithOverlay) {
      // The bucket answers for the order within the appended levels; the loop below checks the
      // seam between them and the stored range.
      if (view->bucket == nullptr || !view->bucket->strictly_ascending()) return std::nullopt;
      for (const auto& level : view->levels) {
        if (!level || level->empty()) continue;
        // Comparing the first non-empty level is enough, as its front is the smallest appended
        // index. With a stored range ending at 40, a front of 41 passes, while 40 would be a
        // duplicate and gives nullopt.
        if (!stored->empty() && level->front() <= stored->back()) return std::nullopt;
        break;
      }
    }
    // The stored range goes in before the levels because callers walk the runs in turn.
    if (!stored->empty()) runs.emplace_back(*stored);
    for (const auto& level : view->levels)
      if (level && !level->empty()) runs.emplace_back(*level);
    return runs;
  }
  // A kind not handled in this function ends here, so the caller falls back to sorting instead of
  // relying on an unproven order.
  if (view->kind != Kind::Single && view->kind != Kind::Levels) return std::nullopt;
  if (view->bucket == nullptr || !view->bucket->strictly_ascending()) return std::nullopt;
  if (view->kind == Kind::Single) {
    runs.emplace_back(view->single);
  } else {
    for (const auto& level : view->levels)
      if (level && !level->empty()) runs.emplace_back(*level);
  }
  return runs;
}

}  // namespace tessel::graph::storage
