/*
 * Keeps per-type node lists that can live in memory, in a mapped disk range, or in a disk range
 * with in-memory additions behind it. Lookups check `entries_` first, then `removed_`, and only
 * then the disk range joined with `overlay_`. Appending to a disk type goes to the overlay;
 * removing from inside the disk range first copies range and overlay into an entry, which then
 * hides the disk version. Batch removal takes two calls, `type_indices_remove_ids` to find
 * positions and `type_indices_remove_ranges` to drop them, and the list must not change in
 * between.
 */
#include "graph/storage/disk/type_index.hpp"

#include <algorithm>
#include <cstring>

namespace tessel::graph::storage::disk {
namespace {

// The view points at the bucket, so it holds only while the bucket stays in its map. Any number of
// levels other than one, zero included, is shown as levels.
TypeIndexView bucket_view(const TypeIndexBucket& bucket) {
  TypeIndexView view;
  view.bucket = &bucket;
  if (bucket.levels().size() == 1) {
    view.kind = TypeIndexView::Kind::Single;
    view.single = *bucket.levels().front();
  } else {
    view.kind = TypeIndexView::Kind::Levels;
    view.levels = bucket.levels();
  }
  return view;
}

// With an overlay, the list reads as the disk range followed by the overlay's levels, the same
// order `type_indices_materialize` copies them in.
TypeIndexView disk_view(std::span<const std::byte> range, const TypeIndexBucket* overlay) {
  TypeIndexView view;
  view.disk = range;
  if (overlay != nullptr) {
    view.kind = TypeIndexView::Kind::DiskWithOverlay;
    view.levels = overlay->levels();
    view.bucket = overlay;
  } else {
    view.kind = TypeIndexView::Kind::Disk;
  }
  return view;
}

// The result is const or changeable as the map is, and points into it, so it must not outlive the
// element.
template <typename Map>
auto* find_in(Map& map, std::string_view name) {
  auto it = map.find(name);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

// Looks at the disk index alone; whether an entry or a removal hides the name is for the callers
// to check.
std::optional<std::span<const std::byte>> TypeIndices::disk_nodes(std::string_view name) const {
  if (!disk_) return std::nullopt;
  return disk_type_index_nodes(*disk_, name);
}

std::optional<TypeIndexView> type_indices_get(const TypeIndices& index, std::string_view name) {
  if (const auto* bucket = find_in(index.entries_, name)) return bucket_view(*bucket);
  // A removed name has to stop here, or its disk range would show up again.
  if (index.removed_.contains(name)) return std::nullopt;
  if (auto range = index.disk_nodes(name)) return disk_view(*range, find_in(index.overlay_, name));
  return std::nullopt;
}

bool type_indices_contains(const TypeIndices& index, std::string_view name) {
  if (index.entries_.contains(name)) return true;
  if (index.removed_.contains(name)) return false;
  // The overlay needs no check of its own, since its names are all disk names.
  return index.disk_knows(name);
}

void type_indices_push(TypeIndices& index, std::string_view name, std::uint32_t node) {
  if (auto* bucket = find_in(index.entries_, name)) return bucket->append(node);
  // An overlay bucket exists only for a disk type that is neither removed nor an entry, so it can
  // be used before those checks.
  if (auto* overlay = find_in(index.overlay_, name)) return overlay->append(node);
  if (!index.removed_.contains(name) && index.disk_knows(name)) {
    return index.overlay_[name].append(node);
  }
  // A removed disk type starts again from an empty list; an unknown type gets its first entry.
  type_indices_entry_mut(index, std::string(name)).push_back(node);
}

TypeIndexLevel& type_indices_entry_mut(TypeIndices& index, std::string name) {
  // A name that is already an entry or is removed must not be read from disk: the first has its
  // list, the second starts empty.
  if (!index.entries_.contains(name) && !index.removed_.contains(name)) {
    if (auto list = type_indices_materialize(index, name)) {
      auto [it, inserted] = index.entries_.try_emplace(name, std::move(*list));
      (void)inserted;
      return it->second.single_level_for_change();
    }
  }
  // `entries_` and `removed_` may not share a name, so the removal ends before the entry is
  // created. For an existing entry this changes nothing.
  index.removed_.erase(name);
  return index.entries_[std::move(name)].single_level_for_change();
}

std::optional<TypeIndexLevel> type_indices_materialize(TypeIndices& index, std::string_view name) {
  auto range = index.disk_nodes(name);
  if (!range) return std::nullopt;
  TypeIndexLevel list;
  list.reserve(range->size() / 4);
  // Each node takes 4 bytes and an incomplete tail is ignored: a range of 10 bytes yields the
  // nodes at 0 and 4.
  for (std::size_t at = 0; at + 4 <= range->size(); at += 4) list.push_back(read_stored_node(*range, at));
  if (auto it = index.overlay_.find(name); it != index.overlay_.end()) {
    for (const auto& level : it->second.levels()) list.insert(list.end(), level->begin(), level->end());
    // The overlay's nodes are now in the list; a bucket left behind would break the rule that an
    // overlay name has no entry.
    index.overlay_.erase(it);
  }
  return list;
}

void type_indices_remove_id(TypeIndices& index, std::string_view name, std::uint32_t node) {
  auto* bucket = find_in(index.entries_, name);
  if (bucket != nullptr && bucket->try_fast_remove(node)) return;
  if (auto it = index.overlay_.find(name); it != index.overlay_.end() && it->second.try_fast_remove(node)) {
    // Dropping an emptied overlay makes the type plain disk again, which also lets
    // `type_indices_disk_base` answer the path.
    if (it->second.all_levels_empty()) index.overlay_.erase(it);
    return;
  }
  if (bucket != nullptr) {
    // The slower way scans the whole list and erases every occurrence of the node.
    std::erase(bucket->single_level_for_change(), node);
    return;
  }
  if (index.removed_.contains(name)) return;
  // The disk range is read-only, so removing from it means storing an edited copy as an entry.
  // This happens even when the node is not in the list.
  if (auto list = type_indices_materialize(index, name)) {
    std::erase(*list, node);
    index.entries_.insert_or_assign(std::string(name), TypeIndexBucket(std::move(*list)));
  }
}

std::optional<std::vector<std::pair<std::size_t, std::uint32_t>>> type_indices_remove_ids(
    TypeIndices& index, std::string_view name, std::span<const std::uint32_t> nodes) {
  using Pairs = std::vector<std::pair<std::size_t, std::uint32_t>>;
  if (nodes.empty()) return Pairs{};
  // Checked first because `type_indices_entry_mut` would create an empty entry for an unknown
  // type.
  if (!type_indices_contains(index, name)) return std::nullopt;
  // Positions are taken in the entry's own list, the one `type_indices_remove_ranges` edits later.
  const TypeIndexLevel& list = type_indices_entry_mut(index, std::string(name));

  Pairs pairs;
  pairs.reserve(nodes.size());
  hashing::FlatHashSet<std::uint32_t> missing;
  for (std::uint32_t node : nodes) {
    // The list is ascending except possibly for its most recent additions, which the tail scan covers.
    auto it = std::lower_bound(list.begin(), list.end(), node);
    if (it != list.end() && *it == node) {
      pairs.emplace_back(static_cast<std::size_t>(it - list.begin()), node);
    } else {
      missing.insert(node);
    }
  }
  if (!missing.empty()) {
    // The tail window grows with the batch: 10 nodes give 84, so a list of 1000 is scanned from
    // position 916.
    const std::size_t window = 2 * nodes.size() + 64;
    const std::size_t start = list.size() > window ? list.size() - window : 0;
    for (std::size_t at = start; at < list.size() && !missing.empty(); ++at) {
      if (missing.erase(list[at]) > 0) pairs.emplace_back(at, list[at]);
    }
    // `missing` holds each node once, so a node asked for twice and found in the tail yields one
    // pair for two requests and fails here too.
    if (pairs.size() < nodes.size()) return std::nullopt;
  }
  std::sort(pairs.begin(), pairs.end());
  // A node asked for twice and found by binary search gives the same position twice, and sorting
  // has put the two side by side.
  for (std::size_t i = 1; i < pairs.size(); ++i) {
    if (pairs[i].first == pairs[i - 1].first) return std::nullopt;
  }
  return pairs;
}

void type_indices_remove_ranges(TypeIndices& index, std::string_view name,
                                std::span<const std::pair<std::size_t, std::uint32_t>> pairs) {
  auto* bucket = find_in(index.entries_, name);
  if (bucket == nullptr || pairs.empty()) return;
  TypeIndexLevel& list = bucket->single_level_for_change();
  // Positions ascend, so checking the last one covers them all.
  if (pairs.back().first >= list.size()) return;
  // One compacting pass: each run of kept elements moves down to the write position.
  std::size_t write = pairs.front().first;
  // For a, b, c, d, e with positions 1 and 3, c moves to 1 and e to 2, and the list is cut to 3.
  // The target lies before the source, so copying forward is fine even when they overlap.
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const std::size_t run_begin = pairs[i].first + 1;
    const std::size_t run_end = i + 1 < pairs.size() ? pairs[i + 1].first : list.size();
    if (run_begin < run_end) {
      std::copy(list.begin() + static_cast<std::ptrdiff_t>(run_begin),
                list.begin() + static_cast<std::ptrdiff_t>(run_end), list.begin() + static_cast<std::ptrdiff_t>(write));
      write += run_end - run_begin;
    }
  }
  list.resize(write);
}

// Only an entry's list is handed back; a type held by disk and overlay alone is hidden and gives
// no value.
std::optional<TypeIndexLevel> type_indices_take(TypeIndices& index, std::string_view name) {
  std::optional<TypeIndexLevel> list;
  if (auto it = index.entries_.find(name); it != index.entries_.end()) {
    list = it->second.take();
    index.entries_.erase(it);
  }
  if (auto it = index.overlay_.find(name); it != index.overlay_.end()) index.overlay_.erase(it);
  // Without this mark the disk index would bring the name back at the next lookup. Names it does
  // not know need none.
  if (index.disk_knows(name)) index.removed_.emplace(name);
  return list;
}

std::size_t type_indices_len(const TypeIndices& index) {
  if (!index.disk_) return index.entries_.size();
  std::size_t count = 0;
  for (const auto& entry : index.disk_->directory()) count += index.removed_.contains(entry.name) ? 0 : 1;
  // Entries over a disk name were already counted through the directory. Disk names A, B, C with B
  // removed and entries A, D give 2 + 1 = 3.
  for (const auto& [name, bucket] : index.entries_) count += index.disk_->contains(name) ? 0 : 1;
  return count;
}

// Names and views refer to storage held by the index, so they are to be used before it changes.
std::vector<std::pair<std::string_view, TypeIndexView>> type_indices_entries(const TypeIndices& index) {
  std::vector<std::pair<std::string_view, TypeIndexView>> out;
  out.reserve(index.entries_.size() + (index.disk_ ? index.disk_->directory().size() : 0));
  for (const auto& [name, bucket] : index.entries_) out.emplace_back(name, bucket_view(bucket));
  if (index.disk_) {
    for (const auto& entry : index.disk_->directory()) {
      // An entry over a disk name was listed above, so skipping it here keeps each type to one
      // item.
      if (index.entries_.contains(entry.name) || index.removed_.contains(entry.name)) continue;
      if (auto range = index.disk_nodes(entry.name)) {
        out.emplace_back(entry.name, disk_view(*range, find_in(index.overlay_, entry.name)));
      }
    }
  }
  return out;
}

std::vector<std::string_view> type_indices_type_names(const TypeIndices& index) {
  std::vector<std::string_view> out;
  for (const auto& [name, bucket] : index.entries_) out.push_back(name);
  if (index.disk_) {
    for (const auto& entry : index.disk_->directory()) {
      if (!index.entries_.contains(entry.name) && !index.removed_.contains(entry.name)) out.push_back(entry.name);
    }
  }
  return out;
}

std::optional<std::string> type_indices_disk_base(const TypeIndices& index) {
  // Any layer in use rules the file out, even an entry that merely copies its disk range.
  if (!index.disk_ || !index.entries_.empty() || !index.overlay_.empty() || !index.removed_.empty()) {
    return std::nullopt;
  }
  return index.disk_->path();
}

const DiskTypeIndex* type_indices_disk_index(const TypeIndices& index) { return index.disk_.get(); }

// The new entries are complete before anything is replaced. Afterwards the given lists alone
// describe the index, and other holders of the disk index keep it alive.
void type_indices_from_entries(TypeIndices& index, TypeNameMap<TypeIndexLevel> lists) {
  TypeNameMap<TypeIndexBucket> entries;
  entries.reserve(lists.size());
  for (auto& [name, list] : lists) entries.emplace(name, TypeIndexBucket(std::move(list)));
  index.entries_ = std::move(entries);
  index.overlay_ = TypeNameMap<TypeIndexBucket>();
  index.removed_ = TypeNameSet();
  index.disk_.reset();
}

TypeIndices new_two_map_record(DiskTypeIndex disk) {
  TypeIndices index;
  // Held as shared and const, so copies of the index read the same disk index while each has its
  // own layers.
  index.disk_ = std::make_shared<const DiskTypeIndex>(std::move(disk));
  return index;
}

// Works inside the buckets only: overlay nodes stay in the overlay, and removals and the disk
// index are left alone.
void type_index_flatten_all(TypeIndices& index) {
  for (auto& [name, bucket] : index.entries_) bucket.flatten_from_first_sole_level();
  for (auto& [name, bucket] : index.overlay_) bucket.flatten_from_first_sole_level();
}

}  // namespace tessel::graph::storage::disk
