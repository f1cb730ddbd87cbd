#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tessel::graph::storage::disk {

// One level of a bucket: node indices shared by reference count between copies of a graph container.
using TypeIndexLevel = std::vector<std::uint32_t>;
using TypeIndexLevelRef = std::shared_ptr<TypeIndexLevel>;

// A level may be changed in place only when nobody else holds it. No weak reference to a level is ever
// taken, so a use count of one proves sole ownership; while the owning container is held exclusively no
// other holder can appear.
inline bool level_solely_held(const TypeIndexLevelRef& level) noexcept { return level.use_count() == 1; }

// The node indices of one type: the concatenation of its levels, in order. Copying a bucket copies the
// level references, never the indices, so a copied container shares its lists until it appends.
//
// The bucket also knows whether its indices are strictly ascending, which lets a scan walk the lists in
// place as node order: every change keeps the answer where it can tell (an append past the last index, a
// removal, a merge of levels) and otherwise forgets it, and a reader that finds it forgotten checks the list
// once and keeps the answer until the next change.
class TypeIndexBucket {
 public:
  // Buckets with this many levels are collapsed into one before a further append into a shared tail.
  static constexpr std::size_t kMaxLevels = 32;

  TypeIndexBucket() = default;
  // A bucket whose single, solely held level is `indices`.
  explicit TypeIndexBucket(TypeIndexLevel indices);
  TypeIndexBucket(const TypeIndexBucket& other);
  TypeIndexBucket(TypeIndexBucket&& other) noexcept;
  TypeIndexBucket& operator=(const TypeIndexBucket& other);
  TypeIndexBucket& operator=(TypeIndexBucket&& other) noexcept;

  void append(std::uint32_t index);
  // Merges every level into one solely held level.
  void collapse();
  // The bucket's list as one solely held level, collapsing first when needed.
  TypeIndexLevel& single_level_for_change();
  // Removes every occurrence of `index` when the last level is solely held and holds it; false otherwise,
  // and then nothing was changed.
  bool try_fast_remove(std::uint32_t index);
  // Merges the first solely held level and every level after it into one (type_index_flatten_all).
  void flatten_from_first_sole_level();
  // Collapses and hands the list out; the bucket is left empty.
  TypeIndexLevel take();

  std::span<const TypeIndexLevelRef> levels() const noexcept { return levels_; }
  bool all_levels_empty() const noexcept;
  std::size_t size() const noexcept;
  // Whether each index across the levels is above the one before it. Readers may ask on several threads at
  // once; changes need the bucket exclusively, as every change of the index does.
  bool strictly_ascending() const noexcept;

 private:
  enum class Order : std::uint8_t { Unknown, Ascending, NotAscending };

  // The last index of the last non-empty level, if any.
  const std::uint32_t* last_index() const noexcept;

  std::vector<TypeIndexLevelRef> levels_;
  // What is known of the order of the indices; a reader fills in Unknown.
  mutable std::atomic<Order> order_{Order::Unknown};
};

}  // namespace tessel::graph::storage::disk
