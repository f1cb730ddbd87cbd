#pragma once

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
class TypeIndexBucket {
 public:
  // Buckets with this many levels are collapsed into one before a further append into a shared tail.
  static constexpr std::size_t kMaxLevels = 32;

  TypeIndexBucket() = default;
  // A bucket whose single, solely held level is `indices`.
  explicit TypeIndexBucket(TypeIndexLevel indices);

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

 private:
  std::vector<TypeIndexLevelRef> levels_;
};

}  // namespace tessel::graph::storage::disk
